// The tree's drag-and-drop program side.
#include "support/treedropfix.h"

#include <QApplication>

#include "render/control.h"
#include "render/model.h"
#include "support/listfix.h"

// Binds four names (the control and row drop-before queries, the drop method and the leave-drag
// method); a fifth, the drag-move method, is appended only when dragmove is set.
std::string TreeDrop_Program(bool dragmove) {
  return ListProgram(
      std::string("bind \"Control_CanDropBefore\" (NULL_COLUMN control_natural_natural bool)\n"
                  "bind \"Row_CanDropBefore\" (NULL_COLUMN row_natural_natural bool)\n"
                  "bind \"Control_DropBefore\" (NULL_METHOD control_natural_natural)\n"
                  "bind \"Control_LeaveDrag\" (NULL_METHOD control)\n") +
      (dragmove ? "bind \"Control_DragMoveBefore\" (NULL_METHOD control_natural_natural)\n" : ""));
}

// Every row answers draggable; both drop-before columns answer through Answer. The lambdas capture
// this, so the script must outlive any use of these fakes.
TreeDrop_Script::TreeDrop_Script(ModelProgram& p) {
  control = &p.Fake(Control_candropbeforecolumn);
  control->value = [this](const Recno_Ref& r) { return Answer(*control, r); };
  row = &p.Fake(Model_candropbeforecolumn);
  row->value = [this](const Recno_Ref& r) { return Answer(*row, r); };
  draggable = &p.Fake(Model_draggablecolumn);
  draggable->value = [this](const Recno_Ref&) { return draggable->values->CreateBool(true); };
}

// Each candidate's text is logged in asked before deciding; with refused empty, every candidate is
// accepted.
Recno_Ref TreeDrop_Script::Answer(ReservedColumn& column, const Recno_Ref& candidate) {
  const std::string text = ModelProgram_Text(candidate);
  asked.push_back(text);
  // rfind starting at position 0 matches only a prefix, so "ab" refuses "abc" but not "cab".
  for (const std::string& prefix : refused)
    if (text.rfind(prefix, 0) == 0) return column.values->CreateBool(false);
  return column.values->CreateBool(true);
}

// Replaces the whole application's style sheet, not just the tree's.
void TreeDrop_TwentyPixelRows() { qApp->setStyleSheet("QTreeView::item { height: 20px; padding: 0px; }"); }
