// The model module's reserved objects.
#include "render/model.h"

Re2<Column> Model_boolcolumn;
Re2<Column> Model_candropbeforecolumn;
Re2<Column> Model_candropselectionbeforecolumn;
Re2<Column> Model_childatcolumn;
Re2<Bag> Model_childrenbag;
Re2<Column> Model_childrencountcolumn;
Re2<Column> Model_displayatforcolumn;
Re2<Method> Model_dragmovebeforemethod;
Re2<Column> Model_draggablecolumn;
Re2<Method> Model_dropbeforemethod;
Re2<Method> Model_dropselectionbeforemethod;
Re2<Bag> Model_expandedchildrenbag;
Re2<Column> Model_expandedcolumn;
Re2<Method> Model_makecurrent1method;
Re2<Method> Model_makecurrentmethod;
Re2<Column> Model_naturalcolumn;
Re2<Column> Model_numbercolumn;
Re2<Column> Model_parentcolumn;
Re2<Holder> Model_rowholder;
Re2<Method> Model_select1method;
Re2<Method> Model_select2method;
Re2<Method> Model_selectmethod;
Re2<Column> Model_selectedcolumn;
Re2<Method> Model_setexpandedmethod;
Re2<Column> Model_sortkeyforcolumn;
Re2<Column> Model_stringcolumn;
Re2<Column> Model_typecolumn;
Re2<Column> Model_valueatforcolumn;
Re2<Holder> Model_variantholder;

void Model::BoolColumn(Re<Column> column) { Model_boolcolumn = column; }
void Model::CanDropBeforeColumn(Re<Column> column) { Model_candropbeforecolumn = column; }
void Model::CanDropSelectionBeforeColumn(Re<Column> column) { Model_candropselectionbeforecolumn = column; }
void Model::ChildAtColumn(Re<Column> column) { Model_childatcolumn = column; }
void Model::ChildrenBag(Re<Bag> bag) { Model_childrenbag = bag; }
void Model::ChildrenCountColumn(Re<Column> column) { Model_childrencountcolumn = column; }
void Model::DisplayAtForColumn(Re<Column> column) { Model_displayatforcolumn = column; }
void Model::DragMoveBeforeMethod(Re<Method> method) { Model_dragmovebeforemethod = method; }
void Model::DraggableColumn(Re<Column> column) { Model_draggablecolumn = column; }
void Model::DropBeforeMethod(Re<Method> method) { Model_dropbeforemethod = method; }
void Model::DropSelectionBeforeMethod(Re<Method> method) { Model_dropselectionbeforemethod = method; }
void Model::ExpandedChildrenBag(Re<Bag> bag) { Model_expandedchildrenbag = bag; }
void Model::ExpandedColumn(Re<Column> column) { Model_expandedcolumn = column; }
void Model::MakeCurrent1Method(Re<Method> method) { Model_makecurrent1method = method; }
void Model::MakeCurrentMethod(Re<Method> method) { Model_makecurrentmethod = method; }
void Model::NaturalColumn(Re<Column> column) { Model_naturalcolumn = column; }
void Model::NumberColumn(Re<Column> column) { Model_numbercolumn = column; }
void Model::ParentColumn(Re<Column> column) { Model_parentcolumn = column; }
void Model::RowHolder(Re<Holder> holder) { Model_rowholder = holder; }
void Model::Select1Method(Re<Method> method) { Model_select1method = method; }
void Model::Select2Method(Re<Method> method) { Model_select2method = method; }
void Model::SelectMethod(Re<Method> method) { Model_selectmethod = method; }
void Model::SelectedColumn(Re<Column> column) { Model_selectedcolumn = column; }
void Model::SetExpandedMethod(Re<Method> method) { Model_setexpandedmethod = method; }
void Model::SortKeyForColumn(Re<Column> column) { Model_sortkeyforcolumn = column; }
void Model::StringColumn(Re<Column> column) { Model_stringcolumn = column; }
void Model::TypeColumn(Re<Column> column) { Model_typecolumn = column; }
void Model::ValueAtForColumn(Re<Column> column) { Model_valueatforcolumn = column; }
void Model::VariantHolder(Re<Holder> holder) { Model_variantholder = holder; }
