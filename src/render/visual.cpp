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
  // Recalculate undoes this: the pointer minus one is the index into addresses, so address 0 is
  // stored as pointer 1.
  return Depend::Instance{0, reinterpret_cast<const void*>(uintptr_t(address) + 1)};
}

}  // namespace

// Set around each Consume and restored after it, so a nested Consume unwinds back to the outer
// consumer.
Visual_Instance* Visual_consumer = nullptr;

bool Visual_RecnoLess(const Recno_Ref& a, const Recno_Ref& b) {
  // An empty record sorts before any other, and two empty records are equal. Otherwise the order
  // is CompressedCompare returning -1.
  if (!a || !b) return !a && b;
  return a->CompressedCompare(*b) == -1;
}

bool Visual_RecnoEqual(const Recno_Ref& a, const Recno_Ref& b) {
  if (!a || !b) return !a && !b;
  return a->Equal(*b);
}

bool Visual_Less::operator()(const Visual_Instance* a, const Visual_Instance* b) const {
  ++*compares;
  if (Visual_RecnoLess(a->GetRecno(), b->GetRecno())) return true;
  if (Visual_RecnoLess(b->GetRecno(), a->GetRecno())) return false;
  // Among equal records the higher serial, which is the newer instance, comes first. So Get and
  // FirstOf find the newest instance of a record first.
  return a->serial > b->serial;
}

// These two overloads compare an instance with a bare record, so Find can search by record alone.
bool Visual_Less::operator()(const Visual_Instance* a, const Recno_Ref& b) const {
  ++*compares;
  return Visual_RecnoLess(a->GetRecno(), b);
}

bool Visual_Less::operator()(const Recno_Ref& a, const Visual_Instance* b) const {
  ++*compares;
  return Visual_RecnoLess(a, b->GetRecno());
}

// ---------------------------------------------------------------- foundry

Visual_Foundry::Visual_Foundry(HolderRunTime_Base& holder, const char* name, bool usetimer)
    : holder(holder), name(name), usetimer(usetimer) {}

Visual_Foundry::~Visual_Foundry() {
  // A foundry may be destroyed only between BeforeFlush and AfterFlush, while flushing is set.
  if (!flushing) Visual_Fail(1011);
}

Visual_Foundry::Instances::const_iterator Visual_Foundry::Find(const Recno_Ref& record) const {
  return instances.lower_bound(record);
}

template <class Take>
Visual_Instance* Visual_Foundry::FirstOf(const Recno_Ref& record, Take take) const {
  // Walks from the first instance not below record while the records stay equal, so take sees the
  // newest instance first.
  for (auto at = Find(record); at != instances.end() && Visual_RecnoEqual((*at)->GetRecno(), record); ++at)
    if (take(*at)) return *at;
  return nullptr;
}

Visual_Instance* Visual_Foundry::Get(const Recno_Ref& record) const {
  return FirstOf(record, [](const Visual_Instance*) { return true; });
}

void Visual_Foundry::RegisterInstance(Visual_Instance* instance) {
  if (flushing) Visual_Fail(1007);
  // serial counts up from 1. address is the instance's index in addresses, which only grows
  // between flushes, so no two instances share an address until the next flush.
  instance->serial = ++born;
  instances.insert(instance);
  instance->address = uint32_t(addresses.size());
  addresses.push_back(instance);
}

void Visual_Foundry::UnregisterInstance(Visual_Instance* instance) {
  if (flushing) Visual_Fail(1008);
  auto at = instances.find(instance);
  if (at == instances.end() || *at != instance) Visual_Fail(1009);
  if (instance->address < addresses.size() && addresses[instance->address] == instance)
    addresses[instance->address] = nullptr;
  instances.erase(at);
}

void Visual_Foundry::Postpone(const Recno_Ref& record) {
  // The shell is sped up only when updates goes from empty to holding a record.
  if (updates.empty()) GuiShell_SpeedUp();
  updates.insert(record);
}

bool Visual_Foundry::Step() {
  if (updates.empty()) return false;
  // Updates at least one record, then goes on until none are left, the shell asks to stop, or the
  // timer is off. The result tells whether there was any work.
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
    // The search restarts on each pass because an update may add or remove instances of the
    // record. done holds the addresses already updated, so each instance runs once.
    Visual_Instance* next = FirstOf(record, [&done](const Visual_Instance* instance) {
      return std::find(done.begin(), done.end(), instance->address) == done.end();
    });
    if (!next) return;
    done.push_back(next->address);
    next->StartUpdateStop();
  }
}

void Visual_Foundry::UpdateAll() {
  // Only queues the records; Step does the reading later.
  for (Visual_Instance* instance : instances) updates.insert(instance->GetRecno());
}

bool Visual_Foundry::Consume(Visual_Instance* preferred, const Recno_Ref& record, const Key& key,
                             bool wontretry) {
  Visual_Instance* chosen = nullptr;
  // Without preferred, the newest instance that can consume is taken. With preferred, it is taken
  // if it can consume; otherwise the last, oldest, instance that can consume is taken. When no
  // instance can consume, the key goes to BlindConsume.
  for (auto at = Find(record); at != instances.end() && Visual_RecnoEqual((*at)->GetRecno(), record); ++at) {
    Visual_Instance* instance = *at;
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
  // The key is only logged; returning true counts it as handled.
  WriteWarning("Throwing out key %s for %s", keyname.c_str(), recordtext.c_str());
  return true;
}

void Visual_Foundry::BeforeFlush() {
  if (flushing) Visual_Fail(1003);
  flushing = true;
  // Each instance saves its record first. The swaps with empty containers free the storage itself,
  // not just the contents.
  for (Visual_Instance* instance : instances) instance->BeforeFlush();
  // Both live in the general pool, which the commit empties.
  Updates().swap(updates);
  Addresses().swap(addresses);
}

void Visual_Foundry::AfterFlush() {
  if (!flushing) Visual_Fail(1004);
  addresses.reserve(instances.size());
  for (Visual_Instance* instance : instances) {
    // Addresses are handed out anew in set order, so an instance's address after a flush may
    // differ from its address before.
    instance->address = uint32_t(addresses.size());
    addresses.push_back(instance);
    instance->AfterFlush();
  }
  // The records read back may compare in another order: then the tree is
  // made again (by age among equal records, the newest first as before).
  if (!std::is_sorted(instances.begin(), instances.end(), instances.key_comp())) {
    Instances sorted(instances.begin(), instances.end(), instances.key_comp());
    instances.swap(sorted);
  }
  // Every record is queued for re-reading after the flush.
  UpdateAll();
  flushing = false;
}

bool Visual_Foundry::Recalculate(Instance& instance, Mark&, unsigned&, uint32_t) {
  // The key comes from Visual_Key: pointer 5 means address 4. An address past the table ends the
  // run.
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
  // During a premature close, the checks and the unregistering are skipped.
  if (Main_InPrematureClose()) return;
  if (started != 0) Visual_Fail(1010);
  holder.UnregisterInstance(this);
}

void Visual_Instance::Start() {
  // Nested Start calls are only counted. The outermost one takes the active step and, for a timed
  // foundry, starts the timer.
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
  // Only the outermost Stop acts. If the timer is off, the record is postponed for another read;
  // otherwise the step is registered as a dependency under Visual_Key(address).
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
  // Reads are allowed only between Start and Stop.
  if (started == 0) Visual_Fail(1001);
  return column.Get2(record, nullptr);
}

Recno_Ref Visual_Instance::Get1(ColumnRunTime_Base& column, HolderRunTime_Base& arguments,
                                const Recno_Ref& parameter) {
  if (!parameter) Visual_Fail(1002);
  // Reads the column at the key (this instance's record, parameter); an empty parameter ends the
  // run.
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

// ToRow and ToWindow end the run unless a subclass overrides them, while ToControl gives null.
Model_RowInstance* Visual_Instance::ToRow() { Visual_Fail(1005); }

Control_Instance* Visual_Instance::ToControl() { return nullptr; }

Window_Instance* Visual_Instance::ToWindow() { Visual_Fail(1006); }

QWidget* Visual_Instance::ParentWindow() { return nullptr; }

void Visual_Instance::Update() {}

bool Visual_Instance::CanConsume() { return true; }
