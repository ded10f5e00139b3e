// Test support for the tree (control kind 9): the list scene of listfix.h
// with the real tree in place of the test view, and the columns only the
// tree reads as plain maps.
#pragma once

#include <QHeaderView>
#include <map>
#include <set>
#include <vector>

#include "render/control_tree.h"
#include "support/listfix.h"

class TreeScene : public ListScene {
 public:
  // Before the program starts; kind 9 is the real tree.
  explicit TreeScene(ModelProgram& program);

  // "Control_CustomTab", "Control_Focusable" by record; "Control_MultiLineAt"
  // by (record, column). "Control_Active" and "Control_CollapsibleAt" are
  // the kinds' scene's active and collapsible.
  std::set<Natural> customtab, focusable;
  std::set<KindAt> multilines;
  // "Control_Menu" at (record, position): the menu record's number.
  std::map<KindAt, Natural> menus;
  // A row's children ("Row_ChildrenCount", "Row_ChildAt") and the rows the
  // program expands ("Row_Expanded").
  std::map<Natural, std::vector<Natural>> rowchildren;
  std::set<Natural> expanded;

  ReservedColumn *customtabcolumn, *focusablecolumn, *multilinecolumn, *menucolumn, *childrencountcolumn,
      *childatcolumn, *expandedcolumn;
  // "Row_SetExpanded": "(5,true)".
  ReservedMethod* setexpanded;

  // The tree of record n in a new window of w x h, settled.
  Control_TreeInstance& Tree(Natural n, int w = 400, int h = 300);
  // Every column of record n read again, the tree's own too.
  void TouchTree(Natural n);
};

// The list's update run again now, as after a change of its columns.
void TreeFix_Reread(Control_Instance& list);
// The header's section sizes in logical order.
std::vector<int> TreeFix_SectionSizes(const QHeaderView& header);
