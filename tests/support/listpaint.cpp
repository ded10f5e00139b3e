// The painted list view and the program's stored panes.
#include "support/listpaint.h"

#include <QApplication>
#include <QHeaderView>

#include "render/control.h"
#include "render/control_common.h"
#include "render/control_listdel.h"
#include "render/toolkit_b.h"
#include "runtime/permanco.h"
#include "type/change.h"
#include "util/autounlo.h"

// ---------------------------------------------------------------- view

PaintedListView::PaintedListView(const Recno_Ref& record, QWidget* parent) : TestListView(record, parent) {
  // Each section resize on the header reaches the list base's SlotSectionResized with the logical
  // column and its new size; the old size, the middle argument, is dropped.
  connect(header(), &QHeaderView::sectionResized, this,
          [this](int logical, int, int size) { SlotSectionResized(logical, size); });
}

void PaintedListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  // Control_indrawrow is true only while the base class paints one row and is cleared as soon as
  // it returns, so anything that reads the flag outside a row paint sees false.
  Control_indrawrow = true;
  TestListView::drawRow(painter, option, index);
  Control_indrawrow = false;
}

void PaintedListView::paintEvent(QPaintEvent* event) {
  TestListView::paintEvent(event);
  // The vertical grid is painted after the base class has painted, so its lines lie over the rows
  // already drawn.
  PaintVerticalGrid(event);
}

ListScene& ListPaint_Scene(ListScene& scene) {
  // Kind 9 is given the PaintedListView maker, so lists of kind 9 that the scene creates after
  // this call are painted views; lists made before it keep their type.
  Control_SetKind(9, Control_MakeKind<PaintedListView>);
  return scene;
}

TestListView& ListPaint_Columns(ListScene& scene, Natural n, const std::vector<Natural>& widths) {
  scene.rows[n] = {11, 12, 13};
  // One column per width: count2 takes the number of widths, and size hints are keyed from column
  // 1, so widths {50, 80} give hints (n, 1) = 50 and (n, 2) = 80.
  scene.count2[n] = Natural(widths.size());
  scene.flags[n] = 0x2000;  // no alternating rows
  for (Natural c = 0; c < widths.size(); ++c) scene.sizehints[{n, c + 1}] = widths[c];
  TestListView& list = scene.List(n, 400, 200);
  // The window is made 200 high but the list is fixed at 400 x 120; processing events lets that
  // size reach the view before it is returned.
  list.setFixedSize(400, 120);
  QApplication::processEvents();
  return list;
}

TestListView& ListPaint_Fitted(ListScene& scene, Natural n, const std::string& label, Natural flags) {
  scene.rows[n] = {11, 12};
  scene.count2[n] = 8;
  scene.yminsize[n] = 5;
  scene.maxcolumns[n] = 10;
  scene.labels[n] = label;
  scene.flags[n] = flags | 0x1000000;  // no frame: the viewport is the list's width
  TestListView& list = scene.List(n, 600, 200);
  list.setFixedSize(600, 200);
  QApplication::processEvents();
  // The column size is worked out again only after the fixed 600-pixel size has been applied, so
  // the fitting starts from the final viewport.
  list.UpdateColumnSize();
  return list;
}

void ListPaint_Rows(ModelProgram& p, Re2<Column>& column, std::map<Natural, Natural> rows) {
  ReservedColumn& fake = p.Fake(column);
  fake.value = [&p, rows](const Recno_Ref& r) {
    const auto at = rows.find(ControlScene::Number(r));
    return at == rows.end() ? Recno_Ref() : p.Row(at->second);
  };
}

// ---------------------------------------------------------------- panes

namespace {

// Unlike ListFix_Store, which takes a natural, this stores a whole record as the value, as a
// replace with no version; it is used for links to sub-panes and for text.
void Store(ColumnRunTime_Base* column, const Recno_Ref& key, const Recno_Ref& value) {
  Natural version = PermanentColumn::NOVERSION;
  Change change(Change::REPLACE, value);
  column->Apply(key, version, change);
}

// Pane n is always the natural n of the pane holder, so repeated calls reach the same pane record.
Recno_Ref PaneRecord(Natural n) { return Toolkit_runtimes.pane->CreateNatural(n); }

}  // namespace

void ListPaint_Colour(Natural n, Natural red, Natural green, Natural blue) {
  // Each of these functions holds an AutoUnlocker<String> for the whole of its body, around all of
  // its stores.
  AutoUnlocker<String> frame;
  const Toolkit_RunTimes& r = Toolkit_runtimes;
  // A colour is a natural of the natural holder, not a pane record; its three components are all
  // stored under that one key.
  const Recno_Ref rgb = r.natural->CreateNatural(n);
  ListFix_Store(r.red, rgb, red);
  ListFix_Store(r.green, rgb, green);
  ListFix_Store(r.blue, rgb, blue);
}

void ListPaint_Filled(Natural n, Natural rgb) {
  AutoUnlocker<String> frame;
  ListFix_Store(Toolkit_runtimes.background, PaneRecord(n), rgb);
}

void ListPaint_Margins(Natural n, Natural columnspace, Natural rowspace, Natural inner, Natural line) {
  AutoUnlocker<String> frame;
  const Toolkit_RunTimes& r = Toolkit_runtimes;
  const Recno_Ref pane = PaneRecord(n);
  ListFix_Store(r.widgettype, pane, 1);
  ListFix_Store(r.columnspace, pane, columnspace);
  ListFix_Store(r.rowspace, pane, rowspace);
  // A zero line or inner stores nothing, so those columns keep whatever they held before; inner is
  // stored as a link to pane record inner, not as its number.
  if (line) ListFix_Store(r.line, pane, line);
  if (inner) Store(r.indirectcontent, pane, PaneRecord(inner));
}

void ListPaint_Split(Natural n, Natural width, Natural left, Natural right) {
  AutoUnlocker<String> frame;
  const Toolkit_RunTimes& r = Toolkit_runtimes;
  const Recno_Ref pane = PaneRecord(n);
  ListFix_Store(r.widgettype, pane, 3);  // a table of one row and two columns
  ListFix_Store(r.columncount, pane, 2);
  ListFix_Store(r.rowcount, pane, 1);
  // Column widths and row heights are keyed by Toolkit_Index of the pane and a 1-based position.
  ListFix_Store(r.width, Toolkit_Index(pane, 1), width);
  ListFix_Store(r.width, Toolkit_Index(pane, 2), 0xFFFFFFu);
  ListFix_Store(r.height, Toolkit_Index(pane, 1), 0xFFFFFFu);
  // Cells are keyed by Toolkit_Index2 with the column first and the row second, so (2, 1) is the
  // right-hand cell of the only row.
  Store(r.cell, Toolkit_Index2(pane, 1, 1), PaneRecord(left));
  Store(r.cell, Toolkit_Index2(pane, 2, 1), PaneRecord(right));
}

void ListPaint_Text(Natural n, const std::string& text, bool wrap) {
  AutoUnlocker<String> frame;
  const Toolkit_RunTimes& r = Toolkit_runtimes;
  const Recno_Ref pane = PaneRecord(n);
  ListFix_Store(r.widgettype, pane, wrap ? 8 : 2);
  // The text is stored as a string record made by the string holder, and the pane type picks
  // wrapping (8) or a single line (2).
  Store(r.textcontent, pane, r.string->CreateString(String(text.c_str())));
}

void ListPaint_TakesMouse(Natural n) {
  AutoUnlocker<String> frame;
  // Both mouse flags are combined in one value, so the pane takes primary and secondary input
  // together.
  ListFix_Store(Toolkit_runtimes.inputenabled, PaneRecord(n), Pane::PRIMARY | Pane::SECONDARY);
}
