// Item models: the reserved objects the program declares for this module.
// Its binders store them until the module checks their typing.
#pragma once

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"

class Model {
 public:
  // "Variant_Bool"
  static void BoolColumn(Re<Column> column);
  // "Row_CanDropBefore"
  static void CanDropBeforeColumn(Re<Column> column);
  // "Row_CanDropSelectionBefore"
  static void CanDropSelectionBeforeColumn(Re<Column> column);
  // "Row_ChildAt"
  static void ChildAtColumn(Re<Column> column);
  // "Row_Children"
  static void ChildrenBag(Re<Bag> bag);
  // "Row_ChildrenCount"
  static void ChildrenCountColumn(Re<Column> column);
  // "Row_DisplayAtFor"
  static void DisplayAtForColumn(Re<Column> column);
  // "Row_DragMoveBefore"
  static void DragMoveBeforeMethod(Re<Method> method);
  // "Row_Draggable"
  static void DraggableColumn(Re<Column> column);
  // "Row_DropBefore"
  static void DropBeforeMethod(Re<Method> method);
  // "Row_DropSelectionBefore"
  static void DropSelectionBeforeMethod(Re<Method> method);
  // "Row_ExpandedChildren"
  static void ExpandedChildrenBag(Re<Bag> bag);
  // "Row_Expanded"
  static void ExpandedColumn(Re<Column> column);
  // "Row_MakeCurrent1"
  static void MakeCurrent1Method(Re<Method> method);
  // "Row_MakeCurrent"
  static void MakeCurrentMethod(Re<Method> method);
  // "Variant_Natural"
  static void NaturalColumn(Re<Column> column);
  // "Variant_Number"
  static void NumberColumn(Re<Column> column);
  // "Row_Parent"
  static void ParentColumn(Re<Column> column);
  // "Row"
  static void RowHolder(Re<Holder> holder);
  // "Row_Select1"
  static void Select1Method(Re<Method> method);
  // "Row_Select2"
  static void Select2Method(Re<Method> method);
  // "Row_Select"
  static void SelectMethod(Re<Method> method);
  // "Row_Selected"
  static void SelectedColumn(Re<Column> column);
  // "Row_SetExpanded"
  static void SetExpandedMethod(Re<Method> method);
  // "Row_SortKeyFor"
  static void SortKeyForColumn(Re<Column> column);
  // "Variant_String"
  static void StringColumn(Re<Column> column);
  // "Variant_Type"
  static void TypeColumn(Re<Column> column);
  // "Row_ValueAtFor"
  static void ValueAtForColumn(Re<Column> column);
  // "Variant"
  static void VariantHolder(Re<Holder> holder);
};

extern Re2<Column> Model_boolcolumn;
extern Re2<Column> Model_candropbeforecolumn;
extern Re2<Column> Model_candropselectionbeforecolumn;
extern Re2<Column> Model_childatcolumn;
extern Re2<Bag> Model_childrenbag;
extern Re2<Column> Model_childrencountcolumn;
extern Re2<Column> Model_displayatforcolumn;
extern Re2<Method> Model_dragmovebeforemethod;
extern Re2<Column> Model_draggablecolumn;
extern Re2<Method> Model_dropbeforemethod;
extern Re2<Method> Model_dropselectionbeforemethod;
extern Re2<Bag> Model_expandedchildrenbag;
extern Re2<Column> Model_expandedcolumn;
extern Re2<Method> Model_makecurrent1method;
extern Re2<Method> Model_makecurrentmethod;
extern Re2<Column> Model_naturalcolumn;
extern Re2<Column> Model_numbercolumn;
extern Re2<Column> Model_parentcolumn;
extern Re2<Holder> Model_rowholder;
extern Re2<Method> Model_select1method;
extern Re2<Method> Model_select2method;
extern Re2<Method> Model_selectmethod;
extern Re2<Column> Model_selectedcolumn;
extern Re2<Method> Model_setexpandedmethod;
extern Re2<Column> Model_sortkeyforcolumn;
extern Re2<Column> Model_stringcolumn;
extern Re2<Column> Model_typecolumn;
extern Re2<Column> Model_valueatforcolumn;
extern Re2<Holder> Model_variantholder;
