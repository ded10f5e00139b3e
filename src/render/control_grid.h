// The grid control (kind 3): a matrix of cell controls, "Control_Count"
// columns by "Control_Count2" rows, each cell the control the program names
// for its (column, row). A cell keeps its instance while its record stays;
// the grid's size policy comes from its cells.
#pragma once

#include <QWidget>
#include <vector>

#include "render/control_q.h"

class QGridLayout;

class Control_GridInstance : public QWidget, public Control_Instance {
 public:
  // margins false: no contents margins (a child of another control).
  Control_GridInstance(const Recno_Ref& record, bool margins, QWidget* parent);
  ~Control_GridInstance() override;

  QWidget& Widget() override { return *this; }
  // Every cell, empty ones included, row by row.
  unsigned SubcontrolCount() override { return unsigned(controls.size()); }
  Control_Instance* SubcontrolAt(unsigned index) override {
    return index < controls.size() ? controls[index] : nullptr;
  }
  void HiddenUpdate() override;
  void VisibleUpdate() override {}

  unsigned Columns() const { return columncount; }
  unsigned Rows() const { return columncount == 0 ? 0 : unsigned(controls.size() / columncount); }
  QGridLayout& Layout() const { return *gridlayout; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Columns, then rows, resized: every kept cell stays at its place.
  void Resize(unsigned columns, unsigned rows);
  // The size policy of the cells that hold a control.
  void UpdateSizePolicy();

  std::vector<Control_Instance*> controls;  // row by row; null: empty
  unsigned columncount = 0;
  QGridLayout* gridlayout;
};

Control_Instance* Control_MakeGrid(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
