// The plain text edit over a whole program: edits into keys and program
// calls in both key forms, a random edit script replayed on the program's
// lines, program updates held back while an edit waits, the lines written
// only where they differ, the row limit, the search, the event filter and
// the look of an editable and a read-only edit.
#include "render/control_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>
#include <random>

#include "render/control.h"
#include "render/gui.h"
#include "support/guiapp.h"
#include "support/warnlog.h"
#include "textfix.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

class TextEditTest : public ControlProgramTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), TextFix_Program(GetParam())));
  }
};

const std::vector<std::string> FIVE = {"one", "two", "three", "four", "five"};

// The edit of record 1 (kind 21).
Control_TextEditInstance& MakePlain(KindScene& scene) {
  scene.types[1] = 21;
  return static_cast<Control_TextEditInstance&>(scene.Create(1, 300, 200));
}

std::vector<int32_t> Lengths(const QTextDocument& document) {
  std::vector<int32_t> out;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) out.push_back(int32_t(b.text().size()));
  return out;
}

int PosOf(QPlainTextEdit& edit, int line, int column) {
  return edit.document()->findBlockByNumber(line).position() + column;
}

// Each edit of the table from the five lines: the program calls in the
// form without and with "Control_InsertRemove".
TEST_P(TextEditTest, EditsBecomeProgramCalls) {
  const bool insertremove = GetParam();
  ModelProgram_Run([insertremove](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    struct Case {
      const char* what;
      std::function<void(QPlainTextEdit&)> edit;
      std::vector<std::string> plain, withinsert;
    };
    const std::vector<Case> cases = {
        {"a character typed in line 3",
         [](QPlainTextEdit& e) {
           TextFix_Put(e, 2, 2);
           QTest::keyClicks(&e, "x");
         },
         {"Control_ChangeText ((1,3),thxree)"},
         {"Control_ChangeText ((1,3),thxree)"}},
        {"Enter in the middle of line 3",
         [](QPlainTextEdit& e) {
           TextFix_Put(e, 2, 2);
           QTest::keyClick(&e, Qt::Key_Return);
         },
         {"Control_ChangeText ((1,3),th)", "Control_ChangeText ((1,4),ree)",
          "Control_ChangeText ((1,5),four)", "Control_ChangeText ((1,6),five)"},
         {"Control_InsertRemove ((1,3),1)", "Control_ChangeText ((1,3),th)",
          "Control_ChangeText ((1,4),ree)"}},
        {"the last two lines deleted",
         [](QPlainTextEdit& e) {
           TextFix_Put(e, 2, 5, e.document()->characterCount() - 1);
           QTest::keyClick(&e, Qt::Key_Delete);
         },
         {"Control_ChangeText ((1,3),three)", "Control_ChangeValue (1,4)", "Control_ChangeValue (1,5)"},
         {"Control_InsertRemove ((1,3),1000002)", "Control_ChangeText ((1,3),three)"}},
        {"line 3 joined to line 2 by Backspace",
         [](QPlainTextEdit& e) {
           TextFix_Put(e, 2, 0);
           QTest::keyClick(&e, Qt::Key_Backspace);
         },
         {"Control_ChangeText ((1,2),twothree)", "Control_ChangeText ((1,3),four)",
          "Control_ChangeText ((1,4),five)", "Control_ChangeValue (1,5)"},
         {"Control_InsertRemove ((1,2),1000001)", "Control_ChangeText ((1,2),twothree)"}},
        {"two lines pasted over a selection in line 2",
         [](QPlainTextEdit& e) {
           TextFix_Put(e, 1, 1, PosOf(e, 1, 2));
           e.insertPlainText("A\nB");
         },
         {"Control_ChangeText ((1,2),tA)", "Control_ChangeText ((1,3),Bo)",
          "Control_ChangeText ((1,4),three)", "Control_ChangeText ((1,5),four)",
          "Control_ChangeText ((1,6),five)"},
         {"Control_InsertRemove ((1,2),1)", "Control_ChangeText ((1,2),tA)",
          "Control_ChangeText ((1,3),Bo)"}},
        {"text typed at the very end",
         [](QPlainTextEdit& e) {
           e.moveCursor(QTextCursor::End);
           QTest::keyClicks(&e, "!");
         },
         {"Control_ChangeText ((1,5),five!)"},
         {"Control_ChangeText ((1,5),five!)"}},
    };
    TextLines program(scene, FIVE);
    auto& edit = MakePlain(scene);
    edit.setFocus();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      program.lines = FIVE;
      program.Publish();
      scene.Settle();
      ASSERT_THAT(TextFix_Lines(*edit.document()), ElementsAreArray(FIVE));
      scene.calls.clear();
      c.edit(edit);
      EXPECT_THAT(TextFix_Calls(scene), ElementsAreArray(insertremove ? c.withinsert : c.plain));
      EXPECT_EQ(edit.blocks, Lengths(*edit.document()));
      EXPECT_THAT(program.lines, ElementsAreArray(TextFix_Lines(*edit.document())));
      EXPECT_EQ(edit.edit.pendingchanges, 0u);
    }
  });
}

// A seeded script of typing, Enter, joins, multi-line pastes over
// selections and deletes at the end: after every step, once its keys are
// handed over, the keys replayed on the program's lines give the
// document's lines, and blocks the document's line lengths.
TEST_P(TextEditTest, ARandomScriptKeepsTheProgramsLinesInStep) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    TextLines program(scene, FIVE);
    auto& edit = MakePlain(scene);
    edit.setFocus();
    unlink("warnings.log");
    std::mt19937 random(54);
    auto pick = [&](int n) { return n <= 0 ? 0 : int(random() % unsigned(n)); };
    auto somewhere = [&] { return pick(edit.document()->characterCount()); };
    for (int step = 0; step < 300; step++) {
      const int what = pick(6);
      SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(what));
      switch (what) {
        case 0: {  // typing
          QTextCursor c(edit.document());
          c.setPosition(somewhere());
          edit.setTextCursor(c);
          if (pick(2))
            QTest::keyClicks(&edit, "ab");
          else
            edit.insertPlainText(QString::fromUtf8("\xc3\xa9"));
          break;
        }
        case 1: {  // Enter
          QTextCursor c(edit.document());
          c.setPosition(somewhere());
          edit.setTextCursor(c);
          QTest::keyClick(&edit, Qt::Key_Return);
          break;
        }
        case 2: {  // a join
          const int line = pick(edit.document()->blockCount());
          TextFix_Put(edit, line, 0);
          QTest::keyClick(&edit, Qt::Key_Backspace);
          break;
        }
        case 3: {  // a multi-line paste over a selection
          QTextCursor c(edit.document());
          const int a = somewhere(), b = somewhere();
          c.setPosition(std::min(a, b));
          c.setPosition(std::max(a, b), QTextCursor::KeepAnchor);
          edit.setTextCursor(c);
          edit.insertPlainText(pick(2) ? "P\nQ\nR" : "S\n");
          break;
        }
        case 4: {  // a delete at the end
          QTextCursor c(edit.document());
          c.movePosition(QTextCursor::End);
          c.setPosition(std::max(0, c.position() - 1 - pick(8)), QTextCursor::KeepAnchor);
          edit.setTextCursor(c);
          QTest::keyClick(&edit, Qt::Key_Delete);
          break;
        }
        default:  // the program's answer read back
          scene.Settle();
          break;
      }
      ASSERT_TRUE(scene.HandOver());
      ASSERT_EQ(edit.blocks, Lengths(*edit.document()));
      ASSERT_THAT(program.lines, ElementsAreArray(TextFix_Lines(*edit.document())));
      if (edit.document()->blockCount() > 60) {
        program.lines = FIVE;
        program.Publish();
        scene.Settle();
        ASSERT_THAT(TextFix_Lines(*edit.document()), ElementsAreArray(FIVE));
      }
    }
    EXPECT_THAT(LoggedWarnings(), testing::IsEmpty());
  });
}

INSTANTIATE_TEST_SUITE_P(Forms, TextEditTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "InsertRemove" : "RemovedLines";
});

class TextEditProgramTest : public ControlProgramTest {};

// While a refused "Control_ChangeText" keeps the key queued, the program's
// new lines stay out of the document; once it is consumed, they show.
TEST_F(TextEditProgramTest, ProgramLinesWaitForTheEditsAnswer) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    TextLines program(scene, FIVE);
    auto& edit = MakePlain(scene);
    edit.setFocus();
    scene.methods["Control_ChangeText"]->refuse = true;
    TextFix_Put(edit, 0, 3);
    QTest::keyClicks(&edit, "s");
    EXPECT_EQ(edit.edit.pendingchanges, 1u);
    program.lines = {"program", "lines"};
    program.Publish();
    scene.Settle(5);
    EXPECT_THAT(TextFix_Lines(*edit.document()), ElementsAre("ones", "two", "three", "four", "five"));
    scene.methods["Control_ChangeText"]->refuse = false;
    program.follow = false;
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_EQ(edit.edit.pendingchanges, 0u);
    EXPECT_THAT(TextFix_Lines(*edit.document()), ElementsAre("program", "lines"));
    EXPECT_EQ(edit.blocks, Lengths(*edit.document()));
  });
}

// Only differing lines are written: the cursor and selection stay where
// they are when the program changes another line. No count shows one
// empty line, 700 lines show 500; a line break inside a program line keeps
// the line one line of the document.
TEST_F(TextEditProgramTest, ProgramLinesAreWrittenWhereTheyDiffer) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    TextLines program(scene, FIVE);
    auto& edit = MakePlain(scene);
    unlink("warnings.log");
    TextFix_Put(edit, 3, 1, PosOf(edit, 3, 3));
    program.lines[0] = "ONE";
    program.Publish();
    scene.Settle();
    EXPECT_EQ(TextFix_Lines(*edit.document())[0], "ONE");
    EXPECT_EQ(edit.textCursor().selectedText(), "ou");
    EXPECT_EQ(edit.textCursor().blockNumber(), 3);
    EXPECT_THAT(TextFix_Calls(scene), testing::IsEmpty());

    struct Case {
      std::vector<std::string> lines;
      std::vector<std::string> shown;
    };
    for (const Case& c : {Case{{}, {""}}, Case{{"a", "b\nc", "d"}, {"a", "b\nc", "d"}}, Case{{"x"}, {"x"}},
                          Case{{"", "", ""}, {"", "", ""}}}) {
      program.lines = c.lines;
      program.Publish();
      scene.Settle();
      EXPECT_THAT(TextFix_Lines(*edit.document()), ElementsAreArray(c.shown));
      EXPECT_EQ(edit.blocks, Lengths(*edit.document()));
    }
    program.lines.assign(700, "l");
    program.Publish(800);
    scene.Settle();
    EXPECT_EQ(edit.document()->blockCount(), 500);
    EXPECT_EQ(edit.blocks.size(), 500u);
    // The separated line goes back with its "\n".
    program.lines = {"b\nc"};
    program.Publish();
    scene.Settle();
    scene.calls.clear();
    TextFix_Put(edit, 0, 3);
    QTest::keyClicks(&edit, "d");
    EXPECT_THAT(TextFix_Calls(scene), ElementsAre("Control_ChangeText ((1,1),b\ncd)"));
    EXPECT_THAT(LoggedWarnings(), testing::IsEmpty());
  });
}

// A line longer than a string can hold goes to the program cut at its last
// whole character, with a warning, rather than as the null string that
// would wipe the line on the next update.
TEST_F(TextEditProgramTest, AnOverlongLineIsCutAtACharacter) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    TextLines program(scene, {std::string(32767, 'x')});
    auto& edit = MakePlain(scene);
    unlink("warnings.log");
    program.follow = false;
    edit.moveCursor(QTextCursor::End);
    edit.insertPlainText(QString::fromUtf8("\xc3\xa9"));
    const std::vector<std::string> calls = TextFix_Calls(scene);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "Control_ChangeText ((1,1)," + std::string(32767, 'x') + ")");
    ASSERT_EQ(LoggedWarnings().size(), 1u);
    EXPECT_THAT(LoggedWarnings()[0], testing::StartsWith("Key text of 32769 bytes for "));
  });
}

// With "Control_MaxRows" 3 the edit is one spare row higher than its text
// up to three rows; without, its height is free. A limited edit reads its
// lines while hidden.
TEST_F(TextEditProgramTest, TheRowLimitFollowsTheText) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    ReservedColumn& maxrows = p.Fake(Control_maxrowscolumn);
    Natural rows = 3;
    maxrows.value = [&](const Recno_Ref&) { return maxrows.values->CreateNatural(rows); };
    p.Start();
    TextLines program(scene, {"one"});
    auto& edit = MakePlain(scene);
    const int spacing = edit.fontMetrics().lineSpacing();
    const int margin = int(edit.document()->documentMargin());
    EXPECT_EQ(edit.height(), margin + 2 * spacing + 2);
    EXPECT_EQ(edit.minimumHeight(), edit.maximumHeight());
    program.lines.assign(10, "x");
    program.Publish();
    scene.WindowOf(edit).hide();
    scene.Settle();
    EXPECT_EQ(edit.document()->blockCount(), 10);
    EXPECT_EQ(edit.maximumHeight(), margin + 3 * spacing + 2);
    rows = 0;
    ControlScene::Changed(maxrows, 1);
    scene.Settle();
    EXPECT_EQ(edit.minimumHeight(), 0);
    EXPECT_EQ(edit.maximumHeight(), QWIDGETSIZE_MAX);
  });
}

// Find: forward twice selects the next occurrence and wraps to the first;
// backward goes the other way; a word that does not occur leaves the
// cursor and the selection as they were; case and whole words by flag.
TEST_F(TextEditProgramTest, FindWrapsAround) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    AutoUnlocker<String> frame;
    TextLines program(scene, {"cat dog", "Cat", "concat cat"});
    auto& edit = MakePlain(scene);
    auto at = [&] {
      const QTextCursor c = edit.textCursor();
      return std::to_string(c.blockNumber()) + ":" +
             std::to_string(c.selectionStart() - c.block().position()) +
             (c.hasSelection() ? "+" + c.selectedText().toStdString() : "");
    };
    TextFix_Put(edit, 0, 0);
    std::vector<std::string> forward;
    for (int i = 0; i < 5; i++) {
      Control::Find(scene.Record(1), String("cat"), 3);  // case-sensitive
      forward.push_back(at());
    }
    EXPECT_THAT(forward, ElementsAre("0:0+cat", "2:3+cat", "2:7+cat", "0:0+cat", "2:3+cat"));
    Control::Find(scene.Record(1), String("cat"), 4);  // backward, case-sensitive
    EXPECT_EQ(at(), "0:0+cat");
    Control::Find(scene.Record(1), String("cat"), 4);
    EXPECT_EQ(at(), "2:7+cat");
    Control::Find(scene.Record(1), String("cat"), 5);  // whole words
    EXPECT_EQ(at(), "0:0+cat");
    Control::Find(scene.Record(1), String("cat"), 1);  // any case
    EXPECT_EQ(at(), "1:0+Cat");
    Control::Find(scene.Record(1), String("cow"), 1);
    EXPECT_EQ(at(), "1:0+Cat");
    Control::Find(scene.Record(1), String("doG"), 1);
    EXPECT_EQ(at(), "0:4+dog");
  });
}

// HasSelection follows the selection; the clipboard keys act on the edit
// and are consumed; a focus change reaches the program.
TEST_F(TextEditProgramTest, SelectionClipboardAndFocus) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    TextFix_Focusable(p);
    p.Start();
    TextLines program(scene, {"alpha", "beta"});
    auto& edit = MakePlain(scene);
    EXPECT_FALSE(Control::HasSelection(scene.Record(1)));
    TextFix_Put(edit, 0, 0, 2);
    EXPECT_TRUE(Control::HasSelection(scene.Record(1)));
    edit.Process(Key(Key::CUT, false, false, false), true);
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_EQ(TextFix_Lines(*edit.document())[0], "pha");
    EXPECT_FALSE(Control::HasSelection(scene.Record(1)));
    edit.moveCursor(QTextCursor::End);
    edit.Process(Key(Key::PASTE, false, false, false), true);
    scene.Settle();
    EXPECT_EQ(TextFix_Lines(*edit.document())[1], "betaal");
    edit.Process(Key(Key::SELECTALL, false, false, false), true);
    scene.Settle();
    EXPECT_EQ(edit.textCursor().selectedText(), QString("pha") + QChar::ParagraphSeparator + "betaal");
    scene.WindowOf(edit).activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(edit)));
    edit.clearFocus();
    ASSERT_TRUE(scene.HandOver());
    scene.calls.clear();
    edit.setFocus();
    edit.clearFocus();
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.calls, ElementsAre("Control_Consume (1,FOCUSIN)", "Control_Consume (1,FOCUSOUT)"));
  });
}

// The window's Undo shortcut gets Ctrl+Z while the edit has the focus; a
// read-only edit (not focusable) draws no frame, an editable one does.
TEST_F(TextEditProgramTest, UndoGoesToTheWindowAndOnlyAnEditableEditHasAFrame) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    ReservedColumn& focusable = p.Fake(Control_focusablecolumn);
    focusable.value = [&](const Recno_Ref& r) { return focusable.values->CreateBool(r->GetNatural() == 1); };
    p.Start();
    scene.types = {{1, 21}, {2, 21}};
    TextLines program(scene, {"some text"});
    scene.children[2] = {0};
    scene.labelat = [](Natural, Natural) { return std::string("some text"); };
    auto& editable = static_cast<Control_TextEditInstance&>(scene.Create(1, 160, 80));
    auto& readonly = static_cast<Control_TextEditInstance&>(scene.Create(2, 160, 80));
    EXPECT_FALSE(editable.isReadOnly());
    EXPECT_TRUE(readonly.isReadOnly());
    EXPECT_EQ(editable.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(readonly.focusPolicy(), Qt::ClickFocus);

    PendingWindow& window = scene.WindowOf(editable);
    int undos = 0;
    QShortcut undo(QKeySequence::Undo, &window);
    QObject::connect(&undo, &QShortcut::activated, [&] { undos++; });
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editable.setFocus();
    QTest::keyClick(&editable, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);

    const QImage on = GuiApp_Grab(&editable, "editable.png");
    const QImage off = GuiApp_Grab(&readonly, "readonly.png");
    // The frame's edge, half way down the left side.
    const QColor base = off.pixelColor(off.width() / 2, off.height() - 3);
    const QColor edge = on.pixelColor(0, on.height() / 2);
    const QColor none = off.pixelColor(0, off.height() / 2);
    EXPECT_GT(std::abs(edge.lightness() - base.lightness()), 30) << edge.name().toStdString();
    EXPECT_NE(edge, none) << none.name().toStdString();
    EXPECT_EQ(none, scene.WindowOf(readonly).palette().color(QPalette::Window)) << none.name().toStdString();
  });
}

}  // namespace
