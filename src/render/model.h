// Item models: the rows of a list, tree or table control shown to Qt's item
// views. The program computes rows, cells and what the user may do with them
// through the reserved "Row_" and "Variant_" objects; the native side keeps
// only a tree of nodes mirroring what the view asked for: the model is the
// root, a row the view asked for (or that is expanded, current or listed as
// expanded) gets a row instance that is the node of its own rows, and a cell
// the view asked for gets a cell instance. Both are visual instances (of the
// foundries "ROW" and "ITEM") that read the program lazily and are read again
// when what they read changes. The module part (static) binds and checks the
// reserved objects, sets the foundries and executors up and steps them.
#pragma once

#include <QAbstractItemModel>
#include <QRect>
#include <QSize>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "render/control_list.h"
#include "render/visual.h"

class BagRunTime_Base;
class Key;
class Model;
class Model_RowInstance;
class Pane;
class QItemSelection;
class QMimeData;
class QTimer;

// Three panes of a row: (cell, (visible span, full span)); null where none.
using Model_Panes = std::pair<Pane*, std::pair<Pane*, Pane*>>;

// One node of the tree: the model itself or a row instance.
class Model_Node {
 public:
  struct Row {
    Model_RowInstance* instance = nullptr;  // owned
    bool requested = false;                 // the view asked for it since it entered the list
    Recno_Ref recno;                        // null after a commit until the rows are read again
  };
  using Rows = std::vector<Row>;
  using RowSet = Control_List::RowSet;

  Model_Node(Model& model, bool painted, uint32_t level);
  virtual ~Model_Node();
  Model_Node(const Model_Node&) = delete;
  Model_Node& operator=(const Model_Node&) = delete;

  // Announces the changed cells (the 100 ms shot ends here).
  void DelayedCellChange();
  // The node's children as the program gives them.
  virtual Natural GetChildrenCount() = 0;
  virtual Recno_Ref GetChildAt(Natural i) = 0;
  virtual bool IsExpanded() = 0;
  // This node's own index in its owner at column (the root: invalid).
  virtual QModelIndex NodeIndex(int column) = 0;
  virtual bool IsChildOf(const Model_Node* node) const = 0;
  virtual Recno_Ref SortKeyFor(const Recno_Ref& element) = 0;
  virtual bool CanUseExpandedChildren() = 0;
  virtual RowSet ExpandedChildren() = 0;
  virtual bool CanUseChildren() = 0;
  virtual std::vector<Recno_Ref> Children() = 0;
  virtual bool HasRecno(const Recno_Ref& record) = 0;

  uint32_t RowCount() const { return uint32_t(rows.size()); }
  // The row instance of a child row, made on demand; null past the end, for
  // a null record, or for a record another row of this node shows.
  Model_RowInstance* RowAt(int position);
  QModelIndex ChildIndex(int row, int column);
  // The node an index of the model names (whose rows hold its row), or null.
  static Model_Node* ParentFromIndex(const QModelIndex& index);
  bool HasChildrenAt(int position) const;
  // Marks cells of this node's rows changed: columns column ..
  // column + width - 1 of row row (-1 header row, -2 empty-area row).
  void CellChanged(int row, int column, int width);
  void SelectionChanged(const QModelIndex& index, bool selected);
  void ExpansionChanged(const QModelIndex& index, bool expanded);
  void CurrentChanged() {}
  void TrimRows(int columns, bool offsetchanged, bool fullcountchanged);
  // Before a commit: the rows' records are dropped.
  void FlushRecnos();

  // Reading the rows again and merging them (model_merge.cpp).
  void UpdateRows();
  int UpdateRows0(int oldcurrentrow, const Recno_Ref& currentrecno);
  void GoToChild(const Recno_Ref& child, Natural column);

  // Single-row selection keys to rows top .. bottom (model_event.cpp).
  bool Select1(int top, int bottom, int flags);
  void Select2(int top, int bottom);

  Model& model;
  Rows rows;
  QRect changed;
  uint32_t level;
  bool painted;

 protected:
  // Deletes the row instances (with their subtrees).
  void DeleteRows();

 private:
  std::unique_ptr<QTimer> timer;
};

// A cell: (row, column + 1), or the row header (1000000), the visible span
// (1000001) or the full span (1000002) of a row.
class Model_ItemInstance : public Visual_Instance {
 public:
  static constexpr int ROLES = 12;

  Model_ItemInstance(Model_RowInstance& owner, int column, const Recno_Ref& record);
  ~Model_ItemInstance() override;

  // The value of a Qt role, read once and kept (unless the evaluation time
  // slice ran out during the read).
  QVariant GetData(int role);
  // The pane "Row_DisplayAtFor" gives at size; the last one for an invalid
  // size or the size it was built for.
  Pane* CustomPaint(QSize size);

  bool Consume(const Key&, bool) override { return true; }
  void BeforeFlush() override;
  QWidget* ParentWindow() override { return nullptr; }
  void Update() override;
  bool CanConsume() override { return false; }

  Model_RowInstance& owner;
  int column;
  uint32_t stored = 0;
  QVariant values[ROLES];
  Pane* custompaint = nullptr;  // owned
  QSize lastsize{-1, -1};
};

// A row the view shows, and the node of its own rows.
class Model_RowInstance : public Model_Node, public Visual_Instance {
 public:
  // position -1: the header row; -2: the empty-area row.
  Model_RowInstance(Model_Node& owner, int position, const Recno_Ref& record, uint32_t level);
  ~Model_RowInstance() override;

  Natural GetChildrenCount() override;
  Recno_Ref GetChildAt(Natural i) override;
  bool IsExpanded() override { return expanded; }
  QModelIndex NodeIndex(int column) override;
  bool IsChildOf(const Model_Node* node) const override;
  Recno_Ref SortKeyFor(const Recno_Ref& element) override;
  bool CanUseExpandedChildren() override;
  RowSet ExpandedChildren() override;
  bool CanUseChildren() override;
  std::vector<Recno_Ref> Children() override;
  bool HasRecno(const Recno_Ref& record) override;

  // The cell of view column (made on first use).
  Model_ItemInstance& GetItem(int column);
  // The row-header cell (made on first use).
  Model_ItemInstance& GetHeader();
  Model_Panes CustomPaint(int column, int height, int cellw, int visiblew, int fullw);
  void TrimColumns(int columns, bool offsetchanged, bool fullcountchanged);
  bool CanDropSelectionBefore(int row, int xdelta);
  bool Draggable();
  // "Row_Parent" of the row.
  Recno_Ref Parent();

  bool Consume(const Key& key, bool wontretry) override;
  void BeforeFlush() override;
  Model_RowInstance* ToRow() override { return this; }
  QWidget* ParentWindow() override { return nullptr; }
  void Update() override;
  bool CanConsume() override { return true; }

  // Hands a key of this row to the GUI facade, to be retried when it
  // cannot run now.
  void Send(const Key& key);

  Model_Node* owner;
  int position;
  std::map<int, Model_ItemInstance*> items;  // by absolute column; owned
  Model_ItemInstance* header = nullptr;
  Model_ItemInstance* visiblespan = nullptr;
  Model_ItemInstance* fullspan = nullptr;
  int selected = -1;
  bool expanded = false;

 private:
  Model_ItemInstance& Span(Model_ItemInstance*& span, int column, Natural second);
};

// The item model of one list control, and the module.
class Model : public Model_Node, public QAbstractItemModel {
 public:
  // The cell's second member for the row header, the visible and the full span.
  static constexpr Natural HEADERCELL = 1000000;
  static constexpr Natural VISIBLESPAN = 1000001;
  static constexpr Natural FULLSPAN = 1000002;
  // A position at the end of a list, for the program's methods.
  static constexpr int ATEND = 999999;

  Model(Control_List& parentview, const Recno_Ref& header, const Recno_Ref& empty, bool wrapcolumnlabels);
  ~Model() override;

  // The root's node operations, served by the control.
  Natural GetChildrenCount() override;
  Recno_Ref GetChildAt(Natural i) override;
  bool IsExpanded() override { return true; }
  QModelIndex NodeIndex(int) override { return QModelIndex(); }
  bool IsChildOf(const Model_Node*) const override { return false; }
  Recno_Ref SortKeyFor(const Recno_Ref& element) override;
  bool CanUseExpandedChildren() override;
  RowSet ExpandedChildren() override;
  bool CanUseChildren() override;
  std::vector<Recno_Ref> Children() override;
  bool HasRecno(const Recno_Ref& record) override { return !record; }

  // Qt's side (model_qt.cpp).
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  QModelIndex CreateIndex(int row, int column, Model_Node* node) const;
  Model_Node* NodeFromIndex(const QModelIndex& index) const;
  // Sets the column window (cc view columns from absolute column o, fullcc
  // of them exist) and merges the root.
  void UpdateContent(Natural cc, Natural o, Natural fullcc);
  QModelIndexList LayoutToChange(const QModelIndex& parent);
  void LayoutChanged(const QModelIndex& parent, const QModelIndexList& from, const QModelIndexList& to);
  // Announces changed cells of the node under parent: x spans view columns
  // (negative: the row header), y row positions (-1 header row, -2 empty
  // area). Names only rows, columns and sections that exist.
  void EmitCellChanged(QRect area, const QModelIndex& parent);
  Model_Panes CustomPaint(const QModelIndex& index, int height, int cellw, int visiblew, int fullw);
  Model_Panes CustomHeaderPaint(bool vertical, int row, int h, int cellw, int visiblew, int fullw);
  Model_Panes CustomEmptyPaint(int column, int h, int cellw, int visiblew, int fullw);
  // A tree view drew the row for the first time.
  void Painted(const QModelIndex& index);

  // User actions (model_event.cpp).
  void ExpansionModified(const QModelIndex& index, bool expanded);
  void Select(const QModelIndex& parent, int flags, int top, int bottom);
  bool Select1(const QItemSelection& selection, int flags);
  void Select2(const QItemSelection& selection);
  void MakeCurrent(const QModelIndex& parent, int column, int row);
  void MakeCurrent1(const QModelIndex& index);
  void DragMove(int row, int xdelta, const QModelIndex& parent);
  bool CanDropSelectionBefore(int row, int xdelta, const QModelIndex& parent);
  static bool SupportsSelect1();
  static bool SupportsSelect2();
  static bool SupportsMakeCurrent1();

  // The control's services.
  void SetExpanded(const QModelIndex& index, bool expanded) { parentview.SetExpanded(index, expanded); }
  void EmitSelectionChanged(const QModelIndex& index, bool selected) {
    parentview.SelectionChanged(index, selected);
  }
  QModelIndex GetCurrentIndex() { return parentview.GetCurrentIndex(); }
  int GetCurrentColumn() { return parentview.GetCurrentColumn(); }
  Recno_Ref GetCurrentRow() { return parentview.GetCurrentRow(firstupdate); }
  bool IsSortKeyDescending() { return parentview.IsSortKeyDescending(); }
  void SelectInitiated() { parentview.SelectInitiated(); }
  void SelectProcessed() { parentview.SelectProcessed(); }
  // Makes index current without sending the program a current-change key.
  void SetCurrentIndex(const QModelIndex& index, bool dontscroll);
  void CurrentChanged(const QModelIndex& current, const QModelIndex& old);
  Natural Offset() const { return offset; }

  Control_List& parentview;
  Natural columncount = 0;
  Natural fullcolumncount = 0;
  Model_RowInstance* headerrow = nullptr;  // owned
  Model_RowInstance* emptyrow = nullptr;   // owned
  bool firstupdate = true;
  Natural offset = 0;
  bool wrapcolumnlabels;
  bool forcepainted;

  // ---------------------------------------------------------- the module

  // Binders of the reserved names; each checks the object's typing (a
  // mismatch is fatal, reason 6) and keeps it until set-up.
  static void BoolColumn(Re<Column> column);                    // "Variant_Bool"
  static void CanDropBeforeColumn(Re<Column> column);           // "Row_CanDropBefore"
  static void CanDropSelectionBeforeColumn(Re<Column> column);  // "Row_CanDropSelectionBefore"
  static void ChildAtColumn(Re<Column> column);                 // "Row_ChildAt"
  static void ChildrenBag(Re<Bag> bag);                         // "Row_Children"
  static void ChildrenCountColumn(Re<Column> column);           // "Row_ChildrenCount"
  static void DisplayAtForColumn(Re<Column> column);            // "Row_DisplayAtFor"
  static void DragMoveBeforeMethod(Re<Method> method);          // "Row_DragMoveBefore"
  static void DraggableColumn(Re<Column> column);               // "Row_Draggable"
  static void DropBeforeMethod(Re<Method> method);              // "Row_DropBefore"
  static void DropSelectionBeforeMethod(Re<Method> method);     // "Row_DropSelectionBefore"
  static void ExpandedChildrenBag(Re<Bag> bag);                 // "Row_ExpandedChildren"
  static void ExpandedColumn(Re<Column> column);                // "Row_Expanded"
  static void MakeCurrent1Method(Re<Method> method);            // "Row_MakeCurrent1"
  static void MakeCurrentMethod(Re<Method> method);             // "Row_MakeCurrent"
  static void NaturalColumn(Re<Column> column);                 // "Variant_Natural"
  static void NumberColumn(Re<Column> column);                  // "Variant_Number"
  static void ParentColumn(Re<Column> column);                  // "Row_Parent"
  static void RowHolder(Re<Holder> holder);                     // "Row"
  static void Select1Method(Re<Method> method);                 // "Row_Select1"
  static void Select2Method(Re<Method> method);                 // "Row_Select2"
  static void SelectMethod(Re<Method> method);                  // "Row_Select"
  static void SelectedColumn(Re<Column> column);                // "Row_Selected"
  static void SetExpandedMethod(Re<Method> method);             // "Row_SetExpanded"
  static void SortKeyForColumn(Re<Column> column);              // "Row_SortKeyFor"
  static void StringColumn(Re<Column> column);                  // "Variant_String"
  static void TypeColumn(Re<Column> column);                    // "Variant_Type"
  static void ValueAtForColumn(Re<Column> column);              // "Row_ValueAtFor"
  static void VariantHolder(Re<Holder> holder);                 // "Variant"
  // The holder is the one bound as "Row" / "Variant" (false until bound).
  static bool IsRow(Re<Holder> holder);
  static bool IsVariant(Re<Holder> holder);

  // Lifecycle: run-times and foundries; executors; one step (rows before
  // cells); a foundry inside a read step; nothing queued; around commits;
  // shut-down.
  static void Setup();
  static void SetupExecutors();
  static bool Step();
  static bool InUpdate();
  static bool Empty();
  static void BeforeFlush();
  static void AfterFlush();
  static void Shutdown();

  // The program's go-to: the row instance showing row merges its rows and
  // makes child current at the one-based column; nothing without one.
  static void GoTo(const Recno_Ref& row, const Recno_Ref& child, Natural column);

  // Display values (model_variant.cpp): a "Variant" record as a Qt value,
  // a colour natural 0xRRGGBB, and which role code the display role reads.
  static QVariant ParseVariant(const Recno_Ref& value, bool timetostring, bool nounicode);
  static QColor ParseColor(Natural n);
  static void UseDisplayType(unsigned type);
};

// The reserved objects as bound (cleared at the end of set-up).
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

// Every element of a bag's set under key, in bag order.
std::vector<Recno_Ref> Model_Elements(BagRunTime_Base& bag, const Recno_Ref& key);

// Set while the model itself moves the view's current index: the control
// sends no current-change key meanwhile.
extern bool Model_ignorecurrentchanged;
// Which role code the display role reads: 1 code 1, 2 code 11, else 12.
extern unsigned Model_usedisplaytype;
