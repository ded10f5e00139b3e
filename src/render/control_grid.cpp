// The grid control: its matrix of cells kept in step with the program's
// columns, rows and cell records.
#include "render/control_grid.h"

#include <QGridLayout>
#include <algorithm>

#include "render/control_state.h"

Control_GridInstance::Control_GridInstance(const Recno_Ref& record, bool margins, QWidget* parent)
    : QWidget(parent), Control_Instance(record), gridlayout(new QGridLayout) {
  if (!margins) gridlayout->setContentsMargins(0, 0, 0, 0);
  SetSpacing(*gridlayout);
  setLayout(gridlayout);
}

Control_GridInstance::~Control_GridInstance() { BeforeDestruction(); }

void Control_GridInstance::showEvent(QShowEvent* event) {
  AboutToShow();
  QWidget::showEvent(event);
}

// Columns are resized first, then rows, so each row's cells stay together. Take 2 rows going from
// 2 to 3 columns: nulls go in at index 4 and then at index 2, giving [a b _ c d _]. Shrinking
// works the same way in reverse: each row's trailing cells are deleted from last to first, then
// erased. If columncount is 0, Rows() is 0, so the column pass does nothing and the row pass alone
// fills rows × columns nulls.
void Control_GridInstance::Resize(unsigned columns, unsigned rows) {
  const unsigned before = Rows();
  if (columns < columncount) {
    // Rows are walked from the last one up. The offsets (y + 1) * columncount still use the old
    // column count, and they stay valid because no row before y has been touched yet.
    for (unsigned y = before; y-- > 0;) {
      const auto first = controls.begin() + y * columncount + columns;
      const auto last = controls.begin() + (y + 1) * columncount;
      for (auto at = last; at != first;) Control_Delete(*--at);
      controls.erase(first, last);
    }
  } else if (columns > columncount) {
    for (unsigned y = before; y-- > 0;)
      controls.insert(controls.begin() + (y + 1) * columncount, columns - columncount, nullptr);
  }
  // This is set only after the column pass, because that pass needs the old count to find each
  // row.
  columncount = columns;
  const unsigned now = Rows();
  if (rows < now) {
    // Cells past the new end are deleted from the back before the vector is cut, so no instance is
    // lost without Control_Delete.
    for (size_t i = controls.size(); i-- > size_t(rows) * columns;) Control_Delete(controls[i]);
    controls.resize(size_t(rows) * columns);
  } else if (rows > now) {
    controls.resize(size_t(rows) * columns, nullptr);
  }
}

// Every cell's record is built from 1-based naturals, with column x + 1 and row y + 1. A pending
// value in any cell marks the whole grid pending. A cell keeps its instance when the record equals
// its current one; otherwise the old instance is deleted and a new one is made.
void Control_GridInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  const unsigned columns = Count(150, true);
  const unsigned rows = Count2(150, true);
  Resize(columns, rows);
  for (unsigned y = 0; y < Rows(); y++) {
    for (unsigned x = 0; x < columncount; x++) {
      const Recno_Ref cell = s.natural2->CreateBuild(Control_Natural(x + 1), Control_Natural(y + 1));
      const Recno_Level value = GetFor0(*s.contentat2, s.controlnatural2->CreateBuild(GetRecno(), cell));
      if (value.second.Pending()) MarkPending();
      Control_Instance*& at = controls[size_t(y) * columncount + x];
      if (at && Visual_RecnoEqual(at->GetRecno(), value.first)) continue;
      Control_Delete(at);
      at = nullptr;
      // An empty record leaves the cell null. Both UpdateSizePolicy and SubcontrolAt treat a null
      // cell as empty.
      if (!value.first) continue;
      Control_Instance* made = Control_CreateControl(value.first, false, nullptr, true);
      // The new widget goes at layout row y, column x, matching its index y * columncount + x in
      // controls.
      gridlayout->addWidget(&made->Widget(), int(y), int(x));
      at = made;
      made->SetParentControl(this, false);
    }
  }
  UpdateSizePolicy();
}

// Empty cells are skipped. Take row 1 with cells of horizontal stretch 1 and 2 and vertical
// stretch 0 and 3, and row 2 with one cell of stretch 4 and 1. Then widest = max(3, 4) = 4 and
// tallest = 3 + 1 = 4. With no filled cell, both flag sets stay 0, which is QSizePolicy::Fixed.
void Control_GridInstance::UpdateSizePolicy() {
  int horizontal = 0, vertical = 0;  // the policies' flags
  int widest = 0, tallest = 0;       // the largest row sum across, the sum of the row maxima down
  for (unsigned y = 0; y < Rows(); y++) {
    int across = 0, down = 0;
    for (unsigned x = 0; x < columncount; x++) {
      Control_Instance* cell = controls[size_t(y) * columncount + x];
      if (!cell) continue;
      const QSizePolicy policy = cell->Widget().sizePolicy();
      horizontal |= policy.horizontalPolicy();
      vertical |= policy.verticalPolicy();
      across += policy.horizontalStretch();
      down = std::max(down, policy.verticalStretch());
    }
    widest = std::max(widest, across);
    tallest += down;
  }
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Policy(horizontal));
  policy.setVerticalPolicy(QSizePolicy::Policy(vertical));
  // Stretch factors are clamped to 0..255 before they are stored.
  policy.setHorizontalStretch(std::clamp(widest, 0, 255));
  policy.setVerticalStretch(std::clamp(tallest, 0, 255));
  SetSizePolicy(policy);
}

// The last argument is ignored; a grid is made the same way either way.
Control_Instance* Control_MakeGrid(const Recno_Ref& record, bool margins, QWidget* parent, bool) {
  return new Control_GridInstance(record, margins, parent);
}
