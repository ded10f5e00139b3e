// The box control over a whole program: its children follow the program's
// list (kept, destroyed, created), its margins, alignment and size policy
// follow its flags and its children, Return reaches a default push button,
// and files dropped onto it reach the program as one text; its drop
// outline is checked in its picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "containerfix.h"
#include "render/control.h"
#include "render/control_box.h"
#include "render/control_layout.h"
#include "render/control_state.h"
#include "support/controlprog.h"
#include "support/guiapp.h"
#include "support/testdir.h"
#include "support/warnlog.h"
#include "support/xvfb.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ControlBoxTest : public ControlProgramTest {};

// Box n of the given flags listing children of the kind (unless typed).
void Box(ControlScene& scene, Natural n, unsigned flags, std::vector<Natural> children, Natural kind = 8) {
  scene.types[n] = 2;
  scene.flags[n] = flags;
  scene.children[n] = children;
  for (Natural child : children)
    if (!scene.types.count(child)) scene.types[child] = kind;
}

Control_BoxInstance& BoxOf(Control_Instance& made) { return dynamic_cast<Control_BoxInstance&>(made); }

// The children's record numbers, checked against the layout's order.
std::vector<Natural> Shown(Control_BoxInstance& box) {
  std::vector<Natural> numbers;
  for (unsigned i = 0; i < box.SubcontrolCount(); i++) {
    Control_Instance* child = box.SubcontrolAt(i);
    numbers.push_back(ControlScene::Number(child->GetRecno()));
    QLayoutItem* item = box.layout()->itemAt(int(i));
    EXPECT_TRUE(item && item->widget() == &child->Widget()) << i;
  }
  EXPECT_EQ(box.layout()->count(), int(box.SubcontrolCount()));
  return numbers;
}

// Marks every live child as old; a child made later has no mark.
void Mark(Control_BoxInstance& box) {
  for (unsigned i = 0; i < box.SubcontrolCount(); i++)
    TestControl_Of(box.SubcontrolAt(i))->actions.push_back("old");
}
std::vector<bool> Old(Control_BoxInstance& box) {
  std::vector<bool> old;
  for (unsigned i = 0; i < box.SubcontrolCount(); i++)
    old.push_back(!TestControl_Of(box.SubcontrolAt(i))->actions.empty());
  return old;
}

TEST_F(ControlBoxTest, ChildrenFollowTheList) {
  ContainerFix_Run([](KindScene& scene) {
    Box(scene, 1, 0x1, {11, 12, 13});
    for (Natural n = 14; n <= 220; n++) scene.types[n] = 8;
    auto& box = BoxOf(scene.Create(1));
    EXPECT_THAT(Shown(box), ElementsAre(11, 12, 13));
    struct Step {
      std::vector<Natural> list;
      std::vector<Natural> shown;
      std::vector<bool> old;
    };
    const Step steps[] = {
        {{11, 13}, {11, 13}, {true, true}},  // Y goes, nothing else
        {{11, 12, 13}, {11, 12, 13}, {true, false, true}},
        {{13, 11, 12}, {13, 11, 12}, {true, false, false}},  // Z stays, X and Y anew
        {{13, 0, 13, 14, 0}, {13, 14}, {true, false}},       // empty and repeated records skipped
        {{}, {}, {}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::PrintToString(step.list));
      Mark(box);
      ContainerFix_Relist(scene, 1, step.list);
      EXPECT_EQ(Shown(box), step.shown);
      EXPECT_EQ(Old(box), step.old);
    }
    EXPECT_EQ(ControlScene::Find(11), nullptr);
    // More than 150: the first 150.
    std::vector<Natural> many;
    for (Natural n = 20; n < 220; n++) many.push_back(n);
    ContainerFix_Relist(scene, 1, many);
    const std::vector<Natural> shown = Shown(box);
    ASSERT_EQ(shown.size(), 150u);
    EXPECT_EQ(shown.back(), 169u);
    EXPECT_EQ(ControlScene::Find(170), nullptr);
    EXPECT_EQ(box.SubcontrolAt(0)->ParentControl(), &box);
  });
}

// The layout is chosen once by the flags: equal cells before the flow,
// the flow sharing its free space with 0x1000, else a row or a column.
TEST_F(ControlBoxTest, TheLayoutByFlags) {
  ContainerFix_Run([](KindScene& scene) {
    enum { ROW, COLUMN, EQUAL, FLOW, SHARING };
    const std::pair<unsigned, int> cases[] = {{0x0, ROW},    {0x1, COLUMN},    {0x10, EQUAL},
                                              {0x11, EQUAL}, {0x110, EQUAL},   {0x100, FLOW},
                                              {0x101, FLOW}, {0x1100, SHARING}};
    Natural n = 100;
    for (auto [flags, kind] : cases) {
      SCOPED_TRACE(flags);
      n++;
      Box(scene, n, flags, {});
      QLayout* layout = scene.Create(n).Widget().layout();
      auto* box = dynamic_cast<Control_BoxLayout*>(layout);
      auto* flow = dynamic_cast<Control_FlowLayout*>(layout);
      switch (kind) {
        case ROW:
        case COLUMN:
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->direction(), kind == ROW ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
          break;
        case EQUAL:
          EXPECT_NE(dynamic_cast<Control_HlEqLayout*>(layout), nullptr);
          break;
        default:
          ASSERT_NE(flow, nullptr);
          EXPECT_EQ(flow->proportional_space, kind == SHARING);
          EXPECT_FALSE(flow->dont_split_at_spacer);
          break;
      }
    }
  });
}

// Margins by the flags and the box's place; the spacing by flags 0x6.
TEST_F(ControlBoxTest, Margins) {
  ContainerFix_Run([](KindScene& scene) {
    QWidget plain;
    const QMargins style = (new QHBoxLayout(&plain))->contentsMargins();
    ASSERT_NE(style, QMargins());
    struct Case {
      unsigned flags;
      bool toplevel;
      QMargins margins;
      int spacing;
    };
    const Case cases[] = {
        {0, false, {}, -1},
        {0x40, false, style, -1},
        {0, true, style, -1},
        {0x800, true, {}, -1},
        {0x840, true, style, -1},
        {0x2, false, {}, 0},
        {0x4, false, {}, 1},
        // The insets of Fusion's panel.
        {0x80, false, {1, 1, 1, 1}, -1},
        {0x400, true, {1, 1, 1, 1}, -1},
    };
    Natural n = 100;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.flags) + (c.toplevel ? " top level" : ""));
      Box(scene, ++n, c.flags, {});
      AutoUnlocker<String> frame;
      Control_Instance* made = c.toplevel ? Control::CreateControl(scene.Record(n), true, nullptr)
                                          : &scene.CreateUnder(n, nullptr);
      EXPECT_EQ(made->Widget().layout()->contentsMargins(), c.margins);
      if (c.spacing >= 0) EXPECT_EQ(made->Widget().layout()->spacing(), c.spacing);
      Control_Delete(made);
    }
  });
}

// The children's alignment across the box: a vertical box ignores 0x8
// when 0x200 is set; a child that stretches across is not aligned.
TEST_F(ControlBoxTest, Alignment) {
  ContainerFix_Run([](KindScene& scene) {
    const std::pair<unsigned, Qt::Alignment> cases[] = {
        {0x1, Qt::AlignLeft},       {0x9, Qt::AlignHCenter},    {0x209, Qt::AlignRight},
        {0x201, Qt::AlignRight},    {0x0, Qt::AlignTop},        {0x8, Qt::AlignVCenter},
        {0x200, Qt::AlignBottom},   {0x208, Qt::AlignBaseline}, {0x110, Qt::AlignTop},
        {0x218, Qt::AlignBaseline}, {0x308, Qt::AlignBaseline},
    };
    Natural n = 100;
    for (auto [flags, alignment] : cases) {
      SCOPED_TRACE(flags);
      n++;
      Box(scene, n, flags, {n + 1000});
      auto& box = BoxOf(scene.Create(n));
      EXPECT_EQ(box.layout()->itemAt(0)->alignment(), alignment);
    }
    // Stretching across: no alignment once the box is read again.
    auto& box = BoxOf(*ControlScene::Find(103));
    QWidget& child = box.SubcontrolAt(0)->Widget();
    QSizePolicy policy = child.sizePolicy();
    policy.setHorizontalStretch(1);
    child.setSizePolicy(policy);
    ContainerFix_Relist(scene, 103, {1103});
    EXPECT_EQ(box.layout()->itemAt(0)->alignment(), Qt::Alignment());
  });
}

// The box's size policy from its children's, and its minimum size.
TEST_F(ControlBoxTest, SizePolicy) {
  ContainerFix_Run([](KindScene& scene) {
    scene.xminsize[104] = 120;
    using P = QSizePolicy;
    struct Case {
      unsigned flags;
      P::Policy horizontal, vertical;
      int hstretch, vstretch;
    };
    // Without children.
    const Case empty[] = {
        {0x0, P::Fixed, P::Fixed, 0, 0},
        {0x1, P::Fixed, P::Fixed, 0, 0},
        {0x10, P::Expanding, P::Fixed, 1, 0},
        {0x100, P::Maximum, P::Minimum, 0, 0},
    };
    Natural n = 100;
    for (const Case& c : empty) {
      SCOPED_TRACE(c.flags);
      Box(scene, ++n, c.flags, {});
      const QSizePolicy policy = scene.Create(n).Widget().sizePolicy();
      EXPECT_EQ(policy.horizontalPolicy(), c.horizontal);
      EXPECT_EQ(policy.verticalPolicy(), c.vertical);
      EXPECT_EQ(policy.horizontalStretch(), c.hstretch);
      EXPECT_EQ(policy.verticalStretch(), c.vstretch);
    }
    // A label (preferred both ways) and a line edit (expanding, fixed
    // height) in a row: expanding along, preferred across; stretches sum
    // along (at most 255) and take the largest across.
    Box(scene, 110, 0x0, {111, 112});
    scene.types[112] = 23;
    auto& box = BoxOf(scene.Create(110));
    EXPECT_EQ(box.sizePolicy().horizontalPolicy(), P::Expanding);
    EXPECT_EQ(box.sizePolicy().verticalPolicy(), P::Preferred);
    const int stretches[][2] = {{200, 3}, {100, 7}};
    for (int i = 0; i < 2; i++) {
      QWidget& child = box.SubcontrolAt(unsigned(i))->Widget();
      QSizePolicy policy = child.sizePolicy();
      policy.setHorizontalStretch(stretches[i][0]);
      policy.setVerticalStretch(stretches[i][1]);
      child.setSizePolicy(policy);
    }
    ContainerFix_Relist(scene, 110, {111, 112});
    EXPECT_EQ(box.sizePolicy().horizontalStretch(), 255);
    EXPECT_EQ(box.sizePolicy().verticalStretch(), 7);
    // The minimum size from "Control_XMinSize" (box 104).
    EXPECT_EQ(ControlScene::Find(104)->Widget().minimumSize(), QSize(120, 0));
  });
}

// Records a key press that reaches it.
class KeyWatch : public QObject {
 public:
  std::vector<int> keys;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Shift) keys.push_back(key);
    return false;
  }
};

// Return or Enter: the first visible default push button inside the box,
// depth first, gets "Space" without a refocus; else the key goes on to the
// enclosing widget.
TEST_F(ControlBoxTest, ReturnClicksTheDefaultButton) {
  ContainerFix_Run([](KindScene& scene) {
    // Box 1: a label, a box (2) with a hidden default button 21 and a plain
    // one 22, then default buttons 12 and 13.
    Box(scene, 1, 0x1, {11, 2, 12, 13});
    Box(scene, 2, 0x0, {21, 22}, 18);
    scene.types[12] = scene.types[13] = 18;
    scene.isdefault = {21, 12, 13};
    auto& box = BoxOf(scene.Create(1));
    auto button = [](Natural n) -> QPushButton& {
      return dynamic_cast<QPushButton&>(ControlScene::Find(n)->Widget());
    };
    button(21).hide();
    KeyWatch watch;
    scene.WindowOf(box).installEventFilter(&watch);
    scene.calls.clear();
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier);
    // Handed over before the Escape below, which would cancel them.
    ASSERT_TRUE(scene.HandOver());
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (12,Space)", "Control_Consume (12,Space)"));
    EXPECT_THAT(watch.keys, IsEmpty());
    // With a modifier, another key, or no default button visible: on to
    // the window.
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_Escape);
    button(12).hide();
    scene.isdefault.erase(13);
    scene.Touch(13);
    scene.Settle();
    EXPECT_FALSE(button(13).isDefault());
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_THAT(watch.keys, ElementsAre(Qt::Key_Return, Qt::Key_Escape, Qt::Key_Return));
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (12,Space)", "Control_Consume (12,Space)"));
  });
}

// A box deleted while children wait for pending reads, and one whose
// children are boxes: the window's pending count comes back, nothing
// leaks or is touched after it goes.
TEST_F(ControlBoxTest, DeletedWithPendingChildren) {
  ContainerFix_Run([](KindScene& scene) {
    Box(scene, 1, 0x1, {2, 3});
    Box(scene, 2, 0x0, {21, 22});
    Box(scene, 3, 0x100, {31});
    scene.pending = {21, 31};
    Control_Instance& root = scene.Create(1);
    PendingWindow& window = scene.WindowOf(root);
    EXPECT_TRUE(root.Pending());
    EXPECT_EQ(root.PendingSubcontrols(), 2u);
    // One child box goes with its pending child: the root still waits.
    ContainerFix_Relist(scene, 1, {3});
    EXPECT_EQ(root.PendingSubcontrols(), 1u);
    const int events = window.events;
    Control_Delete(&root);
    EXPECT_EQ(window.events, events);
    EXPECT_EQ(ControlScene::Find(31), nullptr);
    EXPECT_TRUE(Control::Empty() || ControlScene::Find(1) == nullptr);
  });
}

// The box's address as the warnings print it.
std::string Address(Control_BoxInstance& box) {
  char text[32];
  snprintf(text, sizeof text, "%p", static_cast<void*>(static_cast<QWidget*>(&box)));
  return text;
}

// A drag of data entering the box, then its drop, the key it sent handed
// over: whether the enter was accepted.
bool DragAndDrop(KindScene& scene, Control_BoxInstance& box, QMimeData& data, Qt::DropAction action) {
  QDragEnterEvent enter(QPoint(5, 5), action, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&box, &enter);
  // Straight to the box: the application hands a drop only to a widget
  // that took the drag.
  QDropEvent drop(QPointF(5, 5), action, &data, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject&>(box).event(&drop);
  EXPECT_FALSE(box.Dragging());
  EXPECT_TRUE(scene.HandOver());
  return enter.isAccepted();
}

// A virtual file: its descriptor names it at byte 76.
void VirtualFile(QMimeData& data, const std::string& name, bool terminated = true) {
  std::string descriptor(76, '\x01');
  descriptor += name;
  if (terminated) descriptor += '\0';
  data.setData("application/x-qt-windows-mime;value=\"FileGroupDescriptor\"",
               QByteArray(descriptor.data(), qsizetype(descriptor.size())));
  data.setData("application/x-qt-windows-mime;value=\"FileContents\"",
               "contents of " + QByteArray(name.c_str()));
}

// Drops: local files become one text of the paths joined by NUL; other
// drops are refused with their warnings, byte for byte.
TEST_F(ControlBoxTest, DroppedFiles) {
  const std::string dir = Dir();
  ContainerFix_Run([dir](KindScene& scene) {
    Box(scene, 1, 0x1, {});
    auto& box = BoxOf(scene.Create(1));
    EXPECT_TRUE(box.acceptDrops());
    const std::string at = Address(box);
    const std::string a = dir + "/a b.txt", b = dir + "/b";

    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
    unlink("warnings.log");
    scene.calls.clear();
    EXPECT_TRUE(DragAndDrop(scene, box, files, Qt::CopyAction));
    ASSERT_EQ(scene.Calls().size(), 1u);
    // The text as the program's strings print: quoted, space and NUL
    // escaped.
    EXPECT_EQ(scene.Calls()[0], "Control_Consume (1,\"" + dir + "/a%20b.txt%00" + b + "\")");
    EXPECT_THAT(LoggedWarnings(), ElementsAre("dragEnterEvent " + at + " with types text/uri-list",
                                              "dropEvent " + at + " with local file " + a,
                                              "dropEvent " + at + " with local file " + b));

    struct Refused {
      std::function<void(QMimeData&)> fill;
      Qt::DropAction action;
      std::vector<std::string> warnings;
    };
    const Refused refused[] = {
        {[](QMimeData& d) { d.setUrls({QUrl("http://example.org/x y")}); },
         Qt::CopyAction,
         {"dragEnterEvent " + at + " with url that is not local file http://example.org/x%20y",
          "dropEvent " + at + " with url that is not loca file http://example.org/x y",
          "null dropEvent " + at + " with types text/uri-list", "urls size 1",
          "text/uri-list http://example.org/x%20y"}},
        {[&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(QString::fromStdString(a))}); },
         Qt::MoveAction,
         {"dragEnterEvent " + at + " with proposed action != Copy",
          "dropEvent " + at + " with proposed action != Copy"}},
        {[](QMimeData& d) { d.setText("plain"); },
         Qt::CopyAction,
         {"dragEnterEvent " + at + " with unsupported types text/plain",
          "null dropEvent " + at + " with types text/plain", "urls size 0", "text/uri-list "}},
    };
    for (const Refused& r : refused) {
      SCOPED_TRACE(r.warnings[0]);
      QMimeData data;
      r.fill(data);
      unlink("warnings.log");
      scene.calls.clear();
      EXPECT_FALSE(DragAndDrop(scene, box, data, r.action));
      EXPECT_THAT(scene.Calls(), IsEmpty());
      std::vector<std::string> logged = LoggedWarnings();
      // The uri list ends its lines in CR LF.
      for (std::string& line : logged)
        while (!line.empty() && line.back() == '\r') line.pop_back();
      while (!logged.empty() && logged.back().empty()) logged.pop_back();
      EXPECT_EQ(logged, r.warnings);
    }
    // More paths than a text holds: cut after the last whole one that fits.
    QList<QUrl> urls;
    for (char c : std::string("abcde"))
      urls.append(QUrl::fromLocalFile("/" + QString(10000 - 1, QLatin1Char(c))));
    QMimeData many;
    many.setUrls(urls);
    unlink("warnings.log");
    scene.calls.clear();
    EXPECT_TRUE(DragAndDrop(scene, box, many, Qt::CopyAction));
    ASSERT_EQ(scene.Calls().size(), 1u);
    // Three paths and two separators; quoted, the NULs escaped.
    EXPECT_EQ(scene.Calls()[0].size(), std::string("Control_Consume (1,\"\")").size() + 30000 + 2 * 3);
    EXPECT_THAT(scene.Calls()[0], testing::EndsWith("ccc\")"));
    EXPECT_THAT(LoggedWarnings(), testing::Contains("Key text of 50004 bytes for 1 cut to 30002 bytes"));
    // Disabled: drops are refused by the widget.
    scene.disabled.insert(1);
    ControlScene::Changed(*scene.enabled, 1);
    scene.Settle();
    EXPECT_FALSE(box.acceptDrops());
  });
}

// A virtual file is written into a new directory of its own, under the
// last component of the name its descriptor gives; names that are no
// component are refused, and nothing lands outside the new directories.
TEST_F(ControlBoxTest, DroppedVirtualFiles) {
  const std::string dir = Dir();
  ContainerFix_Run([dir](KindScene& scene) {
    const std::string temp = dir + "/temp";
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    setenv("TMPDIR", temp.c_str(), 1);
    Box(scene, 1, 0x1, {});
    auto& box = BoxOf(scene.Create(1));
    const std::string at = Address(box);
    struct Case {
      std::string name;
      bool terminated;
      const char* file;  // the file made, or null
    };
    const Case cases[] = {
        {"report.txt", true, "report.txt"},
        {"../x", true, "x"},
        {"/etc/y", true, "y"},
        {"a\\b\\c.doc", true, "c.doc"},
        {".", true, nullptr},
        {"..", true, nullptr},
        {"", true, nullptr},
        {"dir/", true, nullptr},
        {"long", false, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      QMimeData data;
      VirtualFile(data, c.name, c.terminated);
      unlink("warnings.log");
      scene.calls.clear();
      EXPECT_TRUE(DragAndDrop(scene, box, data, Qt::CopyAction));
      const std::vector<std::string> logged = LoggedWarnings();
      ASSERT_GE(logged.size(), 3u);
      EXPECT_EQ(logged[1], "dropEvent " + at + " - extracted filename " + c.name);
      if (!c.file) {
        EXPECT_THAT(scene.Calls(), IsEmpty());
        EXPECT_THAT(logged[2], testing::StartsWith(at + " cannot create temporary file " + temp + "/"));
        continue;
      }
      ASSERT_EQ(scene.Calls().size(), 1u);
      const std::string prefix = "Control_Consume (1," + temp + "/";
      const std::string call = scene.Calls()[0];
      ASSERT_EQ(call.compare(0, prefix.size(), prefix), 0) << call;
      const size_t open = std::string("Control_Consume (1,").size();
      const std::string path = call.substr(open, call.size() - open - 1);
      EXPECT_EQ(path.substr(path.rfind('/') + 1), c.file);
      // Directly inside a new directory of the temporary folder.
      EXPECT_EQ(path.substr(0, path.rfind('/')).rfind('/'), temp.size());
      EXPECT_EQ(ReadFileText(path), "contents of " + c.name);
      EXPECT_EQ(logged[2], "dropEvent " + at + " - created temporary file " + path);
    }
    // Nothing but the new directories in the temporary folder, nothing
    // beside it.
    for (const QFileInfo& entry :
         QDir(QString::fromStdString(temp)).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries))
      EXPECT_TRUE(entry.isDir()) << entry.filePath().toStdString();
    EXPECT_FALSE(FileExists(dir + "/x"));
    EXPECT_FALSE(FileExists(dir + "/y"));
  });
}

// The outline of an accepted drag: the box's rectangle drawn with a
// 2-pixel pen while the drag is over it (the half outside the box is cut:
// 1 pixel at the left and top, 2 at the right and bottom), gone when it
// leaves.
TEST_F(ControlBoxTest, DropOutline) {
  const std::string dir = Dir();
  ContainerFix_Run([dir](KindScene& scene) {
    Box(scene, 1, 0x1, {});
    auto& box = BoxOf(scene.Create(1));
    box.setFixedSize(120, 80);
    ASSERT_EQ(box.size(), QSize(120, 80));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir + "/a"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &enter);
    ASSERT_TRUE(box.Dragging());
    const QImage over = GuiApp_Grab(&box, QString::fromStdString(dir + "/over.png"));
    const QColor background = box.palette().window().color();
    const QColor pen = box.palette().windowText().color();
    SCOPED_TRACE(dir + "/over.png");
    for (QPoint edge :
         {QPoint(0, 40), QPoint(118, 40), QPoint(119, 40), QPoint(60, 0), QPoint(60, 78), QPoint(60, 79)})
      EXPECT_EQ(over.pixelColor(edge), pen) << edge.x() << "," << edge.y();
    for (QPoint inside : {QPoint(1, 40), QPoint(117, 40), QPoint(60, 1), QPoint(60, 77), QPoint(60, 40)})
      EXPECT_EQ(over.pixelColor(inside), background) << inside.x() << "," << inside.y();
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&box, &leave);
    const QImage left = GuiApp_Grab(&box, QString::fromStdString(dir + "/left.png"));
    for (QPoint edge : {QPoint(0, 40), QPoint(119, 40), QPoint(60, 0), QPoint(60, 79)})
      EXPECT_EQ(left.pixelColor(edge), background) << edge.x() << "," << edge.y();
  });
}

// The line-edit look: the first line edit inside takes the focus for the
// box, and the box paints a line edit's panel around its children.
TEST_F(ControlBoxTest, LineEditLook) {
  const std::string dir = Dir();
  ContainerFix_Run([dir](KindScene& scene) {
    Box(scene, 1, 0x80, {11, 2});
    Box(scene, 2, 0x0, {21});
    scene.types[21] = 23;
    Box(scene, 3, 0x0, {31});
    scene.types[31] = 23;
    auto& look = BoxOf(scene.Create(1));
    auto& plain = BoxOf(scene.Create(3));
    QWidget& edit = ControlScene::Find(21)->Widget();
    EXPECT_EQ(look.focusProxy(), &edit);
    EXPECT_EQ(plain.focusProxy(), nullptr);
    look.setFixedSize(160, 40);
    const QImage picture = GuiApp_Grab(&look, QString::fromStdString(dir + "/look.png"));
    SCOPED_TRACE(dir + "/look.png");
    // The panel's base colour under the (empty, transparent) label; its
    // frame at the edge.
    const QPoint free = ControlScene::Find(11)->Widget().geometry().center();
    EXPECT_EQ(picture.pixelColor(free), look.palette().base().color());
    EXPECT_NE(look.palette().base().color(), look.palette().window().color());
    EXPECT_NE(picture.pixelColor(0, look.height() / 2), look.palette().base().color());
  });
}

// One real drag through an X server: two local files dragged from another
// window onto the box, moved and dropped by the mouse (events from a
// timer while the drag runs).
TEST_F(ControlBoxTest, ARealDragUnderX) {
  ASSERT_FALSE(Xvfb_Start().empty()) << "Xvfb did not start";
  // The program's child makes its application object on the server.
  GuiApp_Environment("xcb");
  const std::string dir = Dir();
  ContainerFix_Run([dir](KindScene& scene) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Box(scene, 1, 0x1, {});
    auto& box = BoxOf(scene.Create(1, 200, 100));
    box.setFixedSize(200, 100);
    PendingWindow& window = scene.WindowOf(box);
    window.move(0, 0);
    QWidget source;
    source.setGeometry(300, 0, 100, 100);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    const std::string a = dir + "/a", b = dir + "/b";
    auto* data = new QMimeData;
    data->setUrls(
        {QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
    auto* drag = new QDrag(&source);
    drag->setMimeData(data);
    scene.calls.clear();
    // The mouse's path while the drag runs; Escape ends it if the drop
    // never comes.
    int step = 0;
    QTimer mouse;
    QObject::connect(&mouse, &QTimer::timeout, [&] {
      step++;
      if (step <= 3)
        QTest::mouseMove(&source, QPoint(50 - 20 * step, 50));
      else if (step <= 8)
        QTest::mouseMove(&box, QPoint(20 * step - 60, 50));
      else if (step == 9)
        QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(100, 50));
      else if (step == 200)
        QTest::keyClick(&source, Qt::Key_Escape);
    });
    mouse.start(50);
    QTest::mousePress(&source, Qt::LeftButton, {}, QPoint(50, 50));
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    mouse.stop();
    scene.Settle();
    EXPECT_EQ(done, Qt::CopyAction);
    EXPECT_FALSE(box.Dragging());
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (1,\"" + a + "%00" + b + "\")"));
  });
}

}  // namespace
