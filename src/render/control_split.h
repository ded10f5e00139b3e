// The splitter control (kind 1): panes fixed at its construction, sized by
// the program (a size of 1,000,000 or more shares the rest), and the sizes
// the user drags reported pane by pane. Dragged without live resizing, a
// tool tip shows the program's text for the distance moved, and the report
// that ends such a drag marks its panes.
#pragma once

#include <QSplitter>
#include <QSplitterHandle>
#include <cstdint>
#include <vector>

#include "render/control_q.h"

class Control_SplitterInstance : public QSplitter, public Control_Instance {
 public:
  Control_SplitterInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_SplitterInstance() override;

  bool hasHeightForWidth() const override;
  // -1 without panes.
  int heightForWidth(int width) const override;
  // A handle was dragged: the sizes.
  virtual void SplitterMoved(int pos, int index);

  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return unsigned(controls.size()); }
  Control_Instance* SubcontrolAt(unsigned index) override {
    return index < controls.size() ? controls[index] : nullptr;
  }
  bool FixCaptions() override { return true; }
  // Sizes, stretches and collapsibility of the panes; the size policy.
  void HiddenUpdate() override;
  void VisibleUpdate() override {}
  bool Consume(const Key& key, bool wontretry) override;

  // One MOUSEMOVE key per pane: x its size, y its index (negated while
  // the size tool tip was shown).
  void SizeChanged();
  // The handle moved d pixels from where it was pressed (no live resize).
  void RubberBandMoved(int d, bool alt);
  bool WithToolTip() const { return withtooltip; }

 protected:
  QSplitterHandle* createHandle() override;
  // The first paint applies the program's sizes to the real size.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<Control_Instance*> controls;
  bool polished = false;
  bool withtooltip = false;
};

// A handle that reports rubber-band moves; a thin one is a flat grey line.
class Control_SplitterHandle : public QSplitterHandle {
 public:
  Control_SplitterHandle(bool issmall, Qt::Orientation orientation, Control_SplitterInstance* source);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool issmall;
  int mouseoffset = 0;
  int oldpos = 0;
  Control_SplitterInstance* source;
};

// The pane sizes the program asks for, of a splitter whose panes now take
// total: a hint of 1,000,000 or more is an equal share of what the fixed
// sizes leave, never below 0.
std::vector<int> Control_SplitterSizes(const std::vector<Natural>& hints, int64_t total);
