// Key names: the text a key gives the program, and the key read from a name.
#include "render/key.h"

#include "error/errors.h"
#include "type/strings_.h"

namespace {

// Name() scans this table in order and takes the first entry whose code matches.
struct Key_Named {
  int code;
  const char* name;
};

// The names of the keyboard keys and events; codes not listed have none.
constexpr Key_Named Key_names[] = {
    {Key::F1, "F1"},
    {Key::F2, "F2"},
    {Key::F3, "F3"},
    {Key::F4, "F4"},
    {Key::F5, "F5"},
    {Key::F6, "F6"},
    {Key::F7, "F7"},
    {Key::F8, "F8"},
    {Key::F9, "F9"},
    {Key::F10, "F10"},
    {Key::DEL, "Delete"},
    {Key::LEFT, "Left"},
    {Key::RIGHT, "Right"},
    {Key::UP, "Up"},
    {Key::DOWN, "Down"},
    {Key::PAGEUP, "PageUp"},
    {Key::PAGEDOWN, "PageDown"},
    {Key::END, "End"},
    {Key::HOME, "Home"},
    {Key::INSERT, "Ins"},
    {Key::SCROLLLOCK, "ScrollLock"},
    {Key::PAUSE, "Pause"},
    {Key::PRINTSCREEN, "PrintScreen"},
    {Key::CLICK, "SINGLE"},
    {Key::DOUBLECLICK, "DOUBLE"},
    {Key::TRIPLECLICK, "TRIPLE"},
    {Key::MOUSEPRESS, "PRESS"},
    {Key::MOUSEDEPRESS, "DEPRESS"},
    {Key::MOUSEMOVE, "MOVE"},
    {Key::FOCUSIN, "FOCUSIN"},
    {Key::FOCUSOUT, "FOCUSOUT"},
    {Key::CLOSE, "CLOSE"},
    {Key::TOOLTIP, "TOOLTIP"},
    {Key::CONTEXTMENU, "CONTEXTMENU"},
    {Key::TRIGGER, "TRIGGER"},
    {Key::CUT, "Cut"},
    {Key::COPY, "Copy"},
    {Key::PASTE, "Paste"},
    {Key::REFORMAT, "Reformat"},
    {Key::FIND, "Find"},
    {Key::AGAIN, "Again"},
    {Key::SELECTALL, "SelectAll"},
    {Key::UNDO, "Undo"},
    {Key::SELECT, "Select"},
    {Key::DRAGMOVE, "DRAGMOVE"},
};

// The names a program may post keys by; each is the name of the key it gives.
struct Key_Posted {
  // The modifier flags are copied onto the key as they stand, so "Ctrl+F" yields code 'F' with
  // controled set.
  const char* name;
  int code;
  bool shifted, controled, alted;
};

// Parse compares a name with these entries exactly and is case-sensitive. It only looks here when
// the name is not a single character.
constexpr Key_Posted Key_posted[] = {
    {"CLOSE", Key::CLOSE, false, false, false},
    {"Space", Key::SPACE, false, false, false},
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
    {"Ctrl+F", 'F', false, true, false},
    {"Ctrl+B", 'B', false, true, false},
    {"Ctrl+I", 'I', false, true, false},
    {"Ctrl+U", 'U', false, true, false},
    {"Ctrl++", '+', false, true, false},
    {"Ctrl+-", '-', false, true, false},
    {"Ctrl+|", '|', false, true, false},
    {"Ctrl+{", '{', false, true, false},
    {"Ctrl+}", '}', false, true, false},
    {"Ctrl+[", '[', false, true, false},
    {"Ctrl+]", ']', false, true, false},
    {"Alt+Ctrl+|", '|', false, true, true},
    {"Shift+Ctrl+T", 'T', true, true, false},
    {"Shift+Ctrl+V", 'V', true, true, false},
};

// Writes one to three bytes, so it covers code points below 0x10000 only, which is all Name()
// passes; e.g. 0xE9 becomes C3 A9.
void Key_AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The code point of a name that is exactly one well-formed UTF-8 sequence
// (no overlong form, no surrogate, at most U+10FFFF); -1 otherwise.
long Key_OneCharacter(std::string_view name) {
  // The empty name is not a character and goes on to the named lookup.
  if (name.empty()) return -1;
  const auto* b = reinterpret_cast<const unsigned char*>(name.data());
  size_t length;
  uint32_t c;
  if (b[0] < 0x80) {
    length = 1;
    c = b[0];
  } else if (b[0] >= 0xC2 && b[0] <= 0xDF) {
    length = 2;
    c = b[0] & 0x1F;
  } else if (b[0] >= 0xE0 && b[0] <= 0xEF) {
    length = 3;
    c = b[0] & 0x0F;
  } else if (b[0] >= 0xF0 && b[0] <= 0xF4) {
    length = 4;
    c = b[0] & 0x07;
  } else {
    return -1;
  }
  // The sequence must fill the whole name, so "ab" or "Up" returns -1 and is looked up by name
  // instead.
  if (name.size() != length) return -1;
  for (size_t i = 1; i < length; i++) {
    if ((b[i] & 0xC0) != 0x80) return -1;
    c = (c << 6) | (b[i] & 0x3F);
  }
  // This rejects overlong three- and four-byte forms, e.g. E0 80 80 decodes to 0, below 0x800.
  if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || c > 0x10FFFF) return -1;
  if (c >= 0xD800 && c <= 0xDFFF) return -1;
  return long(c);
}

}  // namespace

// Converts the String's bytes to a view so both constructors share Parse.
Key::Key(const String& name) : Key(std::string_view(name.Str() ? name.Str() : "", name.Length())) {}

// A parsed key gets button 0, unlike the default constructor's 1.
Key::Key(std::string_view name) : button(0) { Parse(name); }

void Key::Parse(std::string_view name) {
  const long c = Key_OneCharacter(name);
  // Codes above 65535 are not characters: U+186A1 would read as F1.
  if (c >= 0 && c <= 0xFFFF) {
    // A single character sets only the code; the modifiers stay false.
    key = int(c);
    return;
  }
  // A valid character above 0xFFFF is not looked up by name and goes straight to the warning.
  if (c < 0) {
    for (const Key_Posted& p : Key_posted) {
      if (name == p.name) {
        key = p.code;
        shifted = p.shifted;
        controled = p.controled;
        alted = p.alted;
        return;
      }
    }
  }
  // The copy gives the format a NUL-terminated text; the key keeps code NONE.
  const std::string text(name);
  WriteWarning("Key not recognized %s", text.c_str());
}

// The lower bound 33 leaves out space and the control codes; e.g. a shifted 'a' is not a
// character.
bool Key::IsChar() const { return !shifted && !controled && !alted && key >= 33 && key <= 65535; }

bool Key::IsMouse() const {
  switch (key) {
    case CLICK:
    case DOUBLECLICK:
    case TRIPLECLICK:
    case MOUSEPRESS:
    case MOUSEDEPRESS:
    case MOUSEMOVE:
    case TOOLTIP:
    case CONTEXTMENU:
    case DRAGMOVE:
      return true;
    default:
      return false;
  }
}

// Prefixes come in the order Alt, Shift, Ctrl, the same order the posted names use. A button is
// written just before the code's name, so a right-button CLICK with button 2 reads "RIGHTSINGLE".
std::string Key::Name() const {
  std::string out;
  if (alted) out += "Alt+";
  if (shifted) out += "Shift+";
  if (controled) out += "Ctrl+";
  if (button == 2) out += "RIGHT";
  if (button == 4) out += "WHEELUP";
  if (button == 5) out += "WHEELDOWN";
  // The named control codes are handled first because 8, 9, 13, 27 and 32 would otherwise be
  // written as raw bytes below.
  switch (key) {
    case ENTER:
      return out + "Enter";
    case ESCAPE:
      return out + "Esc";
    case BACKSPACE:
      return out + "Backspace";
    case TAB:
      return out + "Tab";
    case SPACE:
      return out + "Space";
    case TEXT:
      return out + text;
    // No key has no name: a NUL would end the text early.
    case NONE:
      return out;
    default:
      break;
  }
  // Any other code from 1 to 0xFFFF is written as its UTF-8 text, e.g. 0xE9 as two bytes.
  if (key > 0 && key <= 0xFFFF) {
    Key_AppendUtf8(out, uint32_t(key));
    return out;
  }
  for (const Key_Named& n : Key_names)
    if (n.code == key) return out + n.name;
  // A code neither in range nor in the table gets only its prefixes.
  return out;
}

String Key::GetName() const {
  const std::string name = Name();
  return String(name.data(), uint32_t(name.size()));
}
