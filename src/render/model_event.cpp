// What the user does to rows, as keys: the model's senders hand a key to
// the row concerned through the GUI facade (which retries it while the
// program is busy), and the row's Consume runs the reserved "Row_" method
// with its argument record. Actions of the control's top level go to the
// control.
#include <QItemSelection>

#include "error/errors.h"
#include "render/gui.h"
#include "render/key.h"
#include "render/model.h"
#include "render/model_state.h"
#include "type/strings_.h"
#include "util/autounlo.h"

namespace {

// Consume met a key no sender makes.
constexpr int STRAYKEYLINE = 1310;

// The selection code of a request's second and later rows.
constexpr int LATERROWS = 8;

Key RowKey(int code, int x, int y, int button) { return Key(code, x, y, false, false, false, button); }

// A key for whichever instance shows the record: the sender's rows may go
// while earlier keys of the same request run.
void SendToRecord(const Recno_Ref& record, const Key& key) {
  AutoUnlocker<String> frame;
  Gui::ProcessVisual(*Model_state.rowfoundry, nullptr, record, key, true);
}

// Runs a method through its executor; an optional method left unbound
// takes the key as done.
bool RunMethod(const std::unique_ptr<MethodRunTime_Executor>& executor, const Recno_Ref& argument,
               bool check) {
  if (!executor) return true;
  return executor->PrepareInvokeExecute(argument, check, false);
}

}  // namespace

void Model_RowInstance::Send(const Key& key) { Process(key, true); }

bool Model_RowInstance::Consume(const Key& key, bool wontretry) {
  Model_State& s = Model_state;
  // The method may merge this row away: nothing of it is touched after.
  Model& m = model;
  const Recno_Ref row = GetRecno();
  const int x = key.GetX(), y = key.GetY();
  auto at = [&](int n) { return s.rownatural->CreateBuild(row, Model_Natural(Natural(n))); };
  if (key.Equal('+') || key.Equal('-'))
    return RunMethod(s.setexpandedexecutor,
                     s.rowbool->CreateBuild(row, s.boolean->CreateBool(key.Equal('+'))), true);
  if (key.Equal(Key::MOUSEPRESS)) {
    if (y == -2) return RunMethod(s.makecurrent1executor, at(x + 1), true);
    // No child row goes as 1000000.
    return RunMethod(s.makecurrentexecutor,
                     s.cell->CreateBuild(at(x + 1), Model_Natural(y == -1 ? 1000000 : Natural(y + 1))), true);
  }
  if (key.Equal(Key::MOUSEDEPRESS)) {
    if (s.dropbefore)
      return RunMethod(s.dropexecutor, s.cell->CreateBuild(at(x + 1), Model_Natural(Model_Encoded(y))), true);
    return RunMethod(s.dropexecutor, at(x + 1), true);
  }
  if (key.Equal(Key::DRAGMOVE))
    return RunMethod(s.dragmoveexecutor, s.cell->CreateBuild(at(x + 1), Model_Natural(Model_Encoded(y))),
                     true);
  if (key.Equal(Key::TRIPLECLICK)) {
    bool ran;
    if (x == -3) {
      ran = RunMethod(s.select2executor, row, false);
    } else if (x == -2) {
      ran = RunMethod(s.select1executor, at(key.Button()), false);
    } else {
      Recno_Ref argument =
          s.select->CreateBuild(s.cell->CreateBuild(at(key.Button()), Model_Natural(Natural(x + 1))),
                                Model_Natural(Natural(y + 1)));
      ran = RunMethod(s.selectexecutor, argument, true);
    }
    if (!ran && !wontretry) return false;
    if (x != -3 && x != -2) m.SelectProcessed();
    return ran;
  }
  AssertFail(ERROR_INTERNAL, MODEL_TAG, STRAYKEYLINE);
}

// ---------------------------------------------------------------- senders

void Model::ExpansionModified(const QModelIndex& index, bool expanded) {
  if (Model_RowInstance* row = Model_RowOf(*this, index))
    row->Send(Key(static_cast<unsigned char>(expanded ? '+' : '-')));
}

void Model::Select(const QModelIndex& parent, int flags, int top, int bottom) {
  Model_RowInstance* row = Model_RowOf(*this, parent);
  if (!row) {
    for (int i = 0; i < 3; i++) SelectProcessed();
    return;
  }
  SelectProcessed();
  SelectProcessed();
  row->Send(RowKey(Key::TRIPLECLICK, top, bottom, flags));
}

bool Model::Select1(const QItemSelection& selection, int flags) {
  bool sent = false;
  for (const QItemSelectionRange& range : selection) {
    Model_Node* node = NodeFromIndex(range.parent());
    if (node && node->Select1(range.top(), range.bottom(), flags)) {
      sent = true;
      flags = LATERROWS;
    }
  }
  return sent;
}

void Model::Select2(const QItemSelection& selection) {
  for (const QItemSelectionRange& range : selection)
    if (Model_Node* node = NodeFromIndex(range.parent())) node->Select2(range.top(), range.bottom());
}

bool Model_Node::Select1(int top, int bottom, int flags) {
  const int count = int(RowCount());
  if (top < 0 || top >= count) return false;
  bottom = std::min(bottom, count - 1);
  if (bottom < top) return false;
  // Every row's instance first: a key may run a method that merges rows.
  std::vector<Recno_Ref> targets;
  for (int i = top; i <= bottom; i++)
    if (Model_RowInstance* row = RowAt(i)) targets.push_back(row->GetRecno());
  for (const Recno_Ref& record : targets) {
    SendToRecord(record, RowKey(Key::TRIPLECLICK, -2, -2, flags));
    flags = LATERROWS;
  }
  return !targets.empty();
}

void Model_Node::Select2(int top, int bottom) {
  const int count = int(RowCount());
  if (top < 0 || top >= count) return;
  std::vector<Recno_Ref> targets;
  for (int i = top; i <= std::min(bottom, count - 1); i++)
    if (rows[size_t(i)].instance) targets.push_back(rows[size_t(i)].instance->GetRecno());
  for (const Recno_Ref& record : targets) SendToRecord(record, RowKey(Key::TRIPLECLICK, -3, -2, 0));
}

void Model::MakeCurrent(const QModelIndex& parent, int column, int row) {
  if (Model_ignorecurrentchanged) return;
  if (Model_RowInstance* shown = Model_RowOf(*this, parent))
    shown->Send(RowKey(Key::MOUSEPRESS, column + int(offset), row, 1));
}

void Model::MakeCurrent1(const QModelIndex& index) {
  if (Model_ignorecurrentchanged) return;
  if (Model_RowInstance* shown = Model_RowOf(*this, index))
    shown->Send(RowKey(Key::MOUSEPRESS, index.column() + int(offset), -2, 1));
}

void Model::DragMove(int row, int xdelta, const QModelIndex& parent) {
  if (row == -1) row = ATEND;
  if (!parent.isValid()) {
    parentview.DragMoveBefore(row, xdelta);
    return;
  }
  if (Model_RowInstance* shown = Model_RowOf(*this, parent))
    shown->Send(RowKey(Key::DRAGMOVE, row, xdelta, 1));
}

bool Model::CanDropSelectionBefore(int row, int xdelta, const QModelIndex& parent) {
  if (row == -1) row = ATEND;
  if (!parent.isValid()) return parentview.CanDropSelectionBefore(row, xdelta);
  Model_RowInstance* shown = Model_RowOf(*this, parent);
  return shown && shown->CanDropSelectionBefore(row, xdelta);
}

bool Model::SupportsSelect1() { return Model_state.select1executor != nullptr; }
bool Model::SupportsSelect2() { return Model_state.select2executor != nullptr; }
bool Model::SupportsMakeCurrent1() { return Model_state.makecurrent1executor != nullptr; }
