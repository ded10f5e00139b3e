// Test support for the tree's drag and drop: the program's permission
// columns with the horizontal offset ("Control_CanDropBefore",
// "Row_CanDropBefore") scripted to log every candidate the tree asks about
// and to refuse chosen ones, every row draggable, and the program text that
// binds them with the drop methods.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/modelprog.h"

// The list program (support/listfix.h) with the permission columns,
// "Control_DropBefore" and "Control_LeaveDrag" bound, and with dragmove
// "Control_DragMoveBefore" too.
std::string TreeDrop_Program(bool dragmove = true);

// The program's answers (faked before the program starts). A candidate
// reads "((control,row),xdelta)" at the top level and "((row,row),xdelta)"
// under a row, rows and offset encoded as the program reads them.
struct TreeDrop_Script {
  explicit TreeDrop_Script(ModelProgram& program);

  // Every candidate asked, in order.
  std::vector<std::string> asked;
  // Refused: the candidates that begin with one of these (a whole
  // candidate refuses just that one).
  std::set<std::string> refused;

  ReservedColumn *control = nullptr, *row = nullptr, *draggable = nullptr;

 private:
  Recno_Ref Answer(ReservedColumn& column, const Recno_Ref& candidate);
};

// Rows 20 pixels high in every tree made after the call.
void TreeDrop_TwentyPixelRows();
