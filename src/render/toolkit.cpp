// The drawing toolkit: the reserved pane and colour objects, the set-up
// that fetches their run-times, the trees built from pane records, the
// colours of "RGB" records and the panes' mouse methods.
#include "render/toolkit.h"

#include <vector>

#include "error/errors.h"
#include "render/color.h"
#include "render/font.h"
#include "render/toolkit_b.h"
#include "render/widget.h"
#include "runtime/sysops.h"

Re2<Holder> Toolkit::rgbholder;
Re2<Holder> Toolkit::paneholder;
Re2<Column> Toolkit::redcolumn;
Re2<Column> Toolkit::bluecolumn;
Re2<Column> Toolkit::greencolumn;
Re2<Column> Toolkit::foregroundcolumn;
Re2<Column> Toolkit::backgroundcolumn;
Re2<Column> Toolkit::stylecolumn;
Re2<Column> Toolkit::inputenabledcolumn;
Re2<Column> Toolkit::xoffsetcolumn;
Re2<Column> Toolkit::yoffsetcolumn;
Re2<Column> Toolkit::widgettypecolumn;
Re2<Column> Toolkit::indirectcontentcolumn;
Re2<Column> Toolkit::textcontentcolumn;
Re2<Column> Toolkit::columncountcolumn;
Re2<Column> Toolkit::rowcountcolumn;
Re2<Column> Toolkit::widthcolumn;
Re2<Column> Toolkit::pointcountcolumn;
Re2<Column> Toolkit::heightcolumn;
Re2<Column> Toolkit::columnspacecolumn;
Re2<Column> Toolkit::rowspacecolumn;
Re2<Column> Toolkit::linecolumn;
Re2<Column> Toolkit::cellcolumn;
Re2<Column> Toolkit::filecolumn;
Re2<Column> Toolkit::imagepartcolumn;
Re2<Column> Toolkit::xposcolumn;
Re2<Column> Toolkit::yposcolumn;
Re2<Column> Toolkit::thicknesscolumn;
Re2<Column> Toolkit::overlaytypecolumn;
Re2<Column> Toolkit::cell2column;
Re2<Column> Toolkit::xpos2column;
Re2<Column> Toolkit::ypos2column;
Re2<Method> Toolkit::consumemousemethod;
Re2<Method> Toolkit::consumemouse2method;

void Toolkit::WidthHeightColumn(Re<Column> column, Re2<Column>& handle) { handle = column; }

// Filled by SetupExecutors and reset to all nulls by Setup and Shutdown. Every read helper below
// goes through these pointers, so none of them may run before SetupExecutors or after Shutdown.
Toolkit_RunTimes Toolkit_runtimes;

namespace {

// Each AssertFail in this file passes this name with its own fixed number (80 to 82), so a report
// tells which check stopped the run.
const char SOURCE[] = "render/toolkit";
// Sub-panes nested deeper are no pane: a pane that contains itself would
// otherwise never end.
constexpr unsigned MAXDEPTH = 256;

// The tree being built.
bool building_print = false;  // its panes keep no record
// Toolkit_Read raises it for every pending value, in any tree; only PrintRoot clears it and
// reports it.
bool pending = false;         // a read was pending
// Counts the Toolkit_Build calls open on the path from the root. BuildTree resets it at each new
// tree.
unsigned depth = 0;
// Keeps the depth warning to one per tree.
bool warned_depth = false;

// Both report helpers end the run, so Setup stops at the first missing or mismatched object.
[[noreturn]] void Missing(const char* name) {
  WriteWarning("Toolkit::Setup - the program declares no \"%s\"", name);
  AssertFail(ERROR_MISMATCH, SOURCE, 80);
}

[[noreturn]] void NotPair(const char* name) {
  WriteWarning("Toolkit::Setup - \"%s\" does not take the pair the toolkit makes its keys of", name);
  AssertFail(ERROR_MISMATCH, SOURCE, 81);
}

HolderRunTime_Base* HolderRunTimeOf(Re<Holder> holder) { return holder->RunTime().Get(); }

// An empty holder counts as no pair, so a missing tail type fails the check instead of being
// dereferenced.
bool IsPair(const Re<Holder>& holder) { return !holder.Empty() && holder->IsIndexed(); }

// Ties a bound handle to its declared name, for Setup's report, and to the Toolkit_runtimes slot
// that SetupExecutors fills from it.
struct Required {
  Re2<Column>* handle;
  const char* name;
  ColumnRunTime_Base** runtime;
};

// Resets the tree-wide state before the first Toolkit_Build, so depth counts from this root.
// building_print is set back to false afterwards, so it applies only to this tree.
Pane* BuildTree(const Recno_Ref& record, bool print) {
  // A null record gives no tree and leaves the state untouched.
  if (!record.ref) return nullptr;
  building_print = print;
  depth = 0;
  warned_depth = false;
  Pane* root = Toolkit_Build(record);
  building_print = false;
  return root;
}

// The print and colour run-times' view of the toolkit.
Distinct* PrintRootHook(const Recno_Ref& pane, bool& waiting) { return Toolkit::PrintRoot(pane, waiting); }

// No RGB record gives an empty colour, which maps to a default SystemMethod_Color; a filled colour
// sets the first field to true.
SystemMethod_Color ColorHook(const Recno_Ref& rgb) {
  Color color = Toolkit::GetColor(rgb);
  if (color.IsEmpty()) return SystemMethod_Color();
  return SystemMethod_Color{true, color.Red(), color.Green(), color.Blue()};
}

}  // namespace

namespace {

// Every required column with its run-time's place.
std::vector<Required> Columns() {
  // Built fresh on each call. Setup reads the handles and names, and SetupExecutors writes through
  // the runtime pointers, so both walk the same 29 entries in the same order.
  Toolkit_RunTimes& r = Toolkit_runtimes;
  return {
      {&Toolkit::redcolumn, "RGB_Red", &r.red},
      {&Toolkit::greencolumn, "RGB_Green", &r.green},
      {&Toolkit::bluecolumn, "RGB_Blue", &r.blue},
      {&Toolkit::foregroundcolumn, "Pane_Foreground", &r.foreground},
      {&Toolkit::backgroundcolumn, "Pane_Background", &r.background},
      {&Toolkit::stylecolumn, "Pane_Style", &r.style},
      {&Toolkit::inputenabledcolumn, "Pane_InputEnabled", &r.inputenabled},
      {&Toolkit::widgettypecolumn, "Pane_WidgetType", &r.widgettype},
      {&Toolkit::indirectcontentcolumn, "Pane_IndirectContent", &r.indirectcontent},
      {&Toolkit::textcontentcolumn, "Pane_TextContent", &r.textcontent},
      {&Toolkit::xoffsetcolumn, "Pane_XOffset", &r.xoffset},
      {&Toolkit::yoffsetcolumn, "Pane_YOffset", &r.yoffset},
      {&Toolkit::columnspacecolumn, "Pane_ColumnSpace", &r.columnspace},
      {&Toolkit::rowspacecolumn, "Pane_RowSpace", &r.rowspace},
      {&Toolkit::linecolumn, "Pane_Line", &r.line},
      {&Toolkit::columncountcolumn, "Pane_ColumnCount", &r.columncount},
      {&Toolkit::rowcountcolumn, "Pane_RowCount", &r.rowcount},
      {&Toolkit::widthcolumn, "Pane_Width", &r.width},
      {&Toolkit::heightcolumn, "Pane_Height", &r.height},
      {&Toolkit::xposcolumn, "Pane_XPos", &r.xpos},
      {&Toolkit::yposcolumn, "Pane_YPos", &r.ypos},
      {&Toolkit::thicknesscolumn, "Pane_Thickness", &r.thickness},
      {&Toolkit::overlaytypecolumn, "Pane_OverlayType", &r.overlaytype},
      {&Toolkit::pointcountcolumn, "Pane_PointCount", &r.pointcount},
      {&Toolkit::xpos2column, "Pane_XPos2", &r.xpos2},
      {&Toolkit::ypos2column, "Pane_YPos2", &r.ypos2},
      {&Toolkit::cellcolumn, "Pane_Cell", &r.cell},
      {&Toolkit::cell2column, "Pane_Cell2", &r.cell2},
      {&Toolkit::filecolumn, "Pane_File", &r.file},
  };
}

}  // namespace

// Starts from all-null run-times, which stay null until SetupExecutors runs.
void Toolkit::Setup() {
  Toolkit_runtimes = Toolkit_RunTimes();
  // Checks the holders first, then the columns in Columns() order, then the two methods; the first
  // gap ends the run.
  if (paneholder.Empty()) Missing("Pane");
  if (rgbholder.Empty()) Missing("RGB");
  for (const Required& c : Columns())
    if (c.handle->Empty()) Missing(c.name);
  if (consumemousemethod.Empty()) Missing("Pane_ConsumeMouse");
  if (consumemouse2method.Empty()) Missing("Pane_ConsumeMouse2");
  // The key holders: (Pane, Natural) of "Pane_Width", (Pane, (Natural,
  // Natural)) of "Pane_Cell", (Pane, (String, (Natural, Natural))) of the
  // mouse method.
  if (!IsPair(widthcolumn->HolderOf())) NotPair("Pane_Width");
  // The key of Pane_Cell must be a pair whose tail is again a pair. Because || short-circuits,
  // TailType() is only asked of a holder that IsPair found not empty.
  Re<Holder> index2 = cellcolumn->HolderOf();
  if (!IsPair(index2) || !IsPair(index2->TailType())) NotPair("Pane_Cell");
  // The mouse key is tested three levels deep, each level before the next TailType. For example,
  // (Pane, (String, (Natural, Natural))) is a pair at depths 0, 1 and 2.
  Re<Holder> mouse = consumemousemethod->HolderOf();
  if (!IsPair(mouse) || !IsPair(mouse->TailType()) || !IsPair(mouse->TailType()->TailType()))
    NotPair("Pane_ConsumeMouse");
}

// The run-times are fetched once every loaded object has its own, in the
// shell's order, and before the loaded objects are released.
void Toolkit::SetupExecutors() {
  Toolkit_RunTimes& r = Toolkit_runtimes;
  // When Setup has run, paneholder cannot be empty here, because Missing would have ended the run.
  if (paneholder.Empty()) return;  // no set-up
  Re<Holder> index = widthcolumn->HolderOf();
  Re<Holder> index2 = cellcolumn->HolderOf();
  Re<Holder> mouse = consumemousemethod->HolderOf();
  // Natural is the tail of (Pane, Natural), and (Natural, Natural) is the tail of (Pane, (Natural,
  // Natural)). (String, (Natural, Natural)) is the tail of the mouse key, and String is its head.
  r.natural = HolderRunTimeOf(index->TailType());
  r.natural2 = HolderRunTimeOf(index2->TailType());
  r.mouse = HolderRunTimeOf(mouse->TailType());
  r.string = HolderRunTimeOf(mouse->TailType()->HeadType());
  r.paneindex = HolderRunTimeOf(index);
  r.paneindex2 = HolderRunTimeOf(index2);
  r.panemouse = HolderRunTimeOf(mouse);
  r.pane = HolderRunTimeOf(paneholder);
  for (const Required& c : Columns()) *c.runtime = (*c.handle)->RunTime().Get();
  // An unbound Pane_ImagePart leaves imagepart null. The image widget then reads no part count and
  // takes every image whole from Pane_File.
  if (!imagepartcolumn.Empty()) r.imagepart = imagepartcolumn->RunTime().Get();
  r.consumemouse = consumemousemethod->RunTime().Get();
  r.consumemouse2 = consumemouse2method->RunTime().Get();
  // Both executors are owned here and deleted in Shutdown.
  r.mouseexecutor = new MethodRunTime_Executor(*r.consumemouse, METHOD_PANEMOUSE);
  r.mouse2executor = new MethodRunTime_Executor(*r.consumemouse2, METHOD_PANEMOUSE2);
  // The hooks are installed last, once every run-time reached through PrintRoot and GetColor is
  // set.
  SystemMethod_toolkithooks = {PrintRootHook, ColorHook};
}

void Toolkit::Shutdown() {
  // The executors are deleted before the reset drops their pointers. The hooks are cleared too, so
  // they no longer lead into the emptied run-times.
  delete Toolkit_runtimes.mouseexecutor;
  delete Toolkit_runtimes.mouse2executor;
  Toolkit_runtimes = Toolkit_RunTimes();
  SystemMethod_toolkithooks = SystemMethod_ToolkitHooks();
}

Pane* Toolkit::Root(const Recno_Ref& record) { return BuildTree(record, false); }

Pane* Toolkit::PrintRoot(const Recno_Ref& record, bool& waiting) {
  // pending is cleared before the build and copied out after it, so waiting reports only the reads
  // made for this tree.
  pending = false;
  Pane* root = BuildTree(record, true);
  waiting = pending;
  return root;
}

Color Toolkit::GetColor(const Recno_Ref& rgb) {
  if (!rgb.ref) return Color();
  Toolkit_RunTimes& r = Toolkit_runtimes;
  // Each component is clipped to 100: a stored 250 reads as 100, and a component without value
  // reads as 0.
  return Color(Toolkit_Natural(r.red, rgb, 100), Toolkit_Natural(r.green, rgb, 100),
               Toolkit_Natural(r.blue, rgb, 100));
}

Recno_Ref Toolkit_Read(ColumnRunTime_Base* column, const Recno_Ref& key) {
  // Get2 returns the value together with its level. Only the level's pending state is kept, in the
  // file-wide flag.
  Recno_Level value = column->Get2(key, nullptr);
  if (value.second.Pending()) pending = true;
  return value.first;
}

Natural Toolkit_Natural(ColumnRunTime_Base* column, const Recno_Ref& key, Natural limit) {
  // For example, a value of 4000 read with a limit of 150 gives 150.
  Natural n = Toolkit_Read(column, key).GetNaturalOrZero();
  return n > limit ? limit : n;
}

String Toolkit_String(ColumnRunTime_Base* column, const Recno_Ref& key) {
  Recno_Ref value = Toolkit_Read(column, key);
  return value.ref ? value->GetString() : String();
}

Recno_Ref Toolkit_Index(const Recno_Ref& pane, Natural i) {
  Toolkit_RunTimes& r = Toolkit_runtimes;
  // Builds (pane, i) in the (Pane, Natural) holder that Setup checked through Pane_Width. Callers
  // number from 1, so the third table column is (pane, 3).
  return r.paneindex->CreateBuild(pane, r.natural->CreateNatural(i));
}

Recno_Ref Toolkit_Index2(const Recno_Ref& pane, Natural i, Natural j) {
  Toolkit_RunTimes& r = Toolkit_runtimes;
  HolderRunTime_Base* pair = r.natural2;
  // The inner (i, j) is built from the head and tail holders of (Natural, Natural) before it is
  // joined to the pane. For example, the cell in column 2, row 5 is (pane, (2, 5)).
  Recno_Ref ij =
      pair->CreateBuild(pair->HeadHolder()->CreateNatural(i), pair->TailHolder()->CreateNatural(j));
  return r.paneindex2->CreateBuild(pane, ij);
}

Pane* Toolkit_Build(const Recno_Ref& record) {
  if (!record.ref) return nullptr;
  // At the limit the sub-pane is left out as null, and warned_depth keeps the warning to one per
  // tree.
  if (depth >= MAXDEPTH) {
    if (!warned_depth) WriteWarning("Toolkit::Root - panes nested deeper than %u are left out", MAXDEPTH);
    warned_depth = true;
    return nullptr;
  }
  // depth rises only around the pane's Init, which is where its sub-panes are built.
  ++depth;
  // A print pane keeps an empty record, which Consume refuses.
  Toolkit_Pane* pane = new Toolkit_Pane(building_print ? Recno_Ref() : record);
  pane->Init(record);
  --depth;
  return pane;
}

void Toolkit_Pane::Init(const Recno_Ref& record) {
  Toolkit_RunTimes& r = Toolkit_runtimes;
  SetForeground(Toolkit::GetColor(Toolkit_Read(r.foreground, record)));
  SetBackground(Toolkit::GetColor(Toolkit_Read(r.background, record)));
  Recno_Ref style = Toolkit_Read(r.style, record);
  // A style without value gives the default Font().
  SetStyle(style.ref ? Font(style->GetString()) : Font());
  SetInputEnabled(Toolkit_Natural(r.inputenabled, record));
  Natural type = Toolkit_Natural(r.widgettype, record);
  // The colours, style and input flag are read on every Init. When the kind matches the last one,
  // Init returns here without making a widget or calling the widget's Init. Since oldwidgettype
  // starts at 0, a first Init with kind 0 returns here with no widget.
  if (type == oldwidgettype) return;
  oldwidgettype = type;
  // An unknown kind gives null, which SetWidget receives too; the widget Init is then skipped.
  Widget* widget = Toolkit_MakeWidget(type);
  SetWidget(widget);
  if (widget) widget->Init(record);
}

bool Toolkit_Pane::Consume(MethodRunTime_Executor* executor, const String& key, uint32_t x, uint32_t y) {
  // Print trees never take events.
  if (!recno.ref || !executor) AssertFail(ERROR_INTERNAL, SOURCE, 82);
  Toolkit_RunTimes& r = Toolkit_runtimes;
  HolderRunTime_Base* position = r.mouse->TailHolder();
  // Builds the key from the inside out, so an event at x = 0, y = 0 reaches the program as (1, 1).
  Recno_Ref at = position->CreateBuild(position->HeadHolder()->CreateNatural(Natural(x) + 1),
                                       position->TailHolder()->CreateNatural(Natural(y) + 1));
  Recno_Ref record = r.panemouse->CreateBuild(recno, r.mouse->CreateBuild(r.string->CreateString(key), at));
  return executor->PrepareInvokeExecute(record, true, false);
}

bool Toolkit_Pane::ConsumeMouse(const String& key, uint32_t x, uint32_t y) {
  // The two mouse methods differ only in the executor passed.
  return Consume(Toolkit_runtimes.mouseexecutor, key, x, y);
}

bool Toolkit_Pane::ConsumeMouse2(const String& key, uint32_t x, uint32_t y) {
  return Consume(Toolkit_runtimes.mouse2executor, key, x, y);
}
