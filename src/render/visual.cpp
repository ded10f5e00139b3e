// The visual framework: instance registries, read steps and their
// dependency registration, deferred re-reading, event routing and the
// commit hooks. Broken invariants are fatal reports of reason 7; each check
// has its own fixed number.
#include "render/visual.h"

#include <QWidget>
#include <algorithm>

#include "error/errors.h"
#include "render/gui_shell.h"
#include "render/key.h"
#include "runtime/holderrt.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/mainmode.h"
#include "util/timer.h"

namespace {

constexpr const char* VISUAL_TAG = "render/visual";

[[noreturn]] void Visual_Fail(int line) { AssertFail(ERROR_INTERNAL, VISUAL_TAG, line); }

// The key under which an instance's read step is registered: its address
// plus one in the pointer half, so that it is never null.
Depend::Instance Visual_Key(uint32_t address) {
  return Depend::Instance{0, reinterpret_cast<const void*>(uintptr_t(address) + 1)};
}

}  // namespace

Visual_Instance* Visual_consumer = nullptr;

bool Visual_RecnoLess(const Recno_Ref& a, const Recno_Ref& b) {
  if (!a || !b) return !a && b;
  return a->CompressedCompare(*b) == -1;
}

bool Visual_RecnoEqual(const Recno_Ref& a, const Recno_Ref& b) {
  if (!a || !b) return !a && !b;
  return a->Equal(*b);
}

bool Visual_Less::operator()(const Visual_Instance* a, const Visual_Instance* b) const {
  return Visual_RecnoLess(a->GetRecno(), b->GetRecno());
}

// ---------------------------------------------------------------- foundry

Visual_Foundry::Visual_Foundry(HolderRunTime_Base& holder, const char* name, bool usetimer)
    : holder(holder), name(name), usetimer(usetimer) {}

Visual_Foundry::~Visual_Foundry() {
  if (!flushing) Visual_Fail(1011);
}

size_t Visual_Foundry::Find(const Recno_Ref& record) const {
  auto at = std::lower_bound(
      instances.begin(), instances.end(), record,
      [](const Visual_Instance* i, const Recno_Ref& r) { return Visual_RecnoLess(i->GetRecno(), r); });
  return size_t(at - instances.begin());
}

Visual_Instance* Visual_Foundry::Get(const Recno_Ref& record) const {
  size_t at = Find(record);
  if (at < instances.size() && Visual_RecnoEqual(instances[at]->GetRecno(), record)) return instances[at];
  return nullptr;
}

void Visual_Foundry::RegisterInstance(Visual_Instance* instance) {
  if (flushing) Visual_Fail(1007);
  instances.insert(instances.begin() + ptrdiff_t(Find(instance->GetRecno())), instance);
  instance->address = uint32_t(addresses.size());
  addresses.push_back(instance);
}

void Visual_Foundry::UnregisterInstance(Visual_Instance* instance) {
  if (flushing) Visual_Fail(1008);
  size_t at = Find(instance->GetRecno());
  while (at < instances.size() && instances[at] != instance &&
         Visual_RecnoEqual(instances[at]->GetRecno(), instance->GetRecno()))
    at++;
  if (at == instances.size() || instances[at] != instance) Visual_Fail(1009);
  if (instance->address < addresses.size() && addresses[instance->address] == instance)
    addresses[instance->address] = nullptr;
  instances.erase(instances.begin() + ptrdiff_t(at));
}

void Visual_Foundry::Postpone(const Recno_Ref& record) {
  if (updates.empty()) GuiShell_SpeedUp();
  updates.insert(record);
}

bool Visual_Foundry::Step() {
  if (updates.empty()) return false;
  if (usetimer) Timer::Start(false);
  do {
    Recno_Ref record = *updates.begin();
    updates.erase(updates.begin());
    Update(record);
  } while (!updates.empty() && !GuiShell_ShouldStop() && !Timer::IsOff());
  if (usetimer) Timer::Stop();
  return true;
}

void Visual_Foundry::Update(const Recno_Ref& record) {
  // Instances are told apart by address: a new instance may reuse the
  // memory of one deleted meanwhile, never its address.
  std::vector<uint32_t> done;
  for (;;) {
    Visual_Instance* next = nullptr;
    for (size_t at = Find(record);
         at < instances.size() && Visual_RecnoEqual(instances[at]->GetRecno(), record); at++) {
      if (std::find(done.begin(), done.end(), instances[at]->address) == done.end()) {
        next = instances[at];
        break;
      }
    }
    if (!next) return;
    done.push_back(next->address);
    next->StartUpdateStop();
  }
}

void Visual_Foundry::UpdateAll() {
  for (Visual_Instance* instance : instances) updates.insert(instance->GetRecno());
  // Stable: the newest instance of a record stays first.
  std::stable_sort(instances.begin(), instances.end(), Visual_Less());
}

bool Visual_Foundry::Consume(Visual_Instance* preferred, const Recno_Ref& record, const Key& key,
                             bool wontretry) {
  Visual_Instance* chosen = nullptr;
  for (size_t at = Find(record);
       at < instances.size() && Visual_RecnoEqual(instances[at]->GetRecno(), record); at++) {
    Visual_Instance* instance = instances[at];
    if (!instance->CanConsume()) continue;
    chosen = instance;
    if (!preferred || instance == preferred) break;
  }
  if (!chosen) return BlindConsume(record, key);
  Visual_Instance* previous = Visual_consumer;
  Visual_consumer = chosen;
  bool consumed = chosen->Consume(key, wontretry);
  Visual_consumer = previous;
  return consumed;
}

bool Visual_Foundry::BlindConsume(const Recno_Ref& record, const Key& key) {
  AutoUnlocker<String> frame;
  const std::string keyname = key.Name();
  String text = record ? record->ToString() : String();
  const std::string recordtext(text.Str() ? text.Str() : "", text.Length());
  WriteWarning("Throwing out key %s for %s", keyname.c_str(), recordtext.c_str());
  return true;
}

void Visual_Foundry::BeforeFlush() {
  if (flushing) Visual_Fail(1003);
  flushing = true;
  for (Visual_Instance* instance : instances) instance->BeforeFlush();
  // Both live in the general pool, which the commit empties.
  Updates().swap(updates);
  Addresses().swap(addresses);
}

void Visual_Foundry::AfterFlush() {
  if (!flushing) Visual_Fail(1004);
  addresses.resize(instances.size());
  for (size_t i = 0; i < instances.size(); i++) {
    Visual_Instance* instance = instances[i];
    instance->address = uint32_t(i);
    addresses[i] = instance;
    instance->AfterFlush();
  }
  UpdateAll();
  flushing = false;
}

bool Visual_Foundry::Recalculate(Instance& instance, Mark&, unsigned&, uint32_t) {
  const uintptr_t n = reinterpret_cast<uintptr_t>(instance.pointer) - 1;
  if (n >= addresses.size()) Visual_Fail(1012);
  if (Visual_Instance* shown = addresses[n]) Postpone(shown->GetRecno());
  // The instance registers again at its next read step.
  instance.pointer = nullptr;
  return false;
}

// ---------------------------------------------------------------- instance

Visual_Instance::Visual_Instance(Visual_Foundry& holder, const Recno_Ref& record)
    : holder(holder), recno(record) {
  holder.RegisterInstance(this);
}

Visual_Instance::~Visual_Instance() {
  if (Main_InPrematureClose()) return;
  if (started != 0) Visual_Fail(1010);
  holder.UnregisterInstance(this);
}

void Visual_Instance::Start() {
  if (started > 0) {
    started++;
    return;
  }
  holder.inupdate++;
  started = 1;
  startstep = Depend::ActiveStep();
  if (holder.usetimer) Timer::Start(false);
}

void Visual_Instance::Stop() {
  if (--started > 0) return;
  // Tested for every foundry: an untimed one may read inside a timed update.
  if (Timer::IsOff())
    holder.Postpone(recno.recno);
  else
    holder.PutSecondary(Visual_Key(address), startstep, Visual_Foundry::LEVEL, 0);
  if (holder.usetimer) Timer::Stop();
  holder.inupdate--;
}

Recno_Level Visual_Instance::GetFor0(ColumnRunTime_Base& column, const Recno_Ref& record) {
  if (started == 0) Visual_Fail(1001);
  return column.Get2(record, nullptr);
}

Recno_Ref Visual_Instance::Get1(ColumnRunTime_Base& column, HolderRunTime_Base& arguments,
                                const Recno_Ref& parameter) {
  if (!parameter) Visual_Fail(1002);
  return GetFor(column, arguments.CreateBuild(recno.recno, parameter));
}

void Visual_Instance::StartUpdateStop() {
  AutoUnlocker<String> frame;
  Start();
  Update();
  Stop();
}

QWidget* Visual_Instance::ActiveWindow() {
  return Visual_consumer ? Visual_consumer->ParentWindow() : nullptr;
}

QWidget* Visual_Instance::ActiveControl() {
  // A control's widget and instance are one object.
  if (!Visual_consumer || !Visual_consumer->ToControl()) return nullptr;
  return dynamic_cast<QWidget*>(Visual_consumer);
}

void Visual_Instance::BeforeFlush() { recno.Save(); }

void Visual_Instance::AfterFlush() { recno.Restore(holder.Holder()); }

Model_RowInstance* Visual_Instance::ToRow() { Visual_Fail(1005); }

Control_Instance* Visual_Instance::ToControl() { return nullptr; }

Window_Instance* Visual_Instance::ToWindow() { Visual_Fail(1006); }

QWidget* Visual_Instance::ParentWindow() { return nullptr; }

void Visual_Instance::Update() {}

bool Visual_Instance::CanConsume() { return true; }
