// The line edit over a whole program: what typing, pastes and the
// completer send, the program's text kept out while an edit waits, the
// keys it keeps or refuses, the tool tip, side widgets, the link prompt's
// entry, and the editing keys every line edit takes; the completer's rows
// rewritten in place as the program's list grows, shrinks and moves its
// separator.
#include "render/control_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QHelpEvent>
#include <QIcon>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

#include "linefix.h"
#include "render/control_complete.h"
#include "render/control_layout.h"
#include "render/gui.h"
#include "render/key.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

class ControlLineTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), LineProgram(valueat)));
  }
  bool valueat = false;
};

class ControlLineValueTest : public ControlLineTest {
 protected:
  void SetUp() override {
    valueat = true;
    ControlLineTest::SetUp();
  }
};

// The field of record n, shown in an active window with the focus.
Control_LineEditInstance& FocusedLineEdit(LineScene& scene, Natural n) {
  scene.types[n] = 23;
  auto& edit = static_cast<Control_LineEditInstance&>(scene.Create(n, 300, 40));
  scene.WindowOf(edit).activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(edit)));
  edit.setFocus();
  // The focus keys are the program's before a test's own keys.
  EXPECT_TRUE(scene.HandOver());
  scene.calls.clear();
  return edit;
}

// Every typed change goes out as the whole text, white space flattened in
// the key only; the field starts as a blank and shows the program's text.
TEST_F(ControlLineTest, TypingAndPastingSendTheWholeFlattenedText) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.types[5] = 23;
    scene.flags[5] = 0;
    Control_Instance& hidden = *Control_CreateControl(scene.Record(5), false, nullptr, true);
    EXPECT_EQ(static_cast<QLineEdit&>(hidden.Widget()).text(), " ");
    Control_Delete(&hidden);
    Control_LineEditInstance& edit = FocusedLineEdit(scene, 5);
    EXPECT_EQ(edit.text(), "");
    QTest::keyClicks(&edit, "ab");
    QApplication::clipboard()->setText(QString::fromUtf8("x\ty\u00a0z\u2028w"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // The field keeps what was pasted until the program's answer is read.
    EXPECT_EQ(edit.text(), QString::fromUtf8("abx\ty\u00a0z\u2028w"));
    scene.Settle();
    // (The log quotes a text with blanks, and writes them as %20.)
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ChangeText ((5,1),a)", "Control_ChangeText ((5,1),ab)",
                                           "Control_ChangeText ((5,1),\"abx%20y%20z%20w\")"));
    EXPECT_EQ(edit.edit.pendingchanges, 0u);
  });
}

// A refused change stays queued and the program's text stays out of the
// field; once it is taken the record is read back and the program's text
// shows with the cursor where it was. A text the program changes while
// all of the old one is selected is selected whole.
TEST_F(ControlLineTest, AWaitingEditKeepsTheProgramsTextOut) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    std::string text = "start";
    scene.labelat = [&text](Natural, Natural d) { return d == 1 ? text : std::string(); };
    Control_LineEditInstance& edit = FocusedLineEdit(scene, 7);
    EXPECT_EQ(edit.text(), "start");
    scene.methods["Control_ChangeText"]->refuse = true;
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, "XY");
    EXPECT_EQ(Gui::FailedEvents(), 2u);
    text = "program's";
    scene.TouchAll(7);
    scene.Settle(3);
    EXPECT_EQ(edit.text(), "stXYart");
    scene.methods["Control_ChangeText"]->refuse = false;
    scene.Settle();
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_EQ(edit.edit.pendingchanges, 0u);
    EXPECT_EQ(edit.text(), "program's");
    EXPECT_EQ(edit.cursorPosition(), 4);
    // The refused first key was tried again until taken, then the second.
    const std::vector<std::string> calls = scene.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.back(), "Control_ChangeText ((7,1),stXYart)");
    for (size_t i = 0; i + 1 < calls.size(); i++) EXPECT_EQ(calls[i], "Control_ChangeText ((7,1),stXart)");

    edit.selectAll();
    text = "a longer text";
    scene.TouchAll(7);
    scene.Settle();
    EXPECT_EQ(edit.text(), "a longer text");
    EXPECT_EQ(edit.selectedText(), "a longer text");
  });
}

// Keys the field keeps for the program or refuses.
TEST_F(ControlLineTest, KeysGoToTheProgramOrAreRefused) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    struct Row {
      const char* what;
      bool enterkept, notyping;
      std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
      std::vector<std::string> calls;
      std::vector<std::string> warnings;
      const char* text;  // the field's text after the keys (it starts "ab")
    };
    const std::vector<Row> rows = {
        {"Backspace at 0",
         false,
         false,
         {{Qt::Key_Home, {}}, {Qt::Key_Backspace, {}}},
         {"Control_Consume (r,Backspace)"},
         {},
         "ab"},
        {"Backspace at 2",
         false,
         false,
         {{Qt::Key_End, {}}, {Qt::Key_Backspace, {}}},
         {"Control_ChangeText ((r,1),a)"},
         {},
         "ab"},  // the program keeps "ab"
        {"Ctrl+Z", false, false, {{Qt::Key_Z, Qt::ControlModifier}}, {}, {"Line edit undo"}, "ab"},
        {"Enter kept", true, false, {{Qt::Key_Return, {}}}, {"Control_Consume (r,Enter)"}, {}, "ab"},
        {"Escape kept", true, false, {{Qt::Key_Escape, {}}}, {"Control_Consume (r,Esc)"}, {}, "ab"},
        {"Enter passed", false, false, {{Qt::Key_Return, {}}}, {}, {}, "ab"},
        {"no typing", false, true, {{Qt::Key_C, {}}}, {}, {"No input allowed - skipping keypress"}, "ab"},
        {"no typing, Enter kept",
         true,
         true,
         {{Qt::Key_Return, {}}},
         {"Control_Consume (r,Enter)"},
         {},
         "ab"},
        {"no typing, Enter passed", false, true, {{Qt::Key_Return, {}}}, {}, {}, "ab"},
    };
    Natural record = 20;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      record++;
      scene.labelat = [](Natural, Natural d) { return d == 1 ? std::string("ab") : std::string(); };
      if (row.enterkept) scene.enterkept.insert(record);
      if (row.notyping) scene.notyping.insert(record);
      Control_LineEditInstance& edit = FocusedLineEdit(scene, record);
      const size_t before = LoggedWarnings().size();
      for (const auto& [key, modifiers] : row.keys) QTest::keyClick(&edit, Qt::Key(key), modifiers);
      scene.Settle();
      std::vector<std::string> expected;
      for (const std::string& call : row.calls) expected.push_back(KindFix_WithRecord(call, record));
      EXPECT_EQ(scene.Calls(), expected);
      const std::vector<std::string> all = LoggedWarnings();
      EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), row.warnings);
      EXPECT_EQ(edit.text().toStdString(), row.text);
    }
  });
}

// The tool tip of a clipped text: the program's tip and what the field
// shows (a password field its mask), or the tip alone with flag 0x100; a
// text that fits shows only the tip.
TEST_F(ControlLineTest, AClippedTextJoinsTheToolTip) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    const std::string longtext(60, 'w');
    struct Row {
      Natural flags;
      const char* tip;
      std::string text;
      QString shown;  // empty: no tip
    };
    const QString mask(60, QChar(u'\u25cf'));
    const std::vector<Row> rows = {
        {0, "Tip", longtext, "Tip: " + QString::fromStdString(longtext)},
        {0, "", longtext, QString::fromStdString(longtext)},
        {0x100, "Tip", longtext, "Tip"},
        {0x4, "Tip", longtext, "Tip: "},  // followed by the mask
        {0, "Tip", "short", "Tip"},
        {0x100, "Tip", "short", ""},
        {0, "", "short", ""},
    };
    Natural record = 40;
    for (const Row& row : rows) {
      record++;
      SCOPED_TRACE(std::to_string(row.flags) + " " + row.tip + " " + row.text.substr(0, 5));
      scene.flags[record] = row.flags;
      scene.tooltips[record] = row.tip;
      const std::string text = row.text;
      scene.labelat = [text](Natural, Natural d) { return d == 1 ? text : std::string(); };
      Control_LineEditInstance& edit = FocusedLineEdit(scene, record);
      QToolTip::hideText();
      QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
      EXPECT_TRUE(QApplication::sendEvent(&edit, &help));
      EXPECT_EQ(help.isAccepted(), !row.shown.isEmpty());
      // A hidden tip lingers a moment: only a shown one is compared.
      if (row.shown.isEmpty()) continue;
      if (row.flags & 0x4) {
        EXPECT_TRUE(QToolTip::text().startsWith(row.shown));
        EXPECT_EQ(QToolTip::text(), row.shown + edit.displayText());
        EXPECT_NE(edit.displayText(), QString::fromStdString(text));
      } else {
        EXPECT_EQ(QToolTip::text(), row.shown);
      }
    }
    QToolTip::hideText();
  });
}

// Side widgets: the first XOffset of the listed records left of the typing
// area, the rest right of it, a repeated record shown once; a record that
// leaves the list loses its widget.
TEST_F(ControlLineTest, SideWidgetsSitAroundTheTypingArea) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    for (Natural n : {61, 62, 63}) scene.types[n] = 18;
    scene.flags[60] = 0x20;
    scene.yweight[60] = 3;
    scene.xoffset[60] = 1;
    scene.children[60] = {61, 62, 61, 63};
    Control_LineEditInstance& edit = FocusedLineEdit(scene, 60);
    ASSERT_NE(edit.sidewidgetflowlayout, nullptr);
    auto order = [&edit] {
      std::vector<Natural> seen;
      for (int i = 0; i < edit.sidewidgetflowlayout->count(); i++) {
        QWidget* w = edit.sidewidgetflowlayout->itemAt(i)->widget();
        Control_Instance* c = w ? dynamic_cast<Control_Instance*>(w) : nullptr;
        seen.push_back(c ? ControlScene::Number(c->GetRecno()) : 0);
      }
      return seen;
    };
    EXPECT_THAT(order(), ElementsAre(61, 0, 62));
    EXPECT_EQ(edit.sidewidgetcontrols.size(), 2u);
    Control_Instance* kept = edit.sidewidgetcontrols[1];
    scene.children[60] = {63, 62};
    scene.yweight[60] = 2;
    scene.xoffset[60] = 0;
    scene.TouchAll(60);
    scene.Settle();
    EXPECT_THAT(order(), ElementsAre(0, 63, 62));
    EXPECT_EQ(edit.sidewidgetcontrols[1], kept);
    EXPECT_EQ(ControlScene::Find(61), nullptr);
    // The field is wide enough for its side widgets and typing area.
    EXPECT_GE(edit.sizeHint().width(),
              edit.sidewidgetflowlayout->DoLayout(QRect(0, 0, 1000000, 0), true).width());
  });
}

// The flags shape the field as it is made; the style leaves out the frame
// of a read-only field marked darkenuneditable. The search action shows its
// icon at the left.
TEST_F(ControlLineTest, FlagsShapeTheField) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    struct Row {
      Natural flags;
      bool readonly;
      QLineEdit::EchoMode echo;
      Qt::Alignment alignment;
      bool frame, clear, hidesframe;
    };
    const std::vector<Row> rows = {
        {0, false, QLineEdit::Normal, Qt::AlignLeft, true, false, false},
        {0x4, false, QLineEdit::Password, Qt::AlignLeft, true, false, false},
        {0x200, false, QLineEdit::Normal, Qt::AlignLeft, true, false, false},  // focused: left
        {0x80, false, QLineEdit::Normal, Qt::AlignLeft, true, true, false},
        {0x800, false, QLineEdit::Normal, Qt::AlignLeft, false, false, false},
        {0x400, true, QLineEdit::Normal, Qt::AlignLeft, true, false, true},
        {0x400, false, QLineEdit::Normal, Qt::AlignLeft, true, false, false},
        {0, true, QLineEdit::Normal, Qt::AlignLeft, true, false, false},
    };
    Natural record = 90;
    for (const Row& row : rows) {
      record++;
      SCOPED_TRACE(std::to_string(row.flags) + (row.readonly ? " read-only" : ""));
      scene.flags[record] = row.flags;
      if (row.readonly) scene.readonly.insert(record);
      Control_LineEditInstance& edit = FocusedLineEdit(scene, record);
      EXPECT_EQ(edit.echoMode(), row.echo);
      EXPECT_EQ(edit.alignment() & Qt::AlignHorizontal_Mask, row.alignment);
      EXPECT_EQ(edit.hasFrame(), row.frame);
      EXPECT_EQ(edit.isClearButtonEnabled(), row.clear);
      EXPECT_EQ(edit.isReadOnly(), row.readonly);
      EXPECT_EQ(Control_LineEditHidesFrame(&edit), row.hidesframe);
      if (row.flags == 0x200) {
        edit.clearFocus();
        EXPECT_EQ(edit.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
      }
      if (row.flags == 0x80) {
        const QImage shot = GuiApp_Grab(&edit, QDir::current().filePath(QString("search%1.png").arg(record)));
        int dark = 0;
        for (int y = 0; y < shot.height(); y++)
          for (int x = 0; x < 24 && x < shot.width(); x++) dark += qGray(shot.pixel(x, y)) < 128;
        EXPECT_GT(dark, 5) << "the search icon at the left";
      }
    }
    // A wanted width in "x" advances, and a placeholder, widen the field.
    scene.xminsize[99] = 40;
    scene.labels[99] = "Placeholder";
    Control_LineEditInstance& wide = FocusedLineEdit(scene, 99);
    EXPECT_EQ(wide.placeholderText(), "Placeholder");
    EXPECT_GE(wide.sizeHint().width(), 40 * wide.fontMetrics().horizontalAdvance(u'x'));
    EXPECT_EQ(wide.minimumSizeHint(), wide.sizeHint());
  });
}

// Editing keys a program posts take effect in any line edit.
TEST(ControlLineEditConsume, EditingKeysTakeEffect) {
  GuiApp_Start();
  QLineEdit edit;
  edit.setText("abc");
  edit.setCursorPosition(1);
  struct Row {
    const char* name;
    bool taken;
    const char* text;
    int cursor;
  };
  const std::vector<Row> rows = {
      {"x", true, "axbc", 2},       {"End", true, "axbc", 4},    {"SelectAll", true, "axbc", 4},
      {"Copy", true, "axbc", 4},    {"Cut", true, "", 0},        {"Paste", true, "axbc", 4},
      {"Ctrl+B", false, "axbc", 4}, {"Focus", false, "axbc", 4}, {"Enter", false, "axbc", 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Control_LineEditConsume(edit, Key(std::string_view(row.name))), row.taken);
    EXPECT_EQ(edit.text(), row.text);
    EXPECT_EQ(edit.cursorPosition(), row.cursor);
  }
}

// The context menu of an editable field has no undo or redo.
TEST(ControlLineEditContextMenu, AnEditableFieldOffersNoUndo) {
  GuiApp_Start();
  for (bool readonly : {false, true}) {
    QLineEdit edit;
    edit.setReadOnly(readonly);
    edit.show();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
    Control_LineEditContextMenuEvent(edit, event);
    QMenu* menu = edit.findChild<QMenu*>();
    if (!menu) menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->testAttribute(Qt::WA_DeleteOnClose));
    ASSERT_FALSE(menu->actions().isEmpty());
    if (!readonly) {
      EXPECT_FALSE(menu->actions()[0]->isSeparator());
    }
    for (QAction* action : menu->actions())
      EXPECT_FALSE(action->text().contains("Undo") || action->text().contains("Redo"))
          << action->text().toStdString();
    menu->close();
    QCoreApplication::processEvents();
  }
}

// ---------------------------------------------------------------- completer

// The rows' labels ("-" for the separator).
std::vector<std::string> CompleterRows(const QStandardItemModel& model) {
  std::vector<std::string> rows;
  for (int r = 0; r < model.rowCount(); r++) {
    const QModelIndex index = model.index(r, 0);
    rows.push_back(index.data(Qt::AccessibleDescriptionRole).toString() == "separator"
                       ? "-"
                       : index.data().toString().toStdString());
  }
  return rows;
}

std::vector<Control_CompleterItem> CompleterItems(int n, const char* prefix = "i") {
  std::vector<Control_CompleterItem> items;
  for (int e = 0; e < n; e++)
    items.push_back({QString(prefix) + QString::number(e), QVariant(), QByteArray()});
  return items;
}

// A list that grows, shrinks and moves its separator: the rows show it in
// either layout, rows that stay are rewritten in place (the same items),
// and only changes of rows report a change.
TEST(ControlCompleter, RowsFollowTheProgramsList) {
  GuiApp_Start();
  struct Step {
    int n, S;
    bool changed;
    std::vector<std::string> plain, value;
  };
  const std::vector<Step> steps = {
      {4, 1, true, {"i0", "-", "i1", "i2", "i3"}, {"i1", "i2", "i3", "-", "i0"}},
      {4, 1, false, {"i0", "-", "i1", "i2", "i3"}, {"i1", "i2", "i3", "-", "i0"}},
      {6, 1, true, {"i0", "-", "i1", "i2", "i3", "i4", "i5"}, {"i1", "i2", "i3", "i4", "i5", "-", "i0"}},
      {6, 2, true, {"i0", "i1", "-", "i2", "i3", "i4", "i5"}, {"i2", "i3", "i4", "i5", "-", "i0", "i1"}},
      {2, 2, true, {"i0", "i1", "-"}, {"i0", "i1"}},
      {3, 0, true, {"i0", "i1", "i2"}, {"i0", "i1", "i2", "-"}},
      {0, 0, true, {}, {}},
      {2, 5, true, {"i0", "i1", "-"}, {"i0", "i1"}},
  };
  for (bool valuelayout : {false, true}) {
    QStandardItemModel model(0, 1);
    unsigned specials = 0;
    for (size_t k = 0; k < steps.size(); k++) {
      const Step& step = steps[k];
      SCOPED_TRACE((valuelayout ? "value " : "plain ") + std::to_string(k));
      const QStandardItem* first = model.rowCount() ? model.item(0) : nullptr;
      const bool changed = Control_FillCompleter(model, specials, valuelayout, CompleterItems(step.n),
                                                 unsigned(step.S), "typed", [](unsigned) { return QIcon(); });
      EXPECT_EQ(CompleterRows(model), valuelayout ? step.value : step.plain);
      if (k == 1) {
        EXPECT_FALSE(changed);
        EXPECT_EQ(model.item(0), first);
      } else {
        EXPECT_EQ(changed, step.changed);
      }
      // Every row matches what is typed.
      for (int r = 0; r < model.rowCount(); r++)
        EXPECT_EQ(model.index(r, 0).data(CONTROL_COMPLETIONROLE).toString(), "typed");
      // Each item row maps back to its item, the separator to none.
      for (int r = 0; r < model.rowCount(); r++) {
        const int e = Control_CompleterItemIndex(r, specials, model.rowCount(), valuelayout);
        const std::string label = CompleterRows(model)[size_t(r)];
        if (label == "-") {
          if (specials != 0) {
            EXPECT_EQ(e, -1);
          }
        } else {
          EXPECT_EQ("i" + std::to_string(e), label);
        }
      }
    }
  }
}

// Labels and icons change in place: only a changed image name makes a new
// icon, and the separator row is neither enabled nor selectable.
TEST(ControlCompleter, LabelsAndIconsChangeInPlace) {
  GuiApp_Start();
  QStandardItemModel model(0, 1);
  unsigned specials = 0;
  std::vector<unsigned> icons;
  auto icon = [&icons](unsigned e) {
    icons.push_back(e);
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
  };
  std::vector<Control_CompleterItem> items = CompleterItems(3);
  items[1].image = QString("star");
  items[2].value = "http://x/";
  Control_FillCompleter(model, specials, false, items, 1, "", icon);
  EXPECT_THAT(icons, ElementsAre(1u));
  QStandardItem* kept = model.item(2);
  items[0].label = "renamed";
  items[1].image = QString("moon");
  items[2].image = QVariant();
  Control_FillCompleter(model, specials, false, items, 1, "t", icon);
  EXPECT_THAT(icons, ElementsAre(1u, 1u));
  EXPECT_THAT(CompleterRows(model), ElementsAre("renamed", "-", "i1", "i2"));
  EXPECT_EQ(model.item(2), kept);
  EXPECT_EQ(model.item(2)->data(CONTROL_IMAGEROLE).toString(), "moon");
  EXPECT_EQ(model.item(3)->data(CONTROL_VALUEROLE).toByteArray(), "http://x/");
  EXPECT_FALSE(model.item(1)->flags() & (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
}

// A field with a completer fills it from the program; a chosen row sends
// the item's index, or its value when it has one; the link prompt's entry
// is the field's value.
TEST_F(ControlLineValueTest, AChosenRowSendsItsItemOrValue) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.flags[80] = 0x1000;
    scene.children[80] = {0, 0, 0, 0};  // "Control_Count" 4
    scene.count2[80] = 1;
    scene.labelat = [](Natural, Natural d) {
      return d == 1 ? std::string() : "item" + std::to_string(d - 2);
    };
    scene.valueat[{80, 3}] = "http://example.org/a b";
    Control_LineEditInstance& edit = FocusedLineEdit(scene, 80);
    ASSERT_NE(edit.completer(), nullptr);
    EXPECT_TRUE(edit.HasCompleter());
    EXPECT_EQ(edit.completer()->maxVisibleItems(), 30);
    EXPECT_GE(edit.completer()->popup()->minimumWidth(), 200);
    EXPECT_THAT(CompleterRows(*edit.popup), ElementsAre("item1", "item2", "item3", "-", "item0"));
    auto choose = [&](int row) {
      edit.completer()->activated(edit.completer()->completionModel()->index(row, 0));
      QCoreApplication::processEvents();
      scene.Settle();
    };
    choose(4);
    choose(0);
    choose(1);
    choose(3);
    edit.UrlEntered("http://entered/");
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ActiveChanged (80,1)", "Control_ActiveChanged (80,2)",
                                           "Control_ChangeText ((80,2),\"http://example.org/a%20b\")",
                                           "Control_ChangeText ((80,2),http://entered/)"));
    EXPECT_EQ(edit.edit.pendingchanges, 0u);

    // Without a completer the prompt's link is not the field's.
    scene.flags[81] = 0;
    EXPECT_FALSE(FocusedLineEdit(scene, 81).HasCompleter());
  });
}

TEST_F(ControlLineTest, ThePlainLayoutSendsTheItemOfTheLastRow) {
  ModelProgram_Run([](ModelProgram& p) {
    LineScene scene(p);
    p.Start();
    scene.flags[82] = 0x1000;
    scene.children[82] = {0, 0, 0, 0};
    scene.count2[82] = 1;
    scene.labelat = [](Natural, Natural d) {
      return d == 1 ? std::string() : "item" + std::to_string(d - 2);
    };
    Control_LineEditInstance& edit = FocusedLineEdit(scene, 82);
    EXPECT_THAT(CompleterRows(*edit.popup), ElementsAre("item0", "-", "item1", "item2", "item3"));
    // The popup draws the separator row as the style's separator: a thin
    // line across the list, along the row's middle.
    edit.Complete();
    QAbstractItemView& view = *edit.completer()->popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = GuiApp_Grab(&view, QDir::current().filePath("popup.png"));
    const QRect separator = view.visualRect(edit.completer()->completionModel()->index(1, 0));
    // One line darker than the list's white, within a pixel of the row's
    // middle; the rest of the row stays white.
    const QRect row(view.viewport()->mapTo(&view, separator.topLeft()), separator.size());
    std::vector<int> lines;
    for (int y = row.top(); y <= row.bottom(); y++) {
      int drawn = 0;
      for (int x = row.left(); x <= row.right(); x++) drawn += qGray(shot.pixel(x, y)) < 240;
      if (drawn > 0) {
        EXPECT_GT(drawn, row.width() / 2) << y;
        lines.push_back(y);
      }
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(std::abs(lines[0] - row.center().y()), 1);
    view.hide();
    edit.completer()->activated(edit.completer()->completionModel()->index(4, 0));
    QCoreApplication::processEvents();
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ActiveChanged (82,4)"));
  });
}

}  // namespace
