// Test support for the control kinds over a whole program: the scene of
// support/controlprog.h with the real kinds of the buttons, containers and
// bars in place of its test kinds, and the further reserved columns these
// kinds read as plain maps by record number (by record and position for
// the indexed ones).
#pragma once

#include <QColor>
#include <QPoint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/controlprog.h"
#include "support/keyplay.h"

// A key of an indexed column: (record, position).
using KindAt = std::pair<Natural, Natural>;

class KindScene : public ControlScene {
 public:
  // Before the program starts.
  explicit KindScene(ModelProgram& program);

  std::map<Natural, Natural> active, xminsize, yminsize, count2, xoffset, yoffset, content2;
  std::set<Natural> isdefault;
  std::map<Natural, std::string> shortcuts, icons;
  std::map<KindAt, Natural> sizehints;
  std::set<KindAt> collapsible;
  // "Control_ContentAt2" at (record, (column, row)).
  std::map<std::tuple<Natural, Natural, Natural>, Natural> cells;
  // "Control_LabelAt" of (record, d); none by default.
  std::function<std::string(Natural record, Natural d)> labelat;

  ReservedColumn *activecolumn, *xmincolumn, *ymincolumn, *count2column, *xoffsetcolumn, *yoffsetcolumn,
      *content2column, *isdefaultcolumn, *shortcutcolumn, *iconcolumn, *sizehintcolumn, *collapsiblecolumn,
      *cellcolumn, *labelatcolumn;

  // Marks every column's data of record n changed.
  void Touch(Natural n);
};

// A column's values from a map by record number (none when absent), and
// the key (record, position) of an indexed column's argument.
void KindFix_Naturals(ReservedColumn* column, const std::map<Natural, Natural>& values);
// True for the record numbers in values, false for the others.
void KindFix_Bools(ReservedColumn* column, const std::set<Natural>& values);
KindAt KindFix_At(const Recno_Ref& argument);

// The program of ControlProgram_InProcess with "Control_Icon" declared.
std::string KindProgram();

// The text with "r" (a whole word) replaced by the record's number.
std::string KindFix_WithRecord(const std::string& text, Natural record);
// A point 5 pixels into the widget, half way down: on a check box's or
// radio button's indicator wherever the layout put it.
QPoint KindFix_Middle(const QWidget& widget);
// The steps with every click moved there.
std::vector<KeyStep> KindFix_AtMiddle(const QWidget& widget, std::vector<KeyStep> steps);
// An image of w x h pixels of one colour, as PNG bytes.
std::string KindFix_Png(int w, int h, QColor colour);
