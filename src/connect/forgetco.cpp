// The change-notice consumer: filing, notices, missed-notice questions and
// the reset of an origin.
#include "connect/forgetco.h"

#include <algorithm>

#include "connect/compress.h"
#include "connect/forget.h"
#include "error/errors.h"
#include "persist/writetok.h"
#include "util/autounlo.h"

// Set by the make hook and cleared by the drop hook, so every other hook tests it before use.
Forgetable_Consumer* Forgetable_consumer = nullptr;

namespace {

// Keys become the entry numbers they name, sorted and each listed once, so an entry filed under
// several numbers is dropped a single time: keys (r,10,7), (r,12,7), (r,12,3) give 3, 7.
std::vector<Natural> EntriesOf(const std::vector<Record_Natural3>& keys) {
  std::vector<Natural> entries;
  entries.reserve(keys.size());
  for (const Record_Natural3& key : keys) entries.push_back(key.n[2]);
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

}  // namespace

Forgetable_Consumer::Forgetable_Consumer()
    : Communicable_Writable("CHANGES-QUESTION"), Communicable_Readable("CHANGES-ANSWER") {}

void Forgetable_Consumer::Install() {
  Forgetable_consumerhooks.make = [] {
    if (!Forgetable_consumer) Forgetable_consumer = new Forgetable_Consumer();
  };
  // Whichever reader is destroyed, the consumer goes, and the hooks turn into no-ops.
  Forgetable_consumerhooks.drop = [] {
    delete Forgetable_consumer;
    Forgetable_consumer = nullptr;
  };
  Forgetable_consumerhooks.save = [](const Recno_Ref& instance, Natural origin, uint8_t backend,
                                     Natural forgetid, const std::vector<Natural>& numbers) {
    if (Forgetable_consumer) Forgetable_consumer->Save(instance, origin, backend, forgetid, numbers);
  };
  Forgetable_consumerhooks.reset = [](Natural origin) {
    if (Forgetable_consumer) Forgetable_consumer->Reset(origin);
  };
  Forgetable_consumerhooks.start = [](Natural origin) {
    if (Forgetable_consumer) Forgetable_consumer->Start(origin);
  };
}

// The question carries only the stamp and goes as AUX, which the engine counts neither as a
// pending read nor as a pending write.
void Forgetable_Consumer::Ask(Natural origin, uint8_t backend, Natural stamp) {
  auto* token = new WriteToken();
  token->Write(unsigned(stamp));
  Communicable_Writable::Write(token, Protocol_MessageTypes::AUX, origin, backend);
}

void Forgetable_Consumer::Save(const Recno_Ref& instance, Natural origin, uint8_t backend, Natural forgetid,
                               const std::vector<Natural>& numbers) {
  // An answer with no numbers is not filed and registers nothing.
  if (numbers.empty()) return;
  if (instance.IsNull()) AssertFail(ERROR_INTERNAL, "connect/forgetco", 40);
  Forgetable_Backends& all = backends.GetDirty();
  Natural registration = 0;
  // The first filing from an (origin, backend) pair registers it and asks at once for missed
  // notices, with the stamp 0 a new registration holds.
  if (Forgetable_Registration* known = all.Find(origin, backend)) {
    registration = known->number;
  } else {
    registration = all.Add(origin, backend).number;
    WriteWarning("Registering backend %u %u %u", origin, unsigned(backend), registration);
    Ask(origin, backend, 0);
  }
  // The entry keeps its numbers so that Drop can find its keys without a scan.
  Natural entry = instances.Push(0, Forgetable_Instance(forgetid, instance, numbers));
  for (Natural number : numbers) {
    Store_Item item;
    dependencies.Lookup(item, Record_Natural3(registration, number, entry));
    // The entry number is new and the numbers strictly ascend, so an existing key means the store
    // is inconsistent.
    if (dependencies.Exists(item)) AssertFail(ERROR_INTERNAL, "connect/forgetco", 54);
    dependencies.Insert(item, Record_Empty());
    dependencies.Release(item);
  }
}

std::pair<bool, WriteToken*> Forgetable_Consumer::Read(Compressable_Context& context, bool, Readable& in,
                                                       bool readonly, Recno_Ref&, Natural&, Recno_Ref&) {
  // Every outcome, a malformed notice included, reports the message handled with no answer.
  const std::pair<bool, WriteToken*> handled{true, nullptr};
  Natural count = 0;
  in.Read(count);
  int64_t remaining = in.Remaining();
  // Each range is two 4-byte numbers and the stamp adds 4: 3 ranges need 28 bytes, so 27 left is
  // refused. A negative Remaining means an unknown length and skips the check.
  if (in.IsOk() && remaining >= 0 && uint64_t(count) * 8 + 4 > uint64_t(remaining)) {
    WriteWarning("CHANGES-ANSWER - notice of %u ranges cut short", count);
    in.SetNotOk();
    return handled;
  }
  std::vector<std::pair<Natural, Natural>> ranges;
  if (remaining >= 0) ranges.reserve(count);
  for (Natural i = 0; i < count && in.IsOk(); i++) {
    std::pair<Natural, Natural> range;
    in.Read(range.first);
    in.Read(range.second);
    ranges.push_back(range);
  }
  Natural stamp = 0;
  in.Read(stamp);
  if (!in.IsOk()) {
    WriteWarning("CHANGES-ANSWER - notice cut short");
    return handled;
  }
  if (!in.Exhausted()) {
    WriteWarning("CHANGES-ANSWER - bytes after the notice");
    in.SetNotOk();
    return handled;
  }
  // A repeated message is only checked: stamp and filings stay as they are.
  if (readonly) return handled;

  // A range whose first number lies past its last names nothing.
  ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const auto& r) { return r.first > r.second; }),
               ranges.end());
  std::sort(ranges.begin(), ranges.end());
  // The pair is the connection and backend the notice came on; an unregistered pair has nothing
  // filed and keeps no stamp.
  Forgetable_Registration* known = backends.GetDirty().Find(context.ConnectionId(), context.Backend());
  if (!known) {
    WriteWarning("changes from unregistered backend");
    return handled;
  }
  // This stamp is what Start sends in its next question to this backend.
  known->stamp = stamp;
  Natural registration = known->number;
  Unfile(registration, Collect(registration, ranges), true);
  return handled;
}

// Walks FORGET-D forward once, Near moving key to the first stored key not below it. Ranges
// (3,5),(10,12) with numbers 4, 7, 11, 20: 4 is taken, 7 jumps the walk to 10 and finds 11, taken,
// and 20 passes the last range and ends it.
std::vector<Record_Natural3> Forgetable_Consumer::Collect(
    Natural registration, const std::vector<std::pair<Natural, Natural>>& ranges) {
  std::vector<Record_Natural3> keys;
  if (ranges.empty()) return keys;
  size_t current = 0;
  Store_Item item;
  Record_Natural3 key(registration, ranges[0].first, 0);
  bool found = dependencies.Near(item, key);
  while (found && key.n[0] == registration) {
    Natural number = key.n[1];
    // Ranges are sorted by their first number: one the walk has passed
    // cannot match again.
    while (current < ranges.size() && number > ranges[current].second) current++;
    if (current == ranges.size()) break;
    if (number < ranges[current].first) {
      // The gap up to the next range holds nothing wanted: jump over it.
      dependencies.Release(item);
      key = Record_Natural3(registration, ranges[current].first, 0);
      found = dependencies.Near(item, key);
      continue;
    }
    keys.push_back(key);
    found = dependencies.Next(item, key);
  }
  dependencies.Release(item);
  return keys;
}

// Scans every key of the registration even for one entry, as the entry number is the key's last
// part.
std::vector<Record_Natural3> Forgetable_Consumer::KeysOf(Natural registration, Natural forentry) {
  std::vector<Record_Natural3> keys;
  Store_Item item;
  Record_Natural3 key(registration, 0, 0);
  for (bool found = dependencies.Near(item, key); found && key.n[0] == registration;
       found = dependencies.Next(item, key))
    if (forentry == 0 || key.n[2] == forentry) keys.push_back(key);
  dependencies.Release(item);
  return keys;
}

// Without mustexist a key already gone is passed over, as Drop meets keys Unfile deleted just
// before.
void Forgetable_Consumer::DeleteKey(const Record_Natural3& key, bool mustexist) {
  Store_Item item;
  dependencies.Lookup(item, key);
  if (dependencies.Exists(item))
    dependencies.Delete(item);
  else if (mustexist)
    AssertFail(ERROR_INTERNAL, "connect/forgetco", 154);
  dependencies.Release(item);
}

void Forgetable_Consumer::Drop(Natural registration, Natural entry, bool forget) {
  AutoUnlocker<String> frame;
  // A forget id naming no reader of this run leaves reader null, the entry read only up to its id.
  Forgetable_Instance record = instances.Get(0, entry);
  if (!record.reader) {
    // Its size is unknown without its reader: the block stays, unnamed.
    WriteWarning("Forget entry %u names no reader (forget id %u): dropped", entry, record.forgetid);
    // Without the dependency list, the keys are found by scanning the registration.
    for (const Record_Natural3& key : KeysOf(registration, entry)) DeleteKey(key, true);
    return;
  }
  // Keys in the notice's ranges are already deleted, so missing ones are allowed.
  for (Natural number : record.dependencies) DeleteKey(Record_Natural3(registration, number, entry), false);
  instances.Pop(0, entry);
  if (forget) record.reader->Forget(record.instance);
}

void Forgetable_Consumer::Unfile(Natural registration, const std::vector<Record_Natural3>& keys,
                                 bool forget) {
  // All keys go first, so the Drop calls that follow skip them.
  for (const Record_Natural3& key : keys) DeleteKey(key, true);
  for (Natural entry : EntriesOf(keys)) Drop(registration, entry, forget);
}

void Forgetable_Consumer::Start(Natural origin) {
  // Each registration is asked with the stamp of the last notice it sent.
  for (const Forgetable_Registration& r : backends.Get().Of(origin)) Ask(origin, r.backend, r.stamp);
}

void Forgetable_Consumer::Reset(Natural origin) {
  // Of returns copies, so removing registrations inside the loop leaves its list intact; readers
  // are not told.
  for (const Forgetable_Registration& r : backends.Get().Of(origin)) {
    backends.GetDirty().Remove(origin, r.backend);
    Unfile(r.number, KeysOf(r.number, 0), false);
  }
}
