// The box control's layouts: a row or column whose height for a width
// counts a column's rigid items at their minimum height, a row of
// equal-width cells, and a flow that wraps its items into lines (with
// baseline bands for small items, optional sharing of each line's free
// space, and a spacer mode that squeezes one line instead of wrapping; the
// line edit's side widgets use it, its spacer item giving the typing area).
#pragma once

#include <QBoxLayout>
#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>
#include <QStyle>

class Control_BoxLayout : public QBoxLayout {
 public:
  Control_BoxLayout(Direction direction, QWidget* parent) : QBoxLayout(direction, parent) {}
  int heightForWidth(int width) const override;
};

// The items of the equal-width row and the flow, which owns them: widgets
// inserted with an alignment, items added at the end, taken by index (null
// outside the list).
class Control_ItemLayout : public QLayout {
 public:
  explicit Control_ItemLayout(QWidget* parent) : QLayout(parent) {}
  // The items go, unless the application closes prematurely.
  ~Control_ItemLayout() override;

  void InsertWidget(int index, QWidget* widget, Qt::Alignment alignment);
  void addItem(QLayoutItem* item) override;
  int count() const override { return int(list.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

 protected:
  QList<QLayoutItem*> list;
};

class Control_HlEqLayout : public Control_ItemLayout {
 public:
  explicit Control_HlEqLayout(QWidget* parent) : Control_ItemLayout(parent) {}

  // The spacing between cells: the layout's, else the style's, at least 0.
  int Spacing() const;
  void insertWidget(int index, QWidget* widget, Qt::Alignment alignment) {
    InsertWidget(index, widget, alignment);
  }
  // Invalidates the layout also when nothing was taken.
  QLayoutItem* takeAt(int index) override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
};

class Control_FlowLayout : public Control_ItemLayout {
 public:
  Control_FlowLayout(QWidget* parent, bool proportional, bool dontsplit)
      : Control_ItemLayout(parent), proportional_space(proportional), dont_split_at_spacer(dontsplit) {}

  int HorizontalSpacing() const;
  int VerticalSpacing() const;
  // Finishes the line at top y of height H whose small items (baseline,
  // under 50 pixels) share the band S at its bottom: with a spacer at index
  // k (-1: none) the items after it move right by the free space up to R
  // and the spacer widens by it; without one, and proportional, each item
  // gets its share of it.
  static void AdjustLineRects(QList<QRect>& rects, int y, int H, int S, int k, int R, bool proportional);
  // Places the items in rect (only measures in test mode); the size used.
  QSize DoLayout(const QRect& rect, bool test) const;

  Qt::Orientations expandingDirections() const override { return Qt::Vertical; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

  bool proportional_space;
  bool dont_split_at_spacer;

 private:
  int SmartSpacing(QStyle::PixelMetric metric) const;
};
