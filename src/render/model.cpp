// The item-model module: its reserved objects with their load-time checks,
// set-up (run-times, foundries, executors), the steps, the commit hooks,
// shut-down and the program's go-to.
#include "render/model.h"

#include <string>
#include <utility>
#include <vector>

#include "error/errors.h"
#include "render/binder.h"
#include "render/model_state.h"
#include "render/toolkit.h"
#include "runtime/methhook.h"
#include "runtime/sysops.h"

// Setup reads these handles only to build the run-times in Model_state and then empties them, so
// code that runs after set-up must go through Model_state, never through these.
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

// Reset to a fresh Model_State at the start of Setup and again in Shutdown; a null rowfoundry in
// it is how Step, InUpdate, Empty, the flush hooks and GoTo know the module is not set up.
Model_State Model_state;
// Shutdown puts this back to false, so no pending suppression of current-change keys outlives the
// module.
bool Model_ignorecurrentchanged = false;

namespace {

// The executors' bits, which also name them in their warnings.
constexpr uint32_t SELECTFLAGS = 0x1000;
// SELECTFLAGS is shared by the three select executors and MAKECURRENTFLAGS by both make-current
// executors, so their warnings carry the same bits.
constexpr uint32_t DROPFLAGS = 0x2000;
constexpr uint32_t DRAGMOVEFLAGS = 1u << 29;
constexpr uint32_t SETEXPANDEDFLAGS = 0x8000;
constexpr uint32_t MAKECURRENTFLAGS = 1u << 20;

// Set-up meets a required name the program left unbound.
constexpr int MISSINGLINE = 1300;

// The item model's own letters: R "Row", V "Variant", P "Pane".
bool IsModelLeaf(const Re<Holder>& holder, char kind) {
  // Any letter other than R, V or P matches no holder here and yields false.
  switch (kind) {
    case 'R':
      return Binder_Is(holder, Model_rowholder);
    case 'V':
      return Binder_Is(holder, Model_variantholder);
    case 'P':
      return Binder_Is(holder, Toolkit::paneholder);
  }
  return false;
}

// Every Bind overload below hands the binder this pair, so reports carry MODEL_TAG and the letters
// R, V and P are resolved by IsModelLeaf.
const Binder_Checks CHECKS = {MODEL_TAG, IsModelLeaf};

// on is the typing of the column's key written in holder letters and parentheses, value the letter
// of its value type, isstatic tells the five Variant_ columns (true) from the Row_ ones (false),
// and line is passed on to the binder's report.
void Bind(Re2<Column>& handle, Re<Column> column, const char* on, char value, bool isstatic, int line) {
  Binder_Column(CHECKS, handle, column, on, value, isstatic, line);
}

// A bag: its holder and its elements, both "Row".
void Bind(Re2<Bag>& handle, Re<Bag> bag, int line) { Binder_Bag(CHECKS, handle, bag, 'R', 'R', line); }

// on is the typing the method's argument must have, in the same letter notation as for columns.
void Bind(Re2<Method>& handle, Re<Method> method, const char* on, int line) {
  Binder_Method(CHECKS, handle, method, on, line);
}


// Every required name, as set-up uses it.
void RequireBound() {
  // Each entry pairs "is bound" with the name reported when it is not; two entries accept either
  // of two alternatives and report the selection form's name. The Parent column, both bags,
  // Select1, Select2, DragMoveBefore and MakeCurrent1 are not listed here.
  Binder_RequireBound("Model",
                      {
                          {!Model_rowholder.Empty(), "Row"},
                          {!Model_variantholder.Empty(), "Variant"},
                          {!Model_typecolumn.Empty(), "Variant_Type"},
                          {!Model_stringcolumn.Empty(), "Variant_String"},
                          {!Model_naturalcolumn.Empty(), "Variant_Natural"},
                          {!Model_boolcolumn.Empty(), "Variant_Bool"},
                          {!Model_numbercolumn.Empty(), "Variant_Number"},
                          {!Model_valueatforcolumn.Empty(), "Row_ValueAtFor"},
                          {!Model_displayatforcolumn.Empty(), "Row_DisplayAtFor"},
                          {!Model_childrencountcolumn.Empty(), "Row_ChildrenCount"},
                          {!Model_childatcolumn.Empty(), "Row_ChildAt"},
                          {!Model_sortkeyforcolumn.Empty(), "Row_SortKeyFor"},
                          {!Model_expandedcolumn.Empty(), "Row_Expanded"},
                          {!Model_selectedcolumn.Empty(), "Row_Selected"},
                          {!Model_draggablecolumn.Empty(), "Row_Draggable"},
                          {!Model_candropbeforecolumn.Empty() || !Model_candropselectionbeforecolumn.Empty(),
                           "Row_CanDropSelectionBefore"},
                          {!Model_selectmethod.Empty(), "Row_Select"},
                          {!Model_dropbeforemethod.Empty() || !Model_dropselectionbeforemethod.Empty(),
                           "Row_DropSelectionBefore"},
                          {!Model_setexpandedmethod.Empty(), "Row_SetExpanded"},
                          {!Model_makecurrentmethod.Empty(), "Row_MakeCurrent"},
                      },
                      MODEL_TAG, MISSINGLINE);
}

// Both lists must name every column and method handle defined above; one left out would keep its
// object bound after set-up and shut-down.
void ClearHandles() {
  for (Re2<Column>* c :
       {&Model_boolcolumn, &Model_candropbeforecolumn, &Model_candropselectionbeforecolumn,
        &Model_childatcolumn, &Model_childrencountcolumn, &Model_displayatforcolumn, &Model_draggablecolumn,
        &Model_expandedcolumn, &Model_naturalcolumn, &Model_numbercolumn, &Model_parentcolumn,
        &Model_selectedcolumn, &Model_sortkeyforcolumn, &Model_stringcolumn, &Model_typecolumn,
        &Model_valueatforcolumn})
    c->Erase();
  Model_childrenbag.Erase();
  Model_expandedchildrenbag.Erase();
  for (Re2<Method>* m :
       {&Model_dragmovebeforemethod, &Model_dropbeforemethod, &Model_dropselectionbeforemethod,
        &Model_makecurrent1method, &Model_makecurrentmethod, &Model_select1method, &Model_select2method,
        &Model_selectmethod, &Model_setexpandedmethod})
    m->Erase();
  Model_rowholder.Erase();
  Model_variantholder.Erase();
}

}  // namespace

// ---------------------------------------------------------------- binders

void Model::RowHolder(Re<Holder> holder) { Model_rowholder = holder; }
void Model::VariantHolder(Re<Holder> holder) { Model_variantholder = holder; }
bool Model::IsRow(Re<Holder> holder) { return Binder_Is(holder, Model_rowholder); }
bool Model::IsVariant(Re<Holder> holder) { return Binder_Is(holder, Model_variantholder); }

void Model::ValueAtForColumn(Re<Column> column) {
  // Setup takes this column's holder as its cell holder: for the typing ((RN)N) the head (RN)
  // gives s.rownatural, which keys the ITEM foundry, and the tail N gives s.natural.
  Bind(Model_valueatforcolumn, column, "((RN)N)", 'V', false, 973);
}
void Model::TypeColumn(Re<Column> column) { Bind(Model_typecolumn, column, "V", 'N', true, 984); }
void Model::StringColumn(Re<Column> column) { Bind(Model_stringcolumn, column, "V", 'S', true, 992); }
void Model::NaturalColumn(Re<Column> column) { Bind(Model_naturalcolumn, column, "V", 'N', true, 1000); }
void Model::BoolColumn(Re<Column> column) { Bind(Model_boolcolumn, column, "V", 'B', true, 1008); }
void Model::NumberColumn(Re<Column> column) { Bind(Model_numbercolumn, column, "V", 'M', true, 1016); }
void Model::ChildAtColumn(Re<Column> column) { Bind(Model_childatcolumn, column, "(RN)", 'R', false, 1024); }
void Model::ChildrenCountColumn(Re<Column> column) {
  Bind(Model_childrencountcolumn, column, "R", 'N', false, 1033);
}
void Model::SelectedColumn(Re<Column> column) { Bind(Model_selectedcolumn, column, "R", 'B', false, 1040); }
void Model::SortKeyForColumn(Re<Column> column) {
  Bind(Model_sortkeyforcolumn, column, "(RR)", 'R', false, 1047);
}
void Model::DraggableColumn(Re<Column> column) { Bind(Model_draggablecolumn, column, "R", 'B', false, 1056); }
void Model::CanDropSelectionBeforeColumn(Re<Column> column) {
  Bind(Model_candropselectionbeforecolumn, column, "(RN)", 'B', false, 1063);
}
// Its value is read as a bool, whatever its type.
void Model::CanDropBeforeColumn(Re<Column> column) {
  // The value letter 0 leaves the value type unchecked, matching the comment above.
  Bind(Model_candropbeforecolumn, column, "((RN)N)", 0, false, 1072);
}
void Model::DisplayAtForColumn(Re<Column> column) {
  // Setup uses this column's holder as paint; the tail of ((RN)(NN)), that is (NN), gives s.size.
  Bind(Model_displayatforcolumn, column, "((RN)(NN))", 'P', false, 1082);
}
void Model::ExpandedColumn(Re<Column> column) { Bind(Model_expandedcolumn, column, "R", 'B', false, 1095); }
void Model::ParentColumn(Re<Column> column) { Bind(Model_parentcolumn, column, "R", 'R', false, 1102); }
// Both bags go through the bag overload, which requires Row for holder and elements alike.
void Model::ExpandedChildrenBag(Re<Bag> bag) { Bind(Model_expandedchildrenbag, bag, 1109); }
void Model::ChildrenBag(Re<Bag> bag) { Bind(Model_childrenbag, bag, 1116); }
// Setup builds s.select from this method's holder, the nested (((RN)N)N) typing.
void Model::SelectMethod(Re<Method> method) { Bind(Model_selectmethod, method, "(((RN)N)N)", 1123); }
void Model::Select1Method(Re<Method> method) { Bind(Model_select1method, method, "(RN)", 1135); }
void Model::Select2Method(Re<Method> method) { Bind(Model_select2method, method, "R", 1143); }
void Model::DropSelectionBeforeMethod(Re<Method> method) {
  Bind(Model_dropselectionbeforemethod, method, "(RN)", 1149);
}
void Model::DropBeforeMethod(Re<Method> method) { Bind(Model_dropbeforemethod, method, "((RN)N)", 1157); }
void Model::DragMoveBeforeMethod(Re<Method> method) {
  Bind(Model_dragmovebeforemethod, method, "((RN)N)", 1167);
}
// Setup uses this method's holder as rowbool; the tail B of (RB) gives s.boolean.
void Model::SetExpandedMethod(Re<Method> method) { Bind(Model_setexpandedmethod, method, "(RB)", 1177); }
void Model::MakeCurrentMethod(Re<Method> method) { Bind(Model_makecurrentmethod, method, "((RN)N)", 1185); }
void Model::MakeCurrent1Method(Re<Method> method) { Bind(Model_makecurrent1method, method, "(RN)", 1195); }

// ---------------------------------------------------------------- lifecycle

void Model::Setup() {
  // Must come first: the HolderOf calls below dereference handles that RequireBound has just shown
  // to be bound.
  RequireBound();
  Model_State& s = Model_state;
  // Starts from a fresh state, so nothing built by an earlier set-up is kept.
  s = Model_State();
  Re<Holder> cell = Model_valueatforcolumn->HolderOf();
  Re<Holder> paint = Model_displayatforcolumn->HolderOf();
  Re<Holder> rowbool = Model_setexpandedmethod->HolderOf();
  s.natural = Binder_HolderRT(cell->TailType());
  s.boolean = Binder_HolderRT(rowbool->TailType());
  s.size = Binder_HolderRT(paint->TailType());
  s.rownatural = Binder_HolderRT(cell->HeadType());
  s.cell = Binder_HolderRT(cell);
  s.paint = Binder_HolderRT(paint);
  s.rowbool = Binder_HolderRT(rowbool);
  s.rowrow = Binder_HolderRT(Model_sortkeyforcolumn->HolderOf());
  s.select = Binder_HolderRT(Model_selectmethod->HolderOf());
  s.row = Binder_HolderRT(Model_rowholder);

  s.valueatfor = Binder_ColumnRT(Model_valueatforcolumn);
  s.type = Binder_ColumnRT(Model_typecolumn);
  s.string = Binder_ColumnRT(Model_stringcolumn);
  s.natural_ = Binder_ColumnRT(Model_naturalcolumn);
  s.bool_ = Binder_ColumnRT(Model_boolcolumn);
  s.number = Binder_ColumnRT(Model_numbercolumn);
  s.childrencount = Binder_ColumnRT(Model_childrencountcolumn);
  s.childat = Binder_ColumnRT(Model_childatcolumn);
  s.selected = Binder_ColumnRT(Model_selectedcolumn);
  s.draggable = Binder_ColumnRT(Model_draggablecolumn);
  // Only one alternative gets a run-time: CanDropBefore wins when both are bound, and the other
  // member stays null.
  if (!Model_candropbeforecolumn.Empty())
    s.candropbefore = Binder_ColumnRT(Model_candropbeforecolumn);
  else
    s.candropselectionbefore = Binder_ColumnRT(Model_candropselectionbeforecolumn);
  s.displayatfor = Binder_ColumnRT(Model_displayatforcolumn);
  s.expanded = Binder_ColumnRT(Model_expandedcolumn);
  s.sortkeyfor = Binder_ColumnRT(Model_sortkeyforcolumn);
  s.parent = Binder_ColumnRT(Model_parentcolumn);
  s.expandedchildren = Binder_BagRT(Model_expandedchildrenbag);
  s.children = Binder_BagRT(Model_childrenbag);

  s.selectmethod = Binder_MethodRT(Model_selectmethod);
  s.select1 = Binder_MethodRT(Model_select1method);
  s.select2 = Binder_MethodRT(Model_select2method);
  // Same rule as the drop columns: DropBefore wins over DropSelectionBefore, and SetupExecutors
  // later takes whichever one is non-null.
  if (!Model_dropbeforemethod.Empty())
    s.dropbefore = Binder_MethodRT(Model_dropbeforemethod);
  else
    s.dropselectionbefore = Binder_MethodRT(Model_dropselectionbeforemethod);
  s.dragmovebefore = Binder_MethodRT(Model_dragmovebeforemethod);
  s.setexpanded = Binder_MethodRT(Model_setexpandedmethod);
  s.makecurrent = Binder_MethodRT(Model_makecurrentmethod);
  s.makecurrent1 = Binder_MethodRT(Model_makecurrent1method);

  // Cells are keyed by the (row, natural) run-time from ValueAtFor's head, rows by the Row holder
  // run-time itself.
  s.itemfoundry = std::make_unique<Visual_Foundry>(*s.rownatural, "ITEM", true);
  s.rowfoundry = std::make_unique<Visual_Foundry>(*s.row, "ROW", false);
  // Runs only once every run-time above is built, since those calls read the handles it empties.
  ClearHandles();

  // Installed last, once the foundries exist; Shutdown puts back the defaults.
  MethodRunTime_hooks.modelinupdate = Model::InUpdate;
  MethodRunTime_hooks.modelempty = Model::Empty;
  SystemMethod_displayhooks.modelgoto = Model::GoTo;
}

// Reads the method run-times that Setup stored, so it must run after Setup.
void Model::SetupExecutors() {
  Model_State& s = Model_state;
  s.selectexecutor = Binder_Executor(s.selectmethod, SELECTFLAGS);
  s.select1executor = Binder_Executor(s.select1, SELECTFLAGS);
  s.select2executor = Binder_Executor(s.select2, SELECTFLAGS);
  // Exactly one of the two was set by Setup, so this picks the drop method the program bound.
  s.dropexecutor = Binder_Executor(s.dropbefore ? s.dropbefore : s.dropselectionbefore, DROPFLAGS);
  s.dragmoveexecutor = Binder_Executor(s.dragmovebefore, DRAGMOVEFLAGS);
  s.setexpandedexecutor = Binder_Executor(s.setexpanded, SETEXPANDEDFLAGS);
  s.makecurrentexecutor = Binder_Executor(s.makecurrent, MAKECURRENTFLAGS);
  s.makecurrent1executor = Binder_Executor(s.makecurrent1, MAKECURRENTFLAGS);
}

// || stops at the first true result, so the item foundry steps only when the row foundry returned
// false, keeping rows ahead of cells.
bool Model::Step() {
  Model_State& s = Model_state;
  if (!s.rowfoundry) return false;
  return s.rowfoundry->Step() || s.itemfoundry->Step();
}

bool Model::InUpdate() {
  Model_State& s = Model_state;
  // False when the module is not set up.
  return s.rowfoundry && (s.rowfoundry->InUpdate() || s.itemfoundry->InUpdate());
}

bool Model::Empty() {
  Model_State& s = Model_state;
  // True when the module is not set up; otherwise both foundries must be empty.
  return !s.rowfoundry || (s.rowfoundry->Empty() && s.itemfoundry->Empty());
}

void Model::BeforeFlush() {
  Model_State& s = Model_state;
  if (!s.rowfoundry) return;
  // Cells go before rows here, and AfterFlush runs the reverse order, rows then cells.
  s.itemfoundry->BeforeFlush();
  s.rowfoundry->BeforeFlush();
}

void Model::AfterFlush() {
  Model_State& s = Model_state;
  if (!s.rowfoundry) return;
  s.rowfoundry->AfterFlush();
  s.itemfoundry->AfterFlush();
}

void Model::Shutdown() {
  Model_State& s = Model_state;
  // A foundry goes only while its records are saved.
  for (std::unique_ptr<Visual_Foundry>* f : {&s.itemfoundry, &s.rowfoundry})
    if (*f && !(*f)->Flushing()) (*f)->BeforeFlush();
  // Resetting the state destroys the foundries, executors and run-times built by Setup and
  // SetupExecutors.
  s = Model_State();
  ClearHandles();
  Model_ignorecurrentchanged = false;
  // Back to 1, which makes the display role read role code 1.
  Model_usedisplaytype = 1;
  // Restores the defaults that Setup replaced and unhooks the go-to.
  MethodRunTime_hooks.modelinupdate = MethodRunTime_Hooks::Defaults().modelinupdate;
  MethodRunTime_hooks.modelempty = MethodRunTime_Hooks::Defaults().modelempty;
  SystemMethod_displayhooks.modelgoto = nullptr;
}

void Model::GoTo(const Recno_Ref& row, const Recno_Ref& child, Natural column) {
  Model_State& s = Model_state;
  // Does nothing when the module is not set up.
  if (!s.rowfoundry) return;
  // Does nothing when no row instance shows row; otherwise that instance makes child current at
  // column.
  if (Visual_Instance* shown = s.rowfoundry->Get(row)) shown->ToRow()->GoToChild(child, column);
}
