// The disk forms of the backend registrations and the instance entries.
#include "connect/forgetdb.h"

#include <algorithm>

#include "connect/forget.h"
#include "error/errors.h"

namespace {

// The first registration not before (origin, backend) in the sorted list.
std::vector<Forgetable_Registration>::iterator Place(std::vector<Forgetable_Registration>& registrations,
                                                     Natural origin, uint8_t backend) {
  // A linear search in a list kept sorted by origin, then backend: in (1,2), (1,5), (3,1) the
  // place of (1,4) is (1,5), where Add inserts it and Find sees no match.
  return std::find_if(registrations.begin(), registrations.end(), [&](const Forgetable_Registration& r) {
    return r.origin != origin ? r.origin > origin : r.backend >= backend;
  });
}

}  // namespace

Forgetable_Backends::Forgetable_Backends(Readable& in, const Structure*) {
  Natural count = 0;
  in.Read(count);
  int64_t remaining = in.Remaining();
  // Each registration is 13 bytes on disk, so a count larger than the bytes left is refused; a
  // negative Remaining means the length is unknown.
  if (!in.IsOk() || (remaining >= 0 && uint64_t(count) * 13 > uint64_t(remaining))) {
    in.SetNotOk();
    return;
  }
  registrations.resize(count);
  for (Forgetable_Registration& r : registrations) {
    in.Read(r.origin);
    in.ReadMem(&r.backend, 1);
    in.Read(r.number);
    in.Read(r.stamp);
    // next ends one past the largest number read: held numbers 0 and 4 give 5, so a new
    // registration never takes a held number.
    if (r.number >= next) next = r.number + 1;
  }
}

void Forgetable_Backends::Write(Writable& out) const {
  out.Write(unsigned(registrations.size()));
  for (const Forgetable_Registration& r : registrations) {
    out.Write(unsigned(r.origin));
    out.WriteMem(&r.backend, 1);
    out.Write(unsigned(r.number));
    out.Write(unsigned(r.stamp));
  }
}

Forgetable_Registration* Forgetable_Backends::Find(Natural origin, uint8_t backend) {
  auto it = Place(registrations, origin, backend);
  if (it == registrations.end() || it->origin != origin || it->backend != backend) return nullptr;
  return &*it;
}

Forgetable_Registration& Forgetable_Backends::Add(Natural origin, uint8_t backend) {
  auto it = Place(registrations, origin, backend);
  Forgetable_Registration record;
  record.origin = origin;
  record.backend = backend;
  record.number = next++;
  // Inserting at Place keeps the list sorted.
  return *registrations.insert(it, record);
}

void Forgetable_Backends::Remove(Natural origin, uint8_t backend) {
  Forgetable_Registration* record = Find(origin, backend);
  if (!record) AssertFail(ERROR_INTERNAL, "connect/forgetdb", 64);
  // The index is the pointer's distance from the start of the list.
  registrations.erase(registrations.begin() + (record - registrations.data()));
}

// The copies come in backend order, as the list is sorted.
std::vector<Forgetable_Registration> Forgetable_Backends::Of(Natural origin) const {
  std::vector<Forgetable_Registration> found;
  for (const Forgetable_Registration& r : registrations)
    if (r.origin == origin) found.push_back(r);
  return found;
}

Forgetable_Instance::Forgetable_Instance(Natural id, const Recno_Ref& record,
                                         const std::vector<Natural>& numbers)
    : forgetid(id), instance(record), dependencies(numbers) {}

Forgetable_Instance::Forgetable_Instance(Readable& in, const Structure*) {
  in.Read(forgetid);
  // An id no reader of this run holds stops the read here, leaving reader null and the entry
  // without instance or numbers.
  if (!in.IsOk() || !Convertable<Forgetable_Readable>::ExistsId(forgetid)) return;
  reader = &Convertable<Forgetable_Readable>::ConvertId(forgetid);
  instance = reader->ReadInstance(in);
  Natural count = 0;
  in.Read(count);
  int64_t remaining = in.Remaining();
  // Four bytes per number bound the count; a null instance refuses the entry.
  if (!in.IsOk() || instance.IsNull() || (remaining >= 0 && uint64_t(count) * 4 > uint64_t(remaining))) {
    in.SetNotOk();
    return;
  }
  dependencies.resize(count);
  for (Natural& number : dependencies) in.Read(number);
}

void Forgetable_Instance::Write(Writable& out) const {
  out.Write(unsigned(forgetid));
  instance->Write(out);
  out.Write(unsigned(dependencies.size()));
  for (Natural number : dependencies) out.Write(unsigned(number));
}
