// The rich text edit over a whole program: its element and line forms
// (edits into keys, echoes that keep the document), the shortcuts reported
// by name, automatic lists and links (the link pattern checked against
// Python's), the text colour from the style, link clicks, documents that
// name a FIFO as style sheet and image, and what the user sees around the
// text: the program's context menu, the what's-this help with its links,
// and the frame only an editable edit draws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QWhatsThis>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "main/run.h"
#include "main/runstate.h"
#include "menufix.h"
#include "render/control.h"
#include "render/control_rich.h"
#include "render/gui.h"
#include "render/screen.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/warnlog.h"
#include "textfix.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::StartsWith;

// The application's names the rich edit uses, declared for the program.
const char RICHNODES[] =
    "app_string: BUILD_HOLDER app string\n"
    "bind \"Application_RemoteInvoke\" (NULL_METHOD app_string)\n";

class RichEditTest : public ControlProgramTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    std::string nodes = RICHNODES;
    if (GetParam()) nodes += "bind \"Control_InsertRemove\" (NULL_METHOD control_natural_natural)\n";
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ControlProgram_InProcess(nodes)));
  }
};

class RichEditProgramTest : public RichEditTest {};

// The program takes the edit's own form of the text: one edit sends every
// entry as the edit writes it, and the program's echo leaves the document.
void Adopt(KindScene& scene, Control_RichTextEditInstance& edit) {
  edit.setFocus();
  edit.moveCursor(QTextCursor::End);
  QTest::keyClicks(&edit, "x");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  scene.Settle();
  scene.calls.clear();
}

std::vector<std::string> Paragraphs(const QTextDocument& document) { return TextFix_Lines(document); }

// Element form: a character typed into the second of three paragraphs is
// one text key; Enter inside it a structure key and two text keys; the
// whole paragraph deleted one structure key (the program hears 1000001).
// The program's echo leaves the document and the cursor alone.
TEST_P(RichEditTest, ElementFormSendsTheChangedElements) {
  const bool insertremove = GetParam();
  ModelProgram_Run([insertremove](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    const std::vector<std::string> three = {TextFix_Tagged("p", "one"), TextFix_Tagged("p", "two"),
                                            TextFix_Tagged("p", "three")};
    TextLines program(scene, three);
    auto& edit = TextFix_Rich(scene);
    EXPECT_THAT(Paragraphs(*edit.document()), ElementsAre("one", "two", "three"));
    EXPECT_EQ(edit.contents, "<p>one</p>\n<p>two</p>\n<p>three</p>\n");
    struct Case {
      const char* what;
      std::function<void()> edit;
      std::vector<std::string> starts;  // each call's beginning
      std::vector<std::string> ends;    // and its end (empty: any)
    };
    const std::string change = insertremove ? "Control_InsertRemove ((1,2)," : "Control_ChangeValue (1,";
    const std::vector<Case> cases = {
        {"typed into the second",
         [&] {
           TextFix_Put(edit, 1, 2);
           QTest::keyClicks(&edit, "x");
         },
         {"Control_ChangeText ((1,2),p "},
         {"twxo)"}},
        {"Enter inside the second",
         [&] {
           TextFix_Put(edit, 1, 1);
           QTest::keyClick(&edit, Qt::Key_Return);
         },
         {change + (insertremove ? "1)" : "2)"), "Control_ChangeText ((1,2),p ",
          "Control_ChangeText ((1,3),p "},
         {"", std::string(1, '\0') + "t)", std::string(1, '\0') + "wo)"}},
        {"the second deleted whole",
         [&] {
           TextFix_Put(edit, 1, 0, edit.document()->findBlockByNumber(2).position());
           QTest::keyClick(&edit, Qt::Key_Delete);
         },
         {change + "1000001)"},
         {""}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Back to three paragraphs in the edit's own form.
      program.lines = three;
      program.Publish();
      scene.Settle();
      Adopt(scene, edit);
      ASSERT_THAT(Paragraphs(*edit.document()), ElementsAre("one", "two", "three"));
      scene.calls.clear();
      c.edit();
      const std::vector<std::string> calls = TextFix_Calls(scene);
      ASSERT_EQ(calls.size(), c.starts.size()) << testing::PrintToString(calls);
      for (size_t i = 0; i < calls.size(); i++) {
        EXPECT_THAT(calls[i], StartsWith(c.starts[i]));
        if (!c.ends[i].empty()) EXPECT_THAT(calls[i], EndsWith(c.ends[i]));
      }
      EXPECT_EQ(edit.edit.pendingchanges, 0u);
      // Without positions the program cannot follow a change of the count.
      if (!insertremove) continue;
      // The echo: the same entries leave the document and its cursor.
      const int cursor = edit.textCursor().position();
      const std::vector<std::string> shown = Paragraphs(*edit.document());
      scene.Settle();
      EXPECT_EQ(edit.textCursor().position(), cursor);
      EXPECT_THAT(Paragraphs(*edit.document()), ElementsAreArray(shown));
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Forms, RichEditTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "InsertRemove" : "ChangeValue";
});
INSTANTIATE_TEST_SUITE_P(Forms, RichEditProgramTest, testing::Values(true));

// Entries against what is shown: equal entries keep the document; an entry
// whose content is shorter, another header, an entry more or one less
// replace the whole document. An entry without a NUL is all header.
TEST_P(RichEditProgramTest, ProgramEntriesReplaceTheDocumentOnlyWhenTheyDiffer) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    const std::vector<std::string> two = {TextFix_Tagged("p", "alpha"), TextFix_Tagged("h1", "beta")};
    TextLines program(scene, two);
    auto& edit = TextFix_Rich(scene);
    struct Case {
      std::vector<std::string> entries;
      bool rewritten;
    };
    for (const Case& c :
         {Case{two, false}, Case{{TextFix_Tagged("p", "alph"), TextFix_Tagged("h1", "beta")}, true},
          Case{{TextFix_Tagged("p", "alpha"), TextFix_Tagged("h2", "beta")}, true},
          Case{{TextFix_Tagged("p", "alpha"), TextFix_Tagged("h1", "beta"), TextFix_Tagged("p", "x")}, true},
          Case{{TextFix_Tagged("p", "alpha")}, true}}) {
      program.lines = two;
      program.Publish();
      scene.Settle();
      TextFix_Put(edit, 0, 3);
      program.lines = c.entries;
      program.Publish();
      scene.Settle();
      EXPECT_EQ(edit.textCursor().position(), c.rewritten ? 0 : 3) << testing::PrintToString(c.entries);
      EXPECT_EQ(edit.document()->blockCount(), int(c.entries.size()));
    }
    program.lines = {"hr", "p"};
    program.Publish();
    scene.Settle();
    EXPECT_EQ(edit.contents, "<hr/>\n<p/>\n");
    program.lines = {};
    program.Publish();
    scene.Settle();
    EXPECT_EQ(edit.contents, "");
    EXPECT_EQ(edit.toPlainText(), "");
  });
}

// Line form (flag 0x10): the HTML lines; a change inside one paragraph
// between equal lines is one text key with a leading NUL; the echo keeps
// the cursor. An entry without a NUL shows whole.
TEST_P(RichEditProgramTest, LineFormSendsTheChangedLines) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    scene.flags[1] = 0x10;
    TextLines program(scene,
                      {TextFix_Tagged("", "<p>one</p>"), TextFix_Tagged("", "<p>two</p>"), "<p>three</p>"});
    auto& edit = TextFix_Rich(scene);
    EXPECT_EQ(edit.contents, "<p>one</p>\n<p>two</p>\n<p>three</p>");
    EXPECT_THAT(Paragraphs(*edit.document()), ElementsAre("one", "two", "three"));
    Adopt(scene, edit);
    TextFix_Put(edit, 1, 1);
    QTest::keyClicks(&edit, "x");
    const std::vector<std::string> calls = TextFix_Calls(scene);
    ASSERT_EQ(calls.size(), 1u) << testing::PrintToString(calls);
    EXPECT_THAT(calls[0], StartsWith(std::string("Control_ChangeText ((1,", 23)));
    EXPECT_THAT(calls[0], testing::HasSubstr(std::string(",\0<p", 4)));
    EXPECT_THAT(calls[0], EndsWith(">txwo</p>)"));
    const int cursor = edit.textCursor().position();
    scene.Settle();
    EXPECT_EQ(edit.textCursor().position(), cursor);
    // Enter: one line more.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_THAT(TextFix_Calls(scene)[1], StartsWith("Control_InsertRemove ("));
    EXPECT_THAT(TextFix_Calls(scene)[1], EndsWith(",1)"));
  });
}

// The shortcuts go to the program by name with their exact modifiers and
// leave the text; Ctrl+Shift+Space is a non-breaking space; other
// modifiers are the edit's own.
TEST_P(RichEditProgramTest, ShortcutsReachTheProgramByName) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    TextLines program(scene, {TextFix_Tagged("p", "text")});
    auto& edit = TextFix_Rich(scene);
    edit.setFocus();
    TextFix_Put(edit, 0, 0, 4);
    scene.calls.clear();
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Case {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      const char* name;
    };
    for (const Case& c :
         {Case{Qt::Key_B, ctrl, "Ctrl+B"}, Case{Qt::Key_I, ctrl, "Ctrl+I"}, Case{Qt::Key_U, ctrl, "Ctrl+U"},
          Case{Qt::Key_Plus, ctrl, "Ctrl++"}, Case{Qt::Key_Minus, ctrl, "Ctrl+-"},
          Case{Qt::Key_Bar, ctrl | Qt::AltModifier, "Alt+Ctrl+|"},
          Case{Qt::Key_T, ctrl | Qt::ShiftModifier, "Shift+Ctrl+T"},
          Case{Qt::Key_V, ctrl | Qt::ShiftModifier, "Shift+Ctrl+V"}, Case{Qt::Key_Bar, ctrl, "Ctrl+|"},
          Case{Qt::Key_BraceLeft, ctrl, "Ctrl+{"}, Case{Qt::Key_BracketRight, ctrl, "Ctrl+]"}}) {
      scene.calls.clear();
      QTest::keyClick(&edit, c.key, c.modifiers);
      EXPECT_THAT(TextFix_Calls(scene), ElementsAre(std::string("Control_Consume (1,") + c.name + ")"));
      EXPECT_EQ(edit.toPlainText(), "text");
    }
    scene.calls.clear();
    QTest::keyClick(&edit, Qt::Key_B, ctrl | Qt::ShiftModifier);
    EXPECT_THAT(TextFix_Calls(scene), testing::IsEmpty());
    edit.moveCursor(QTextCursor::End);
    QTest::keyClick(&edit, Qt::Key_Space, ctrl | Qt::ShiftModifier);
    EXPECT_EQ(edit.document()->toRawText(), QString("text") + QChar(QChar::Nbsp));
  });
}

// Typed words followed by a blank: with automatic links the host names and
// public addresses become links whose target is the word as typed; other
// words stay plain. Numbered lists from "1)" and "a." at a paragraph's
// start only.
TEST_P(RichEditProgramTest, AutomaticLinksAndLists) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    scene.active[1] = 0x4;
    TextLines program(scene, {TextFix_Tagged("p", "")});
    auto& edit = TextFix_Rich(scene);
    edit.setFocus();
    program.follow = false;
    struct Case {
      const char* typed;
      const char* link;  // the link's target, or null
    };
    for (const Case& c :
         {Case{"see www.example.com", "www.example.com"}, Case{"x example.c", nullptr},
          Case{"go http://Host.ORG/a?b", "http://Host.ORG/a?b"}, Case{"at 10.0.0.1", nullptr},
          Case{"at 172.16.0.1", "172.16.0.1"}, Case{"(8.8.8.8", "8.8.8.8"}, Case{"at 192.168.1.1", nullptr},
          Case{"host.de", "host.de"}, Case{"ab.de", "ab.de"}, Case{"1. x.org", "x.org"}}) {
      SCOPED_TRACE(c.typed);
      edit.clear();
      QTest::keyClicks(&edit, c.typed);
      QTest::keyClick(&edit, Qt::Key_Space);
      QTextCursor at(edit.document());
      at.setPosition(int(strlen(c.typed)) - 1);
      at.movePosition(QTextCursor::NextCharacter);
      const QTextCharFormat before = at.charFormat();
      EXPECT_EQ(before.isAnchor(), c.link != nullptr);
      if (c.link) EXPECT_EQ(before.anchorHref().toStdString(), c.link);
      // The blank typed after the word is no part of the link.
      EXPECT_FALSE(edit.currentCharFormat().isAnchor());
    }
    scene.active[1] = 0x2;
    scene.Touch(1);
    scene.Settle();
    struct List {
      const char* typed;
      QTextListFormat::Style style;  // 0: no list
      const char* text;
    };
    for (const List& c :
         {List{"1)", QTextListFormat::ListDecimal, ""}, List{"a.", QTextListFormat::ListLowerAlpha, ""},
          List{"I)", QTextListFormat::ListUpperRoman, ""},
          List{"x1)", QTextListFormat::ListStyleUndefined, "x1)"},
          List{"2)", QTextListFormat::ListStyleUndefined, "2)"}}) {
      SCOPED_TRACE(c.typed);
      edit.clear();
      QTest::keyClicks(&edit, c.typed);
      const QTextList* list = edit.textCursor().currentList();
      EXPECT_EQ(list ? list->format().style() : QTextListFormat::ListStyleUndefined, c.style);
      if (list) EXPECT_EQ(list->format().numberSuffix(), QString(QChar(c.typed[1])));
      EXPECT_EQ(edit.toPlainText().toStdString(), c.text);
    }
  });
}

// The link pattern decides every word as Python's re does with the same
// pattern and flags: one address per excluded range, the edges of the
// public ranges, host names and schemes.
TEST(RichEditLinkTest, ThePatternAgreesWithPython) {
  const std::vector<std::string> words = {"10.1.2.3",
                                          "127.0.0.1",
                                          "169.254.1.1",
                                          "192.168.0.1",
                                          "172.16.0.1",
                                          "172.31.255.254",
                                          "8.8.8.8",
                                          "1.2.3.4",
                                          "223.1.1.1",
                                          "224.1.1.1",
                                          "9.255.255.255",
                                          "11.0.0.0",
                                          "1.2.3.0",
                                          "1.2.3.254",
                                          "1.2.3.255",
                                          "example.com",
                                          "www.example.co.uk",
                                          "example.c",
                                          "ex-ample.org",
                                          "-x.org",
                                          "http://a.io/x?y",
                                          "ftp://user:pw@h.net:21/f",
                                          "https://h.net:1",
                                          "h.net:80",
                                          "mailto:x@y.org",
                                          "EXAMPLE.COM",
                                          "a.b.c.de.",
                                          "x..org",
                                          "no",
                                          "h.net/\xc3\xa9",
                                          "user@host.org",
                                          "1.2.3",
                                          "h.org#frag",
                                          "h.org:123456"};
  const std::string pattern = Control_LinkPattern();
  {
    std::ofstream out("words.txt", std::ios::binary);
    for (const std::string& w : words) out << w << "\n";
    std::ofstream p("pattern.txt", std::ios::binary);
    p << pattern;
  }
  const char* script =
      "import re\n"
      "p = re.compile(open('pattern.txt', encoding='utf-8').read(), re.I | re.S | re.M)\n"
      "for w in open('words.txt', encoding='utf-8').read().split('\\n')[:-1]:\n"
      "    print(1 if p.match(w) else 0)\n";
  {
    std::ofstream s("check.py");
    s << script;
  }
  FILE* python = popen("/usr/bin/python3 check.py", "r");
  ASSERT_NE(python, nullptr);
  std::string answers;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, python)) answers += buffer;
  ASSERT_EQ(pclose(python), 0);
  std::string mine;
  for (const std::string& w : words) mine += Control_IsLinkWord(QString::fromStdString(w)) ? "1\n" : "0\n";
  EXPECT_EQ(mine, answers);
  // The exclusions and their neighbours as the pattern has them.
  EXPECT_FALSE(Control_IsLinkWord("10.1.2.3"));
  EXPECT_TRUE(Control_IsLinkWord("172.16.0.1"));
  EXPECT_TRUE(Control_IsLinkWord("11.0.0.1"));
}

// The text colour of the style: a "color" clause with a blank before the
// word, one after the colon and a closing semicolon colours the text; a
// background colour alone, or other spacing, does not; removing the style
// restores the default.
TEST_P(RichEditProgramTest, TheStylesColourColoursTheText) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    TextLines program(scene, {TextFix_Tagged("p", "coloured")});
    auto& edit = TextFix_Rich(scene);
    const QColor standard = QPalette().color(QPalette::Text);
    struct Case {
      const char* style;
      QColor text;
    };
    for (const Case& c : {Case{"QTextBrowser { color: #ff0000; }", QColor(255, 0, 0)}, Case{"", standard},
                          Case{"QTextBrowser { background-color: #00ff00; }", standard},
                          Case{"QTextBrowser { color:#0000ff; }", standard},
                          Case{"QTextBrowser { color: blue; background-color: #00ff00; }", QColor(Qt::blue)},
                          Case{"QTextBrowser {color: #00ff00; }", QColor(0, 255, 0)}}) {
      SCOPED_TRACE(c.style);
      scene.styles[1] = c.style;
      if (!*c.style) scene.styles.erase(1);
      scene.Touch(1);
      scene.Settle();
      EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Text), c.text);
      EXPECT_EQ(edit.palette().color(QPalette::Inactive, QPalette::Text), c.text);
    }
    scene.styles[1] = "QTextBrowser { color: #ff0000; }";
    scene.Touch(1);
    scene.Settle();
    const QImage picture = GuiApp_Grab(&edit, "red.png");
    int red = 0;
    for (int y = 0; y < picture.height(); y++)
      for (int x = 0; x < picture.width(); x++) {
        const QColor c = picture.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) red++;
      }
    EXPECT_GT(red, 20);
  });
}

// The option bits of "Control_Active" and the two interaction modes: an
// editable edit edits and follows links by mouse, a read-only one only
// selects and follows them.
TEST_P(RichEditProgramTest, OptionsAndInteraction) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    ReservedColumn& focusable = p.Fake(Control_focusablecolumn);
    bool editable = true;
    focusable.value = [&](const Recno_Ref&) { return focusable.values->CreateBool(editable); };
    p.Start();
    TextLines program(scene, {TextFix_Tagged("p", "a\tb c")});
    auto& edit = TextFix_Rich(scene);
    struct Case {
      Natural active;
      bool editable;
    };
    for (Case c : {Case{0x1, true}, Case{0x8, false}, Case{0x9, true}, Case{0, false}}) {
      SCOPED_TRACE(c.active);
      scene.active[1] = c.active;
      editable = c.editable;
      scene.Touch(1);
      ControlScene::Changed(focusable, 1);
      scene.Settle();
      EXPECT_EQ(edit.autoFormatting(), c.active & 0x1 ? QTextEdit::AutoBulletList : QTextEdit::AutoNone);
      const QTextOption::Flags flags = edit.document()->defaultTextOption().flags();
      EXPECT_EQ(bool(flags & QTextOption::ShowTabsAndSpaces), bool(c.active & 0x8));
      EXPECT_EQ(bool(flags & QTextOption::ShowLineAndParagraphSeparators), bool(c.active & 0x8));
      EXPECT_EQ(edit.isReadOnly(), !c.editable);
      EXPECT_EQ(edit.textInteractionFlags(), c.editable
                                                 ? Qt::TextEditorInteraction | Qt::LinksAccessibleByMouse
                                                 : Qt::TextBrowserInteraction);
      EXPECT_EQ(edit.focusPolicy(), c.editable ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // None of it is an edit of the user's.
    EXPECT_THAT(TextFix_Calls(scene), testing::IsEmpty());
  });
}

// A clicked link goes to the application as "FOLLOW", NUL, the encoded URL,
// NUL; the edit does not navigate.
TEST_P(RichEditProgramTest, ALinkClickIsARemoteInvocation) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    ReservedMethod& invoke = p.Fake(Run::remoteinvokemethod);
    std::vector<std::string> got;
    invoke.during = [&](const Recno_Ref& r) {
      const String s = r->GetTail()->GetString();
      got.emplace_back(s.Str(), s.Length());
    };
    p.Start();
    TextLines program(scene,
                      {TextFix_Tagged("p", "<a href=\"http://example.org/a b?q=\xc3\xbc\">link</a> after")});
    auto& edit = TextFix_Rich(scene);
    const QString shown = edit.toHtml();
    const QRect at = edit.cursorRect(QTextCursor(edit.document()->findBlockByNumber(0)));
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, at.center() + QPoint(8, 0));
    scene.Settle();
    const std::string nul(1, '\0');
    EXPECT_THAT(got, ElementsAre("FOLLOW" + nul + "http://example.org/a%20b?q=%C3%BC" + nul));
    EXPECT_EQ(edit.toHtml(), shown);
    EXPECT_TRUE(edit.source().isEmpty());
  });
}

// A document naming a FIFO as its style sheet and image is shown at once,
// without reading it.
TEST_P(RichEditProgramTest, NoLocalFileIsRead) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const std::string fifo = (std::filesystem::current_path() / "fifo").string();
    scene.flags[1] = 0x10;
    TextLines program(
        scene, {TextFix_Tagged("", "<html><head><link rel=stylesheet href=\"" + fifo + "\"></head><body>"),
                TextFix_Tagged("", "<p>shown<img src=\"" + fifo + "\"><img src=\"file://" + fifo +
                                       "\"></p><link rel=stylesheet href=\"/dev/zero\">"),
                TextFix_Tagged("", "</body></html>")});
    auto& edit = TextFix_Rich(scene);
    EXPECT_THAT(edit.toPlainText().toStdString(), StartsWith("shown"));
    EXPECT_TRUE(edit.isVisible());
  });
}

// ---------------------------------------------------------------- around the text

class RichEditShownTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ControlProgram_InProcess(RICHNODES)));
  }
};

// The visible menus that are not the one given: a widget's own menu would
// be one of them.
std::vector<QMenu*> OtherMenus(const QMenu* ours) {
  std::vector<QMenu*> others;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu != ours && menu->isVisible())
      others.push_back(menu);
  return others;
}

// A right click pops up the program's menu of index 1 at the click, in an
// editable and a read-only edit alike; without a menu record nothing pops
// up. The widget's own menu (Copy, Select All) never shows.
TEST_F(RichEditShownTest, TheContextMenuIsTheProgramsOwn) {
  ModelProgram_Run([this](ModelProgram& p) {
    KindScene scene(p);
    ReservedColumn& focusable = p.Fake(Control_focusablecolumn);
    bool editable = true;
    focusable.value = [&](const Recno_Ref&) { return focusable.values->CreateBool(editable); };
    auto m = MenuScript_Fake(p);
    (*m)[50] = {.items = {51, 52}};
    (*m)[51] = {.text = "Bold"};
    (*m)[52] = {.text = "Insert image"};
    Natural menu = 50;
    ReservedColumn& menus = p.Fake(Control_menucolumn);
    menus.value = [&](const Recno_Ref& r) {
      const bool first = r->GetTail()->GetNatural() == 1;
      return first && menu != 0 ? menus.values->CreateNatural(menu) : Recno_Ref();
    };
    p.Start();
    TextLines program(scene, {TextFix_Tagged("p", "some text to click on")});
    auto& edit = TextFix_Rich(scene);
    scene.WindowOf(edit).move(40, 40);
    scene.Settle();
    struct Case {
      const char* what;
      bool editable;
      Natural menu;
    };
    for (Case c : {Case{"editable", true, 50}, Case{"read-only", false, 50}, Case{"no menu", true, 0}}) {
      SCOPED_TRACE(c.what);
      editable = c.editable;
      menu = c.menu;
      ControlScene::Changed(focusable, 1);
      scene.Settle();
      ASSERT_EQ(edit.isReadOnly(), !c.editable);
      const QPoint local(60, 12);
      const QPoint global = edit.viewport()->mapToGlobal(local);
      QContextMenuEvent event(QContextMenuEvent::Mouse, local, global);
      event.ignore();
      QCoreApplication::sendEvent(edit.viewport(), &event);
      QCoreApplication::processEvents();
      EXPECT_TRUE(event.isAccepted());
      auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      EXPECT_THAT(OtherMenus(shown), testing::IsEmpty());
      if (c.menu == 0) {
        EXPECT_EQ(shown, nullptr);
        continue;
      }
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown, edit.GetContextMenu(1));
      EXPECT_THAT(MenuScript_Texts(shown), ElementsAre("Bold", "Insert image"));
      EXPECT_EQ(shown->pos(), global);
      // Two items of dark text on the menu's light ground.
      const std::string png = PathOf(std::string("menu-") + c.what + ".png");
      const QImage picture = GuiApp_Grab(shown, QString::fromStdString(png));
      int dark = 0;
      for (int y = 0; y < picture.height(); y++)
        for (int x = 0; x < picture.width(); x++) dark += picture.pixelColor(x, y).lightness() < 100;
      EXPECT_GT(dark, 40) << png;
      EXPECT_GT(picture.pixelColor(picture.width() - 4, picture.height() / 2).lightness(), 180) << png;
      shown->close();
      QCoreApplication::processEvents();
    }
    // Nothing of it reached the program.
    EXPECT_THAT(TextFix_Calls(scene), testing::IsEmpty());
  });
}

// The program's help becomes the edit's what's-this text only in
// what's-this mode; a click on the edit then shows it, and a click on its
// link reaches the application as "FOLLOW", NUL, the link, NUL.
TEST_F(RichEditShownTest, WhatsThisShowsTheHelpAndFollowsItsLink) {
  ModelProgram_Run([this](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    const std::string help = "Write <a href=\"tenvale:help?topic=rich\">the letter</a> here";
    scene.helps[1] = help;
    TextLines program(scene, {TextFix_Tagged("p", "text")});
    auto& edit = TextFix_Rich(scene);
    scene.WindowOf(edit).move(40, 40);
    scene.Settle();
    EXPECT_TRUE(edit.whatsThis().isEmpty());
    Screen::EnterWhatsThis();
    scene.Settle();
    EXPECT_EQ(edit.whatsThis().toStdString(), help);

    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QWidget* popup = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && QByteArray(widget->metaObject()->className()) == "QWhatsThat")
        popup = widget;
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(Screen::IsInWhatsThisMode());
    const std::string png = PathOf("whatsthis.png");
    const QImage picture = GuiApp_Grab(popup, QString::fromStdString(png));
    // The link is drawn in the palette's link colour: click its middle.
    const QColor link = QApplication::palette().color(QPalette::Link);
    QRect at;
    for (int y = 0; y < picture.height(); y++)
      for (int x = 0; x < picture.width(); x++)
        if (picture.pixelColor(x, y) == link) at |= QRect(x, y, 1, 1);
    ASSERT_FALSE(at.isEmpty()) << png;
    EXPECT_GT(at.width(), 20) << png;
    Run_state.remoteinvokes.clear();
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, at.center());
    const std::string nul(1, '\0');
    EXPECT_THAT(Run_state.remoteinvokes, ElementsAre("FOLLOW" + nul + "tenvale:help?topic=rich" + nul));
    Run_state.remoteinvokes.clear();
    EXPECT_THAT(TextFix_Calls(scene), testing::IsEmpty());
  });
}

// An editable edit draws its frame, a read-only one none: its edge is the
// window's ground.
TEST_F(RichEditShownTest, OnlyAnEditableEditHasAFrame) {
  ModelProgram_Run([this](ModelProgram& p) {
    KindScene scene(p);
    ReservedColumn& focusable = p.Fake(Control_focusablecolumn);
    focusable.value = [&](const Recno_Ref& r) { return focusable.values->CreateBool(r->GetNatural() == 1); };
    p.Start();
    scene.types = {{1, 29}, {2, 29}};
    TextLines program(scene, {TextFix_Tagged("p", "some text")});
    scene.children[2] = {0};
    scene.labelat = [](Natural, Natural) { return TextFix_Tagged("p", "some text"); };
    auto& editable = static_cast<Control_RichTextEditInstance&>(scene.Create(1, 160, 80));
    auto& readonly = static_cast<Control_RichTextEditInstance&>(scene.Create(2, 160, 80));
    ASSERT_FALSE(editable.isReadOnly());
    ASSERT_TRUE(readonly.isReadOnly());
    const std::string onpng = PathOf("rich-editable.png"), offpng = PathOf("rich-readonly.png");
    const QImage on = GuiApp_Grab(&editable, QString::fromStdString(onpng));
    const QImage off = GuiApp_Grab(&readonly, QString::fromStdString(offpng));
    // The frame's edge, half way down the left side.
    const QColor base = off.pixelColor(off.width() / 2, off.height() - 3);
    const QColor edge = on.pixelColor(0, on.height() / 2);
    const QColor none = off.pixelColor(0, off.height() / 2);
    EXPECT_GT(std::abs(edge.lightness() - base.lightness()), 30) << onpng;
    EXPECT_NE(edge, none) << offpng;
    EXPECT_EQ(none, scene.WindowOf(readonly).palette().color(QPalette::Window)) << offpng;
    // Both show the text.
    EXPECT_EQ(editable.toPlainText(), "some text");
    EXPECT_EQ(readonly.toPlainText(), "some text");
  });
}

}  // namespace
