// The objects' root base classes: Distinct (a virtual
// destructor), Lockable (reference counted) and Identifiable (a number that
// can be written to streams).
#pragma once

#include <cstdint>

#include "type/natural.h"

class Writable;

class Distinct {
 public:
  Distinct() = default;
  Distinct(const Distinct&) = default;
  Distinct& operator=(const Distinct&) = default;
  virtual ~Distinct() = default;
};

// Deleted through its virtual destructor when the last reference goes.
class Lockable : public Distinct {
 public:
  Lockable() = default;
  // A copy is a new object: it starts without references.
  Lockable(const Lockable&) : Distinct() {}
  Lockable& operator=(const Lockable&) { return *this; }

  void Lock() { lockcount++; }
  // The caller holds a reference; the last one deletes the object.
  void Unlock() {
    if (--lockcount == 0) Destroy();
  }
  void Destroy() { delete this; }
  uint32_t LockCount() const { return lockcount; }

 protected:
  uint32_t lockcount = 0;
};

class Identifiable : public Distinct {
 public:
  explicit Identifiable(Natural id) : identifid(id) {}
  Natural GetId() const { return identifid; }
  // Writes the number as a natural.
  void WriteId(Writable& w) const;
  // Writes the object's number, or 0 for no object.
  static void WriteId2(const Identifiable* object, Writable& w);

 protected:
  Natural identifid;
};
