// The layouts of the box control: a row or column whose height for a width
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

class Control_HlEqLayout : public QLayout {
 public:
  explicit Control_HlEqLayout(QWidget* parent) : QLayout(parent) {}
  ~Control_HlEqLayout() override;

  // The spacing between cells: the layout's, else the style's, at least 0.
  int Spacing() const;
  void insertWidget(int index, QWidget* widget, Qt::Alignment alignment);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(list.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QList<QLayoutItem*> list;
};

class Control_FlowLayout : public QLayout {
 public:
  Control_FlowLayout(QWidget* parent, bool proportional, bool dontsplit)
      : QLayout(parent), proportional_space(proportional), dont_split_at_spacer(dontsplit) {}
  ~Control_FlowLayout() override;

  int HorizontalSpacing() const;
  int VerticalSpacing() const;
  void InsertWidget(int index, QWidget* widget, Qt::Alignment alignment);
  // Finishes the line at top y of height H whose small items (baseline,
  // under 50 pixels) share the band S at its bottom: with a spacer at index
  // k (-1: none) the items after it move right by the free space up to R
  // and the spacer widens by it; without one, and proportional, each item
  // gets its share of it.
  static void AdjustLineRects(QList<QRect>& rects, int y, int H, int S, int k, int R, bool proportional);
  // Places the items in rect (only measures in test mode); the size used.
  QSize DoLayout(const QRect& rect, bool test) const;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(itemList.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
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

  QList<QLayoutItem*> itemList;
};
