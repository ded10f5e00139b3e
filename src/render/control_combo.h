// The combo box control (kind 13): a drop-down list of the program's items,
// split in two groups by a separator row when the program asks, with optional
// icons and colour swatches; the closed box paints itself so that it can show a
// value text of the program's in colours of its own. Also the item delegate of
// the controls' drop-down lists, which draws separator rows and shows an item
// too wide for its list as a tool tip.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QString>
#include <cstdint>

#include "render/control_common.h"
#include "render/control_delegate.h"
#include "render/control_q.h"

// The drop-down list's delegate. combo is the widget whose style draws the
// separators; only a combo box's separators are sized as a thin line.
class Control_ComboBoxDelegate : public Control_StyledDelegate {
 public:
  Control_ComboBoxDelegate(QObject* parent, QWidget* combo) : Control_StyledDelegate(parent), combo(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The row is a separator ("separator" as its accessible description).
  static bool IsSeparator(const QModelIndex& index);

 protected:
  QWidget* combo;
};

class Control_ComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit Control_ComboBox(QWidget* parent) : QComboBox(parent) {}

 public Q_SLOTS:
  // The user chose the item at row index.
  virtual void Activated(int index) = 0;
};

class Control_ComboBoxInstance : public Control_Leaf<Control_ComboBox, true> {
 public:
  Control_ComboBoxInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_ComboBoxInstance() override;

  bool event(QEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  void Activated(int index) override;
  Control_ComboBoxInstance* ComboBox() override { return this; }
  void HiddenUpdate() override;
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  // Opens the drop-down list from the event loop, as soon as it is next
  // entered: a list cell editor made of the box calls it, and a call
  // before the list opened starts the wait anew.
  void StartPopupTimer();

  Control_UserEdit edit;
  bool defaultvaluetext = true;
  QString valuetext;
  QString tooltip;
  bool setcolors = false;
  QColor labelcolor;
  QColor labelbackground;
  // Row of the separator; 0 when there is none.
  uint32_t separator = 0;

 protected:
  void timerEvent(QTimerEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int showpopuptimer = -1;
  int updategeomtimer = -1;
  unsigned flags;
};
