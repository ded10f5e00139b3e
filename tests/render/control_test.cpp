// Control instances over a whole program: set-up's executors, creation by
// kind code, the pending state of a control tree and its events, deletion
// of pending trees, style sheets and their "##" selector, the size policy
// under a splitter, the layout spacing, the focus chain, what's-this mode,
// the user-edit protocol and a commit.
#include "render/control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "render/control_q.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "render/key.h"
#include "render/screen.h"
#include "runtime/methhook.h"
#include "support/controlprog.h"
#include "support/guiapp.h"
#include "support/keyplay.h"
#include "support/program.h"
#include "support/warnlog.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ControlTest : public ControlProgramTest {};

// A box (2) whose children are labels (8).
void Tree(ControlScene& scene, Natural root, std::vector<Natural> leaves) {
  scene.types[root] = 2;
  scene.children[root] = leaves;
  for (Natural leaf : leaves) scene.types[leaf] = 8;
}

TEST_F(ControlTest, SetUpMakesOneExecutorPerMethodWithItsBit) {
  ModelProgram_Run([](ModelProgram& p) {
    EXPECT_FALSE(Control::InUpdate());
    p.Start();
    Control_State& s = Control_state;
    ASSERT_NE(s.foundry, nullptr);
    EXPECT_STREQ(s.foundry->Name(), "CONTROL");
    EXPECT_GE(s.pendingevent, int(QEvent::User));
    struct Bit {
      std::unique_ptr<MethodRunTime_Executor>& executor;
      uint32_t flags;
    };
    const Bit bits[] = {{s.consumeexecutor, 0x4},           {s.splittermovedexecutor, 0x400},
                        {s.activechangedexecutor, 0x800},   {s.dropselectionbeforeexecutor, 0x4000},
                        {s.movedatexecutor, 0x10000},       {s.xoffsetchangedexecutor, 0x20000},
                        {s.yoffsetchangedexecutor, 0x40000}, {s.toggleatexecutor, 0x80000},
                        {s.clearcurrentexecutor, 0x400000}, {s.makecurrentexecutor, 0x200000},
                        {s.selectexecutor, 0x800000},       {s.clearvalueexecutor, 0x1000000},
                        {s.changevalueexecutor, 0x2000000}, {s.changetextexecutor, 0x4000000}};
    for (const Bit& b : bits) {
      ASSERT_NE(b.executor, nullptr) << b.flags;
      EXPECT_EQ(b.executor->flags, b.flags);
    }
    // The optional methods the program leaves out have none.
    EXPECT_EQ(s.dropbeforeexecutor, nullptr);
    EXPECT_EQ(s.dragmovebeforeexecutor, nullptr);
    EXPECT_EQ(s.leavedragexecutor, nullptr);
    EXPECT_EQ(s.insertremoveexecutor, nullptr);
    EXPECT_EQ(s.font, nullptr);
    EXPECT_EQ(s.consumesescape, nullptr);
    // The loaded objects are gone; the hooks are the module's.
    EXPECT_TRUE(Control_consumemethod.Empty());
    EXPECT_TRUE(Control_holder.Empty());
    EXPECT_EQ(MethodRunTime_hooks.controlinupdate, &Control::InUpdate);
    EXPECT_FALSE(Control::InUpdate());
    EXPECT_TRUE(Control::Empty());
  });
}

// With both drop methods the first alone has an executor; the optional
// methods get the shared bit.
TEST_F(ControlTest, TheDropMethodDeclaredFirstStandsInForTheOther) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"),
                           ControlProgram_InProcess(
                               "bind \"Control_DropBefore\" (NULL_METHOD control_natural_natural)\n"
                               "bind \"Control_DragMoveBefore\" (NULL_METHOD control_natural_natural)\n"
                               "bind \"Control_LeaveDrag\" (NULL_METHOD control)\n"
                               "bind \"Control_InsertRemove\" (NULL_METHOD control_natural_natural)\n")));
  ModelProgram_Run([](ModelProgram& p) {
    p.Start();
    Control_State& s = Control_state;
    ASSERT_NE(s.dropbeforeexecutor, nullptr);
    EXPECT_EQ(s.dropbeforeexecutor->flags, 0x4000u);
    EXPECT_EQ(s.dropselectionbeforeexecutor, nullptr);
    for (auto* e : {&s.dragmovebeforeexecutor, &s.leavedragexecutor, &s.insertremoveexecutor}) {
      ASSERT_NE(*e, nullptr);
      EXPECT_EQ((*e)->flags, 0x40000000u);
    }
  });
}

// Codes outside the kinds, and 26, make the custom-drawn kind; a kind not
// built yet is a fatal report naming the code and the record.
TEST_F(ControlTest, CreationByKindCode) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    scene.types = {{1, 26}, {2, 0}, {3, 31}, {4, 14}};
    for (Natural n : {1, 2, 3}) {
      Control_Instance& made = scene.Create(n);
      EXPECT_EQ(TestControl_Of(&made)->code, 0u) << n;
      EXPECT_EQ(made.GetRecno()->GetNatural(), n);
    }
    // Without "Control_Type" value: code 0.
    EXPECT_EQ(TestControl_Of(&scene.Create(9))->code, 0u);
    EXPECT_EQ(TestControl_Of(&scene.Create(4))->code, 14u);
    EXPECT_STREQ(Control_KindOf(15).classname, "Control_ProgressBarInstance");
    EXPECT_EQ(Control_KindOf(1000).classname, Control_KindOf(0).classname);
    Control_Delete(nullptr);
  });
  ModelProgram_Die(
      [](ModelProgram& p) {
        ControlScene scene(p);
        p.Start();
        scene.types[7] = 25;
        scene.Create(7);
      },
      "Error #6ru50\n");
  EXPECT_THAT(LoggedWarnings(), testing::Contains("No run-time for Control_WebViewInstance (control kind 25) 7: "
                                                  "not installed in this process"));
}

// One event per flip of the root: the first leaf turning pending sends it,
// a second leaf none; the return is sent when the last pending leaf clears
// or goes.
TEST_F(ControlTest, ARootSendsOnePendingEventPerFlip) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    Tree(scene, 1, {2, 3, 4});
    Control_Instance& root = scene.Create(1);
    PendingWindow& window = scene.WindowOf(root);
    EXPECT_EQ(window.events, 0);
    EXPECT_FALSE(root.Pending());
    auto relabel = [&](Natural n) {
      ControlScene::Changed(*scene.label, n);
      scene.Settle();
    };
    scene.pending = {2};
    relabel(2);
    EXPECT_EQ(window.events, 1);
    EXPECT_TRUE(root.Pending());
    EXPECT_EQ(root.PendingSubcontrols(), 1u);
    scene.pending = {2, 3};
    relabel(3);
    EXPECT_EQ(window.events, 1);
    EXPECT_EQ(root.PendingSubcontrols(), 2u);
    scene.pending = {3};
    relabel(2);
    EXPECT_EQ(window.events, 1);
    // The last pending leaf leaves the tree.
    scene.children[1] = {2, 4};
    ControlScene::Changed(*scene.count, 1);
    scene.Settle();
    EXPECT_EQ(ControlScene::Find(3), nullptr);
    EXPECT_EQ(window.events, 2);
    EXPECT_FALSE(root.Pending());
    // The root's own pending read flips it as well.
    scene.pending = {1};
    relabel(1);
    EXPECT_EQ(window.events, 3);
    EXPECT_EQ(root.PendingSubcontrols(), 0u);
  });
}

// A container deleted with pending children: its children outlive its
// instance part while Qt deletes them, and must not reach back to it.
TEST_F(ControlTest, APendingTreeIsDeletedWholeOrInPart) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    Tree(scene, 1, {2, 3});
    Tree(scene, 2, {4, 5});
    scene.types[3] = 8;
    scene.pending = {4, 5, 3};
    Control_Instance& root = scene.Create(1);
    PendingWindow& window = scene.WindowOf(root);
    EXPECT_EQ(window.events, 1);
    EXPECT_EQ(root.PendingSubcontrols(), 2u);
    // Deleting the inner box alone: its parent loses one pending child.
    Control_Instance* inner = ControlScene::Find(2);
    TestControl_Of(&root)->children[0] = nullptr;
    Control_Delete(inner);
    EXPECT_EQ(root.PendingSubcontrols(), 1u);
    EXPECT_EQ(ControlScene::Find(4), nullptr);
    EXPECT_EQ(window.events, 1);
    // The last one: the root is not pending any more.
    Control_Instance* leaf = ControlScene::Find(3);
    TestControl_Of(&root)->children[1] = nullptr;
    Control_Delete(leaf);
    EXPECT_EQ(window.events, 2);
    // A whole pending tree with its window.
    Tree(scene, 10, {11});
    Tree(scene, 11, {12, 13});
    scene.pending.insert({12, 13});
    scene.Create(10);
    scene.windows.clear();
    EXPECT_EQ(ControlScene::Find(10), nullptr);
    EXPECT_EQ(ControlScene::Find(13), nullptr);
    EXPECT_TRUE(Control_state.foundry->All().empty());
  });
}

// An empty style is never applied to a control that had none; "##"
// selects each instance alone, under a name set once.
TEST_F(ControlTest, StyleSheetsAndTheirOwnSelector) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    Tree(scene, 1, {2, 3, 4});
    scene.styles = {{2, "##{ color: red }"}, {3, "##{ color: red }"}};
    Control_Instance& root = scene.Create(1);
    QWidget& a = ControlScene::Find(2)->Widget();
    QWidget& b = ControlScene::Find(3)->Widget();
    QWidget& plain = ControlScene::Find(4)->Widget();
    EXPECT_FALSE(a.objectName().isEmpty());
    EXPECT_NE(a.objectName(), b.objectName());
    EXPECT_EQ(a.styleSheet(), "#" + a.objectName() + "{ color: red }");
    EXPECT_EQ(b.styleSheet(), "#" + b.objectName() + "{ color: red }");
    EXPECT_TRUE(plain.styleSheet().isEmpty());
    EXPECT_TRUE(root.Widget().styleSheet().isEmpty());
    const QString name = a.objectName();
    a.setObjectName("renamed");
    scene.styles[2] = "QLabel##{ color: blue }";
    ControlScene::Changed(*scene.style, 2);
    scene.Settle();
    EXPECT_EQ(a.objectName(), "renamed");  // set once
    EXPECT_EQ(a.styleSheet(), "QLabel#" + name + "{ color: blue }");
    // Taken back: the empty sheet now.
    scene.styles.erase(2);
    ControlScene::Changed(*scene.style, 2);
    scene.Settle();
    EXPECT_TRUE(a.styleSheet().isEmpty());
  });
}

// Two labels styled "##{ background: ... }" in one window: each shows its
// own colour.
TEST_F(ControlTest, EachControlShowsItsOwnStyle) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    Tree(scene, 1, {2, 3});
    scene.styles = {{2, "##{ background: red }"}, {3, "##{ background: lime }"}};
    Control_Instance& root = scene.Create(1, 160, 120);
    scene.Settle();
    PendingWindow& window = scene.WindowOf(root);
    const QImage picture = GuiApp_Grab(&window, "twostyles.png");
    EXPECT_EQ(picture.size(), QSize(160, 120));
    for (auto [n, colour] : {std::pair<Natural, QColor>{2, QColor(255, 0, 0)}, {3, QColor(0, 255, 0)}}) {
      QWidget& w = ControlScene::Find(n)->Widget();
      const QPoint centre = w.mapTo(&window, w.rect().center());
      EXPECT_EQ(picture.pixelColor(centre), colour) << n;
    }
  });
}

// A splitter keeps the stretch it gave a pane; the request is kept aside.
TEST_F(ControlTest, TheSizePolicyUnderASplitter) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    scene.types = {{1, 1}, {2, 8}, {3, 2}};
    scene.children[1] = {2};
    Control_Instance& splitter = scene.Create(1);
    static_cast<QSplitter&>(splitter.Widget()).setStretchFactor(0, 5);
    Control_Instance& pane = *ControlScene::Find(2);
    QSizePolicy wanted(QSizePolicy::Expanding, QSizePolicy::Fixed);
    wanted.setHorizontalStretch(3);
    wanted.setVerticalStretch(1);
    pane.SetSizePolicy(wanted);
    EXPECT_EQ(pane.Widget().sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(pane.Widget().sizePolicy().horizontalStretch(), 5);
    EXPECT_EQ(pane.HiddenStretch(), std::make_pair(3, 1));
    // Elsewhere the stretch is the widget's own.
    Control_Instance& alone = scene.Create(3);
    alone.SetSizePolicy(wanted);
    EXPECT_EQ(alone.Widget().sizePolicy(), wanted);
  });
}

TEST_F(ControlTest, LayoutSpacingByFlags) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    QVBoxLayout reference;
    const int style = reference.spacing();
    struct Case {
      Natural flags;
      int spacing;
    };
    for (Case c : {Case{2, 0}, Case{4, 1}, Case{6, style}, Case{0, style}, Case{0x2A, 0}}) {
      scene.types[c.flags + 100] = 8;
      scene.flags[c.flags + 100] = c.flags;
      Control_Instance& made = scene.Create(c.flags + 100);
      QVBoxLayout layout;
      layout.setSpacing(17);
      made.SetSpacing(layout);
      EXPECT_EQ(layout.spacing(), c.spacing) << c.flags;
    }
  });
}

// The next widget after w in the focus chain that Tab stops at (Qt's chain
// holds every widget of the window).
QWidget* NextTabStop(QWidget& w) {
  for (QWidget* next = w.nextInFocusChain(); next && next != &w; next = next->nextInFocusChain())
    if (next->focusPolicy() & Qt::TabFocus) return next;
  return nullptr;
}

// The focus chain: children before their parents, the tab order in index
// order across containers, and a late child chained after what precedes it.
TEST_F(ControlTest, TheFocusChainFollowsTheTree) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    Tree(scene, 1, {2, 3, 4});
    Tree(scene, 2, {5});
    scene.types[4] = 23;
    scene.types[5] = 23;
    Control_Instance& root = scene.Create(1);
    Control_Instance& five = *ControlScene::Find(5);
    Control_Instance& four = *ControlScene::Find(4);
    EXPECT_EQ(root.FirstFocusableControl(), &five);
    EXPECT_EQ(root.LastFocusableControl(nullptr), &four);
    EXPECT_EQ(root.LastFocusableControl(&four), &five);
    EXPECT_EQ(NextTabStop(five.Widget()), &four.Widget());
    // Before the first child: the parent itself, only when it takes tab focus.
    Control_Instance& two = *ControlScene::Find(2);
    EXPECT_EQ(root.LastFocusableControl(&two), nullptr);
    root.Widget().setFocusPolicy(Qt::TabFocus);
    EXPECT_EQ(root.LastFocusableControl(&two), &root);
    root.Widget().setFocusPolicy(Qt::NoFocus);
    // A child that joins the first box late comes after what precedes it.
    scene.types[6] = 23;
    scene.children[2] = {5, 6};
    ControlScene::Changed(*scene.count, 2);
    scene.Settle();
    Control_Instance& six = *ControlScene::Find(6);
    EXPECT_EQ(NextTabStop(five.Widget()), &six.Widget());
    // The first focusable control takes the initial focus.
    scene.WindowOf(root).activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.WindowOf(root)));
    Control::InitFocus(&root);
    EXPECT_TRUE(five.Widget().hasFocus());
  });
}

// A focusable control that joins a tree with nothing focusable before it
// and no focusable ancestor chains the whole tree again, from the root.
TEST_F(ControlTest, ALateFirstControlChainsTheWholeTree) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    Tree(scene, 1, {2, 3});
    Tree(scene, 2, {});
    Tree(scene, 3, {4});
    scene.types[4] = 23;
    scene.types[5] = 23;
    Control_Instance& root = scene.Create(1);
    Control_Instance& four = *ControlScene::Find(4);
    scene.children[2] = {5};
    ControlScene::Changed(*scene.count, 2);
    scene.Settle();
    Control_Instance& five = *ControlScene::Find(5);
    EXPECT_EQ(root.FirstFocusableControl(), &five);
    EXPECT_EQ(NextTabStop(five.Widget()), &four.Widget());
  });
}

TEST_F(ControlTest, ASecondParentIsFatal) {
  ModelProgram_Die(
      [](ModelProgram& p) {
        ControlScene scene(p);
        p.Start();
        Tree(scene, 1, {2});
        Control_Instance& root = scene.Create(1);
        ControlScene::Find(2)->SetParentControl(&root, true);
      },
      "Error #7co1610\n");
  ModelProgram_Die(
      [](ModelProgram& p) {
        ControlScene scene(p);
        p.Start();
        Tree(scene, 1, {2});
        scene.types[3] = 8;
        Control_Instance& root = scene.Create(1);
        root.LastFocusableControl(&scene.Create(3));
      },
      "Error #7co1640\n");
}

// Entering what's-this mode reads every control again, once, and the help
// texts are set.
TEST_F(ControlTest, WhatsThisModeReadsEveryControlOnce) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    Tree(scene, 1, {2, 3});
    scene.helps = {{2, "two"}, {3, "three"}};
    scene.Create(1);
    scene.Create(7);
    scene.Settle();
    std::map<Natural, int> before;
    for (Natural n : {1, 2, 3, 7}) before[n] = TestControl_Of(ControlScene::Find(n))->counts.hidden;
    Screen::EnterWhatsThis();
    scene.Settle();
    for (Natural n : {1, 2, 3, 7}) EXPECT_EQ(TestControl_Of(ControlScene::Find(n))->counts.hidden, before[n] + 1) << n;
    EXPECT_EQ(ControlScene::Find(3)->Widget().whatsThis(), "three");
    QWhatsThis::leaveWhatsThisMode();
  });
}

// A line edit that follows the user-edit protocol: a typed text goes to the
// program as a text key; the program's label shows only once no edit waits.
class EditLine : public QLineEdit, public Control_Instance {
 public:
  explicit EditLine(const Recno_Ref& record) : Control_Instance(record) {
    QObject::connect(this, &QLineEdit::textEdited, [this](const QString& text) {
      edit.Send(*this, Key(0, text.toStdString()));
    });
  }
  ~EditLine() override { BeforeDestruction(); }
  void showEvent(QShowEvent* event) override {
    QLineEdit::showEvent(event);
    AboutToShow();
  }
  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  void HiddenUpdate() override { hidden++; }
  void VisibleUpdate() override {
    String label = Eval(Control_state.label).GetStringOrEmpty();
    if (!edit.Settled()) return;
    Control_UserEdit::Writing writing(edit);
    setText(QString::fromUtf8(label.Str() ? label.Str() : "", int(label.Length())));
  }
  bool Consume(const Key& key, bool wontretry) override {
    bool consumed = Control_state.foundry->LineEditBlindConsume(GetRecno(), key);
    return key.Equal(Key::TEXT) ? edit.Answer(*this, consumed, wontretry) : consumed;
  }

  Control_UserEdit edit;
  int hidden = 0;
};

TEST_F(ControlTest, TheUserEditProtocol) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    scene.types[1] = 23;
    scene.labels[1] = "program";
    Control_SetKind(23, [](const Recno_Ref& r, bool, QWidget*, bool) -> Control_Instance* {
      return new EditLine(r);
    });
    Control_Instance& made = scene.Create(1);
    auto& line = static_cast<EditLine&>(made);
    EXPECT_EQ(line.text(), "program");
    // Writing the program's value is no edit.
    EXPECT_THAT(scene.Calls(), IsEmpty());
    // A typed character: sent, answered, and the record read again.
    const int hidden = line.hidden;
    KeyPlay_Play(line, {KeyPlay_Key("x")});
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ChangeText ((1,1),programx)"));
    EXPECT_EQ(line.edit.pendingchanges, 0u);
    scene.Settle();
    EXPECT_EQ(line.hidden, hidden + 1);
    EXPECT_EQ(line.text(), "program");
    // Refused: the edit waits, and the widget keeps what the user typed.
    scene.calls.clear();
    scene.methods["Control_ChangeText"]->refuse = true;
    KeyPlay_Play(line, {KeyPlay_Key("y")});
    EXPECT_EQ(line.edit.pendingchanges, 1u);
    EXPECT_EQ(Gui::FailedEvents(), 1u);
    ControlScene::Changed(*scene.label, 1);
    scene.Settle(3);
    EXPECT_EQ(line.text(), "programy");
    // Taken on a retry: answered, and the program's text shows again.
    scene.methods["Control_ChangeText"]->refuse = false;
    scene.Settle();
    EXPECT_EQ(line.edit.pendingchanges, 0u);
    EXPECT_EQ(Gui::FailedEvents(), 0u);
    EXPECT_EQ(line.text(), "program");
    EXPECT_EQ(scene.Calls().back(), "Control_ChangeText ((1,1),programy)");
  });
}

// A commit drops the segments the built-ins read and the focus property;
// every control is read again.
TEST_F(ControlTest, ACommitForgetsTheSegments) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    p.Start();
    scene.types[1] = 23;
    Control_Instance& made = scene.Create(1);
    // No record is held across the commit.
    Control::HasFocus(scene.Record(1));
    Control::Width(scene.Record(2));
    const QVariant property = made.Widget().property("vvm_control_focus_primary");
    EXPECT_NE(property.toUInt(), 0u);
    EXPECT_EQ(made.Segment(Control_Segment::FOCUS), property.toUInt());
    EXPECT_NE(Control_Instance::CommonSegment(Control_Segment::SIZE), 0u);
    const int hidden = TestControl_Of(&made)->counts.hidden;
    p.Commit();
    EXPECT_FALSE(made.Widget().property("vvm_control_focus_primary").isValid());
    EXPECT_EQ(made.Segment(Control_Segment::FOCUS), 0u);
    EXPECT_EQ(Control_Instance::CommonSegment(Control_Segment::SIZE), 0u);
    scene.Settle();
    EXPECT_EQ(TestControl_Of(&made)->counts.hidden, hidden + 1);
    // Read again: a segment of its own again.
    Control::HasFocus(scene.Record(1));
    EXPECT_NE(made.Widget().property("vvm_control_focus_primary").toUInt(), 0u);
  });
}

}  // namespace

namespace {

// Context menus: one per index, kept while the program names the same menu
// record, made again for another, none without one; a commit drops those
// not on screen.
TEST_F(ControlTest, ContextMenusByIndex) {
  ModelProgram_Run([](ModelProgram& p) {
    ControlScene scene(p);
    std::map<Natural, Natural> menus = {{1, 50}, {2, 60}};  // index → menu record
    ReservedColumn& column = p.Fake(Control_menucolumn);
    column.value = [&column, &menus](const Recno_Ref& r) {
      auto at = menus.find(r->GetTail()->GetNatural());
      return at == menus.end() ? Recno_Ref() : column.values->CreateNatural(at->second);
    };
    p.Start();
    scene.types[1] = 8;
    Control_Instance& made = scene.Create(1);
    QPointer<QMenu> one = made.GetContextMenu(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->parentWidget(), &made.Widget());
    EXPECT_EQ(made.GetContextMenu(1), one.data());
    QPointer<QMenu> two = made.GetContextMenu(2);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(two.data(), one.data());
    EXPECT_EQ(made.GetContextMenu(3), nullptr);
    // Another menu record at index 2: a menu of its own, the old one gone.
    menus[2] = 61;
    QPointer<QMenu> other = made.GetContextMenu(2);
    EXPECT_TRUE(two.isNull());
    ASSERT_NE(other, nullptr);
    // No record any more: no menu, the one made earlier stays.
    menus.erase(1);
    EXPECT_EQ(made.GetContextMenu(1), nullptr);
    EXPECT_FALSE(one.isNull());
    // A commit drops the menus that are not open.
    other->popup(QPoint(0, 0));
    ASSERT_TRUE(other->isVisible());
    p.Commit();
    EXPECT_TRUE(one.isNull());
    EXPECT_FALSE(other.isNull());
    other->hide();
    EXPECT_EQ(made.GetContextMenu(2), other.data());
  });
}

}  // namespace
