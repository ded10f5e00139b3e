// The change-notice store records: the backend registrations kept as
// the one value of "FORGET-B", and the instance entries of "FORGET-I" (the
// reader's forget id, the instance, and the dependency numbers it was filed
// under, so that forgetting an entry can find all of its keys in "FORGET-D").
#pragma once

#include <cstdint>
#include <vector>

#include "persist/store_records.h"
#include "type/natural.h"
#include "type/recno.h"

class Forgetable_Readable;

// One registered (origin, backend): its registration number, which leads
// every key it files, and the stamp of the last notice it sent.
struct Forgetable_Registration {
  Natural origin = 0;
  uint8_t backend = 0;
  Natural number = 0;
  Natural stamp = 0;
};

// The value of "FORGET-B": the count of registrations, then each as origin
// (4), backend (1), number (4), stamp (4), sorted by (origin, backend). The
// next registration number is not stored: it follows the largest held.
struct Forgetable_Backends {
  typedef Store_Placeholder Structure;
  std::vector<Forgetable_Registration> registrations;
  Natural next = 0;

  Forgetable_Backends() = default;
  Forgetable_Backends(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return uint32_t(4 + 13 * registrations.size()); }
  uint32_t Hash() const { return 0; }
  void Flush() {}

  // The registration of (origin, backend), or null.
  Forgetable_Registration* Find(Natural origin, uint8_t backend);
  // Registers (origin, backend) under the next number, with stamp 0.
  Forgetable_Registration& Add(Natural origin, uint8_t backend);
  // Drops the registration of (origin, backend), which must exist.
  void Remove(Natural origin, uint8_t backend);
  // Copies of the origin's registrations, by backend.
  std::vector<Forgetable_Registration> Of(Natural origin) const;
};

// An entry of "FORGET-I": forget id (4), the instance in its disk form, the
// count of dependency numbers (4) and the numbers (4 each). An entry whose
// forget id names no reader of this run cannot be read past its id: it has
// no reader, no instance and no size.
struct Forgetable_Instance {
  typedef Store_Placeholder Structure;
  Natural forgetid = 0;
  Forgetable_Readable* reader = nullptr;
  Recno_Ref instance;
  std::vector<Natural> dependencies;

  Forgetable_Instance() = default;
  Forgetable_Instance(Natural id, const Recno_Ref& record, const std::vector<Natural>& numbers);
  Forgetable_Instance(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return uint32_t(8 + instance->DiskSize0() + 4 * dependencies.size()); }
};
