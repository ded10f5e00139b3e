// Test support for the controls over a whole program (the item model's
// fixture, support/modelprog.h, with the control records as naturals):
//   - ControlScene swaps the reserved control names for stand-ins before the
//     run starts: each record's kind code, flags, children, style, label,
//     tool tip, help, enabled state and pending reads come from plain maps,
//     and every reserved method records its calls in one log;
//   - test kinds: a control of a chosen code over a plain Qt widget, that
//     turns key presses (by their key names, support/keyplay.h), clicks,
//     focus changes and shows into the key protocol, reads the common
//     columns, and shows "Control_ContentAt" children in a layout;
//   - PendingWindow, a top-level widget that counts the pending events its
//     control tree sends;
//   - for the real vyl: the control program with naturals as records,
//     records as their own kind codes, and reserved methods that write
//     what they get to a file.
#pragma once

#include <QBoxLayout>
#include <QFrame>
#include <QSplitter>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "render/control_q.h"
#include "support/modelprog.h"

class QKeyEvent;
class QMouseEvent;

// ---------------------------------------------------------------- test kinds

// What a test control did, per instance.
struct TestControl_Counts {
  int hidden = 0;   // HiddenUpdate
  int visible = 0;  // VisibleUpdate
};

// The shared part of the test kinds.
class TestControlBase : public Control_Instance {
 public:
  TestControlBase(const Recno_Ref& record, Natural code);

  Natural code;
  TestControl_Counts counts;
  std::vector<Control_Instance*> children;  // by position
  // The built-ins' actions it was asked for: "Edit 0", "GoTo 5 3".
  std::vector<std::string> actions;

  unsigned SubcontrolCount() override { return unsigned(children.size()); }
  Control_Instance* SubcontrolAt(unsigned index) override {
    return index < children.size() ? children[index] : nullptr;
  }
  // The common columns; then the children by record equality, new ones
  // made and parented, vanished ones deleted.
  void HiddenUpdate() override;
  // "Control_Label", shown when the widget shows text.
  void VisibleUpdate() override;
  void ShowToolTip(unsigned x, unsigned y, const QString& text) override;
  void SelectAll() override;
  void ClearFormat() override;
  void PasteAsPlainText() override;
  void Edit(int column) override;
  void SetCurrentIndent(int indent) override;
  void SetCurrentFont(const String& value) override;
  void SetCurrentForeground(const String& value) override;
  void SetCurrentBackground(const String& value) override;
  void SetCurrentAlignment(const String& value) override;
  void SetCurrentAnchorHref(const String& value) override;
  void SetCurrentListStyle(const String& value) override;
  void InsertImage(const String& image) override;
  void Find(const QString& text, unsigned flags) override;
  void GoTo(const Recno_Ref& row, Natural column) override;

 protected:
  // Places a new child's widget at its position.
  virtual void AddChild(QWidget& child, int index) = 0;
  // Widget events into keys.
  void KeyPressed(const QKeyEvent& event);
  void Clicked(const QMouseEvent& event);
};

// A test kind over widget class W.
template <class W>
class TestControl : public W, public TestControlBase {
 public:
  // Boxes and labels take no focus, the others tab and click focus.
  TestControl(const Recno_Ref& record, Natural code, QWidget* parent)
      : W(parent), TestControlBase(record, code) {
    W::setFocusPolicy(code == 2 || code == 8 ? Qt::NoFocus : Qt::StrongFocus);
  }
  ~TestControl() override { BeforeDestruction(); }
  QWidget& Widget() override { return *this; }

 protected:
  void AddChild(QWidget& child, int index) override {
    if constexpr (std::is_base_of_v<QSplitter, W>) {
      W::insertWidget(index, &child);
    } else {
      auto* box = qobject_cast<QBoxLayout*>(W::layout());
      if (!box) {
        box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
      }
      box->insertWidget(index, &child);
    }
  }
  void keyPressEvent(QKeyEvent* event) override { KeyPressed(*event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Clicked(*event); }
  void focusInEvent(QFocusEvent* event) override {
    W::focusInEvent(event);
    ProcessFocusEvent(true);
  }
  void focusOutEvent(QFocusEvent* event) override {
    W::focusOutEvent(event);
    ProcessFocusEvent(false);
  }
  void showEvent(QShowEvent* event) override {
    W::showEvent(event);
    AboutToShow();
  }
};

// Installs the test kinds for codes 1 (a QSplitter), 2 (a QFrame with a
// vertical layout), 8 (a QLabel), 9 (a QTreeView), 14 (a QCheckBox), 23 (a
// QLineEdit), 27 (a QTabBar) and 0 (the custom kind: a QWidget); the
// others stay unbuilt. The kinds of a code without its own test kind stay
// as they were.
void TestControl_Install();
// The test kind of an instance (null for another).
TestControlBase* TestControl_Of(Control_Instance* instance);

// ---------------------------------------------------------------- pending window

// A top-level window that counts the pending events it receives.
class PendingWindow : public QWidget {
 public:
  PendingWindow();
  int events = 0;
  QBoxLayout& Layout() { return *layout; }

 protected:
  void customEvent(QEvent* event) override;

 private:
  QBoxLayout* layout;
};

// ---------------------------------------------------------------- the scene

class ControlScene {
 public:
  // Swaps the reserved control columns and methods for stand-ins and
  // installs the test kinds; before the program starts.
  explicit ControlScene(ModelProgram& program);
  // Deletes the windows and controls it made.
  ~ControlScene();

  // Main-loop steps until nothing is left, the first one taken as the idle
  // timer would take it (keys queued for later wait on it).
  void Settle(int n = 50);
  // The program's HandOver (support/modelprog.h): steps until no key waits.
  bool HandOver();

  // Record n of "Control".
  Recno_Ref Record(Natural n);
  static Natural Number(const Recno_Ref& record);

  // Per record number.
  std::map<Natural, Natural> types;                  // "Control_Type" (none when absent)
  std::map<Natural, Natural> flags;                  // "Control_Flags"
  std::map<Natural, std::vector<Natural>> children;  // "Control_Count", "Control_ContentAt"
  std::map<Natural, std::string> styles, labels, tooltips, helps;
  std::set<Natural> disabled;  // "Control_Enabled" false (default true)
  std::set<Natural> pending;   // "Control_Label" reads come back pending

  // The stand-ins.
  ReservedColumn *type, *flag, *count, *contentat, *style, *label, *tooltip, *help, *enabled;
  std::map<std::string, ReservedMethod*> methods;  // by reserved name
  // Every method call in order: "Control_Consume (1,Space)".
  std::vector<std::string> calls;
  // The calls but focus keys.
  std::vector<std::string> Calls() const;

  // The control of record n (made with its children) in a new pending
  // window of w x h, or under parent when given.
  Control_Instance& Create(Natural n, int w = 200, int h = 100);
  Control_Instance& CreateUnder(Natural n, QWidget* parent);
  PendingWindow& WindowOf(Control_Instance& control);
  // The live instance of record n, or null.
  static Control_Instance* Find(Natural n);
  // Marks what a record's column read changed (the foundry re-reads it).
  static void Changed(ReservedColumn& column, Natural n);

  std::vector<std::unique_ptr<PendingWindow>> windows;

 private:
  ModelProgram& program;
};

// The model program (support/modelprog.h) with the controls' records as
// naturals; nodes (optional names) go before "main".
std::string ControlProgram_InProcess(const std::string& nodes = "");

// A fresh directory with that program as its "DEFAULT.tier" and the
// command line "-current 100" (graphical).
class ControlProgramTest : public ModelProgramTest {
 protected:
  void SetUp() override;
};

// ---------------------------------------------------------------- the real vyl

// The launcher (support/program.h) with the controls' records as naturals
// and each record its own kind code ("Control_Type" of record n is n, but
// none for 99); nodes go before "main".
std::string ControlProgram_Source(const std::string& nodes, const std::string& main);
// Binds every reserved control method to one that appends a line to file:
// the method's name without "Control_", a space and its argument, pairs
// as "(head,tail)", naturals in decimal, strings as they are. The optional
// methods named (without "Control_") are declared too.
void ControlProgram_Record(std::string& text, const std::string& file,
                           const std::vector<std::string>& optional = {});
