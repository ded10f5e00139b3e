// The page controls, which show one of several pages: the tab widget (kind 4)
// and the variant (kind 7, pages without tabs, the program choosing the one
// shown) share a stack of page items, one per record listed, reconciled as the
// box reconciles its children; and the tab bar (kind 27), tabs without pages,
// whose users select, move and close tabs. The user's actions reach the program
// through the key protocol; a choice the user made holds until the program has
// taken it.
#pragma once

#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <vector>

#include "render/control_q.h"

// One page: the content's widget, sized to the item.
class Control_StackedItem : public QWidget {
 public:
  Control_StackedItem() = default;
  // Deletes the content (unless the application closes prematurely).
  ~Control_StackedItem() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

  Control_Instance* content = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The content's widget takes the item's size, its minimum hint in a
  // direction where its policy is fixed.
  void Fit();
};

class Control_StackedInstance : public Control_Instance {
 public:
  using Control_Instance::Control_Instance;

  // Page controls keep the style's margins; no page yet; the widget's side
  // of removing, inserting and showing a page.
  virtual bool Margins() = 0;
  virtual bool IsEmpty() = 0;
  virtual void Remove(int index) = 0;
  virtual void Insert(int index, QWidget* item) = 0;
  virtual void Show(int index) = 0;

  unsigned SubcontrolCount() override { return unsigned(controls.size()); }
  Control_Instance* SubcontrolAt(unsigned index) override { return controls[index]->content; }
  void HiddenUpdate() override;
  // "Control_Active": the page shown (1-based; 0 changes nothing).
  void VisibleUpdate() override;

 protected:
  std::vector<Control_StackedItem*> controls;

 private:
  class Merge;
};

// The meta-object glue of the tab widget and the tab bar.
class Control_TabWidget : public QTabWidget {
  Q_OBJECT
 public:
  explicit Control_TabWidget(QWidget* parent) : QTabWidget(parent) {}
 public Q_SLOTS:
  virtual void CurrentChanged(int index) = 0;
};

class Control_TabBar : public QTabBar {
  Q_OBJECT
 public:
  explicit Control_TabBar(QWidget* parent) : QTabBar(parent) {}
 public Q_SLOTS:
  virtual void CurrentChanged(int index) = 0;
  virtual void TabCloseRequested(int index) = 0;
  virtual void TabMoved(int from, int to) = 0;
};

class Control_TabInstance : public Control_TabWidget, public Control_StackedInstance {
 public:
  Control_TabInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_TabInstance() override;

  bool Margins() override { return true; }
  bool IsEmpty() override { return count() == 0; }
  void Remove(int index) override { removeTab(index); }
  void Insert(int index, QWidget* item) override { insertTab(index, item, QString()); }
  // Nothing while a user's choice waits for the program.
  void Show(int index) override;
  bool FixCaptions() override { return true; }
  QWidget& Widget() override { return *this; }
  // The pages, then the tab labels by position.
  void HiddenUpdate() override;
  // The page shown and the tabs' help.
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;
  void CurrentChanged(int index) override;
  // Swallows the wheel over its tab bar.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Selections sent and not yet taken.
  Control_UserEdit edit;

 protected:
  void showEvent(QShowEvent* event) override;
};

class Control_VariantInstance : public QStackedWidget, public Control_StackedInstance {
 public:
  Control_VariantInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_VariantInstance() override;

  bool Margins() override { return false; }
  bool IsEmpty() override { return count() == 0; }
  void Remove(int index) override { removeWidget(widget(index)); }
  void Insert(int index, QWidget* item) override { insertWidget(index, item); }
  void Show(int index) override { setCurrentIndex(index); }
  QWidget& Widget() override { return *this; }

 protected:
  void showEvent(QShowEvent* event) override;
};

class Control_TabBarInstance : public Control_TabBar, public Control_Instance {
 public:
  Control_TabBarInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_TabBarInstance() override;

  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  // Both skipped while a move waits for the program.
  void HiddenUpdate() override;
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;
  void CurrentChanged(int index) override;
  void TabCloseRequested(int index) override;
  void TabMoved(int from, int to) override;

  // Moves sent and not yet taken.
  Control_UserEdit edit;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

// The kinds' constructions in the creation table.
Control_Instance* Control_MakeTab(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
Control_Instance* Control_MakeVariant(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
Control_Instance* Control_MakeTabBar(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
