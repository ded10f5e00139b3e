// Key records: the constructors' defaults, the names handed to the program,
// the keys read back from names (the posted-name list, one UTF-8 character,
// and the refusals with their warning), and the character and pointer tests.
#include "render/key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/pools.h"
#include "support/warnlog.h"

namespace {

class KeyTest : public FrameTest {};

// Builds the name as a std::string of the String's full length, so embedded zero bytes are kept; a
// null Str() is replaced by an empty literal because a std::string cannot be built from a null
// pointer.
std::string NameOf(const Key& k) {
  String s = k.GetName();
  return std::string(s.Str() ? s.Str() : "", s.Length());
}

// The default key is empty with button 1, while the one-byte constructor and the text constructor
// give button 0, and the coded four-argument constructor gives 1.
TEST_F(KeyTest, ConstructorsFillTheirDefaults) {
  Key none;
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(none.Button(), 1);
  EXPECT_FALSE(none.Shifted() || none.Controled() || none.Alted());
  EXPECT_EQ(NameOf(none), "");

  // The unsigned char cast picks the one-byte constructor and keeps 0xE9 at 233 instead of a
  // negative char.
  Key y(static_cast<unsigned char>('Y'));
  EXPECT_EQ(y.GetKey(), 'Y');
  EXPECT_EQ(y.Button(), 0);
  EXPECT_EQ(NameOf(y), "Y");
  EXPECT_EQ(Key(static_cast<unsigned char>(0xE9)).GetKey(), 0xE9);

  Key coded(Key::CLOSE, false, true, false);
  EXPECT_EQ(coded.Button(), 1);
  EXPECT_TRUE(coded.Controled());
  EXPECT_EQ(coded.GetX(), 0);

  Key full(Key::MOUSEDEPRESS, 7, -3, true, false, true, 5);
  EXPECT_EQ(full.GetX(), 7);
  EXPECT_EQ(full.GetY(), -3);
  EXPECT_EQ(full.Button(), 5);
  EXPECT_TRUE(full.Equal(Key::MOUSEDEPRESS));

  // The text constructor takes the text's position as y, keeps embedded zero bytes in GetText and
  // reports its code as Key::TEXT.
  Key text(4, std::string("a\0b", 3));
  EXPECT_TRUE(text.Equal(Key::TEXT));
  EXPECT_EQ(text.GetY(), 4);
  EXPECT_EQ(text.Button(), 0);
  EXPECT_EQ(text.GetText(), std::string("a\0b", 3));
  // GetChar keeps only the low byte of the code, so adding 768 (three times 256) shows up only
  // above that byte.
  EXPECT_EQ(Key(Key::DOWN + 256 * 3, false, false, false).GetChar(), (Key::DOWN + 768) & 0xFF);
}

TEST_F(KeyTest, NamesOfCodesModifiersAndButtons) {
  struct Case {
    Key key;
    const char* name;
  };
  // Modifiers are named in the order Alt, Shift, Ctrl. Codes up to 65535 are named by their UTF-8
  // bytes: 233 gives C3 A9 and 8364 gives E2 82 AC. A mouse code's name is a button prefix
  // followed by its event: 1 adds nothing, 2 gives RIGHT, 4 gives WHEELUP, 5 gives WHEELDOWN, and
  // 0 and 3 add nothing. Codes the table does not name, such as 65536, give an empty name, but any
  // modifiers are still prefixed.
  const std::vector<Case> cases = {
      {Key(Key::ENTER, false, false, false), "Enter"},
      {Key(Key::ESCAPE, false, false, false), "Esc"},
      {Key(Key::BACKSPACE, false, false, false), "Backspace"},
      {Key(Key::TAB, false, false, false), "Tab"},
      {Key(Key::SPACE, false, false, false), "Space"},
      {Key('a', false, false, false), "a"},
      {Key('a', false, true, false), "Ctrl+a"},
      {Key('T', true, true, false), "Shift+Ctrl+T"},
      {Key('|', false, true, true), "Alt+Ctrl+|"},
      {Key('x', true, true, true), "Alt+Shift+Ctrl+x"},
      {Key(127, false, false, false), "\x7f"},
      {Key(1, false, false, false), "\x01"},
      {Key(233, false, false, false), "\xc3\xa9"},
      {Key(8364, false, false, false), "\xe2\x82\xac"},
      {Key(65535, false, false, false), "\xef\xbf\xbf"},
      {Key(Key::F1, false, false, false), "F1"},
      {Key(Key::F10, false, false, false), "F10"},
      {Key(Key::DEL, false, false, false), "Delete"},
      {Key(Key::INSERT, false, false, false), "Ins"},
      {Key(Key::PRINTSCREEN, false, false, false), "PrintScreen"},
      {Key(Key::CLICK, 0, 0, false, false, false, 1), "SINGLE"},
      {Key(Key::CLICK, 0, 0, false, false, false, 2), "RIGHTSINGLE"},
      {Key(Key::CLICK, 0, 0, false, true, false, 1), "Ctrl+SINGLE"},
      {Key(Key::DOUBLECLICK, 0, 0, true, false, false, 4), "Shift+WHEELUPDOUBLE"},
      {Key(Key::MOUSEMOVE, 0, 0, false, false, false, 5), "WHEELDOWNMOVE"},
      {Key(Key::MOUSEPRESS, 0, 0, false, false, false, 3), "PRESS"},
      {Key(Key::TRIPLECLICK, 0, 0, false, false, false, 0), "TRIPLE"},
      {Key(Key::DRAGMOVE, false, false, false), "DRAGMOVE"},
      {Key(Key::SELECTALL, false, false, false), "SelectAll"},
      {Key(Key::FOCUS, false, false, false), ""},
      {Key(Key::FOCUS, false, false, true), "Alt+"},
      {Key(100015, false, false, false), ""},
      {Key(200001, false, false, false), ""},
      {Key(100011, false, false, false), ""},
      {Key(65536, false, false, false), ""},
      {Key(0, 0, 0, false, true, false, 2), "Ctrl+RIGHT"},
      {Key(3, std::string("typed")), "typed"},
      {Key(3, std::string()), ""},
  };
  // Streaming the code identifies which row failed.
  for (const Case& c : cases) EXPECT_EQ(NameOf(c.key), c.name) << "code " << c.key.GetKey();
}

// Each posted name must read back as its code and modifiers with button 0, and GetName must give
// back exactly the same string.
TEST_F(KeyTest, EveryPostedNameGivesTheKeyItNames) {
  struct Case {
    const char* name;
    int code;
    bool shifted, controled, alted;
  };
  const std::vector<Case> table = {
      {"CLOSE", Key::CLOSE, false, false, false},
      {"Space", 32, false, false, false},
      {"Delete", Key::DEL, false, false, false},
      {"Cut", Key::CUT, false, false, false},
      {"Copy", Key::COPY, false, false, false},
      {"Paste", Key::PASTE, false, false, false},
      {"Reformat", Key::REFORMAT, false, false, false},
      {"Find", Key::FIND, false, false, false},
      {"Again", Key::AGAIN, false, false, false},
      {"SelectAll", Key::SELECTALL, false, false, false},
      {"Undo", Key::UNDO, false, false, false},
      {"End", Key::END, false, false, false},
      {"Select", Key::SELECT, false, false, false},
      {"Ctrl+F", 70, false, true, false},
      {"Ctrl+B", 66, false, true, false},
      {"Ctrl+I", 73, false, true, false},
      {"Ctrl+U", 85, false, true, false},
      {"Ctrl++", '+', false, true, false},
      {"Ctrl+-", '-', false, true, false},
      {"Ctrl+|", '|', false, true, false},
      {"Ctrl+{", '{', false, true, false},
      {"Ctrl+}", '}', false, true, false},
      {"Ctrl+[", '[', false, true, false},
      {"Ctrl+]", ']', false, true, false},
      {"Alt+Ctrl+|", 124, false, true, true},
      {"Shift+Ctrl+T", 84, true, true, false},
      {"Shift+Ctrl+V", 86, true, true, false},
  };
  for (const Case& c : table) {
    // The braces and std::string_view pick the constructor that reads a name, not one of the
    // numeric ones.
    Key k{std::string_view(c.name)};
    EXPECT_EQ(k.GetKey(), c.code) << c.name;
    EXPECT_EQ(k.Shifted(), c.shifted) << c.name;
    EXPECT_EQ(k.Controled(), c.controled) << c.name;
    EXPECT_EQ(k.Alted(), c.alted) << c.name;
    EXPECT_EQ(k.Button(), 0) << c.name;
    EXPECT_EQ(NameOf(k), c.name);
  }
  // None of the listed names may log a warning.
  EXPECT_TRUE(LoggedWarnings().empty());
}

// A name of exactly one well-formed UTF-8 character up to 65535 reads as that code point, with no
// modifiers, and its name is the same bytes.
TEST_F(KeyTest, OneCharacterGivesItsCodePoint) {
  struct Case {
    std::string name;
    int code;
  };
  const std::vector<Case> cases = {
      {"x", 120},    {"+", 43}, {"\xc3\xa9", 233}, {"\xe2\x82\xac", 8364}, {"\xef\xbf\xbf", 65535},
      {"\x7f", 127},
  };
  for (const Case& c : cases) {
    // The String is built from the data and size, so the read does not depend on a terminating
    // zero.
    Key k{String(c.name.data(), uint32_t(c.name.size()))};
    EXPECT_EQ(k.GetKey(), c.code) << c.name;
    EXPECT_FALSE(k.Shifted() || k.Controled() || k.Alted());
    EXPECT_EQ(NameOf(k), c.name);
  }
  EXPECT_TRUE(LoggedWarnings().empty());
}

// Each refused name gives an empty key with button 0 and no Ctrl, and logs exactly one warning.
TEST_F(KeyTest, OtherNamesGiveNoKeyAndTheWarning) {
  const std::vector<std::string> names = {
      "ctrl+f",            // the list is case-sensitive
      "Ctrl+A",            // only the listed names
      "",                  // nothing
      "\xc3",              // a lone lead byte
      "\xf0\x9f\x98\x80",  // U+1F600: above 65535
      "\xf0\x98\x9a\xa1",  // U+186A1 would read as F1
      "\xc0\xaf",          // overlong
      "\xed\xa0\x80",      // a surrogate
      "\xe2\x82",          // cut short
      "ab",                // two characters
      "SINGLE",            // a name the program is given, not one it posts
  };
  for (const std::string& name : names) {
    Key k{std::string_view(name)};
    EXPECT_TRUE(k.Empty()) << name;
    EXPECT_EQ(k.Button(), 0);
    EXPECT_FALSE(k.Controled());
  }
  // The warnings must match the names one for one and in the same order; the empty name gives the
  // prefix with its trailing space and nothing after it.
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back("Key not recognized " + name);
  EXPECT_EQ(LoggedWarnings(), expected);
}

// IsChar holds from 33 through 65535 only when no modifier is set: 32 (Space), 65536 and any
// Shift, Ctrl or Alt refuse it. The one-byte constructor's key counts as a character.
TEST_F(KeyTest, CharacterAndPointerTests) {
  EXPECT_FALSE(Key(32, false, false, false).IsChar());
  EXPECT_TRUE(Key(33, false, false, false).IsChar());
  EXPECT_TRUE(Key(65535, false, false, false).IsChar());
  EXPECT_FALSE(Key(65536, false, false, false).IsChar());
  EXPECT_FALSE(Key('a', true, false, false).IsChar());
  EXPECT_FALSE(Key('a', false, true, false).IsChar());
  EXPECT_FALSE(Key('a', false, false, true).IsChar());
  EXPECT_TRUE(Key(static_cast<unsigned char>('a')).IsChar());

  const std::vector<int> mouse = {Key::CLICK,      Key::DOUBLECLICK,  Key::TRIPLECLICK,
                                  Key::MOUSEPRESS, Key::MOUSEDEPRESS, Key::MOUSEMOVE,
                                  Key::TOOLTIP,    Key::CONTEXTMENU,  Key::DRAGMOVE};
  // Sweeping 199990 to 200040 checks that, within that range, only the nine listed codes are mouse
  // keys.
  for (int code = 199990; code <= 200040; code++) {
    bool expected = std::find(mouse.begin(), mouse.end(), code) != mouse.end();
    EXPECT_EQ(Key(code, false, false, false).IsMouse(), expected) << code;
  }
  // Character codes and 65536 are not mouse keys.
  EXPECT_FALSE(Key(32, false, false, false).IsMouse());
  EXPECT_FALSE(Key(65535, false, false, false).IsMouse());
  EXPECT_FALSE(Key(65536, false, false, false).IsMouse());
}

}  // namespace
