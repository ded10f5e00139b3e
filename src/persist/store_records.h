// Store records, the key and data records of the store's tables: a record is
// built from a stream (given its table's structure), writes itself, knows its
// disk size, compares, hashes and flushes.
#pragma once

#include <cstdint>

#include "persist/rw.h"

// The structure of records that hold no record numbers.
struct Store_Placeholder {};

// The key of a one-entry table.
struct Record_Empty {
  typedef Store_Placeholder Structure;
  Record_Empty() = default;
  Record_Empty(Readable&, const Structure*) {}
  void Write(Writable&) const {}
  uint32_t DiskSize() const { return 0; }
  uint32_t Hash() const { return 0; }
  void Flush() {}
  bool operator==(const Record_Empty&) const { return true; }
  bool operator<(const Record_Empty&) const { return false; }
};

// One to three naturals.
template <int N>
struct Record_NaturalN {
  typedef Store_Placeholder Structure;
  uint32_t n[N] = {};

  Record_NaturalN() = default;
  Record_NaturalN(Readable& in, const Structure*) {
    for (uint32_t& v : n) in.Read(v);
  }
  void Write(Writable& out) const {
    for (uint32_t v : n) out.Write(v);
  }
  uint32_t DiskSize() const { return 4 * N; }
  uint32_t Hash() const {
    uint32_t h = 0;
    for (uint32_t v : n) h = h * 0x9E3779B9u + v;
    return h;
  }
  void Flush() {}
  bool operator==(const Record_NaturalN& o) const {
    for (int i = 0; i < N; i++)
      if (n[i] != o.n[i]) return false;
    return true;
  }
  bool operator<(const Record_NaturalN& o) const {
    for (int i = 0; i < N; i++)
      if (n[i] != o.n[i]) return n[i] < o.n[i];
    return false;
  }
};

struct Record_Natural : Record_NaturalN<1> {
  using Record_NaturalN<1>::Record_NaturalN;
  Record_Natural() = default;
  explicit Record_Natural(uint32_t v) { n[0] = v; }
  uint32_t GetRef() const { return n[0]; }
};

struct Record_Natural2 : Record_NaturalN<2> {
  using Record_NaturalN<2>::Record_NaturalN;
  Record_Natural2() = default;
  Record_Natural2(uint32_t a, uint32_t b) { n[0] = a, n[1] = b; }
};

struct Record_Natural3 : Record_NaturalN<3> {
  using Record_NaturalN<3>::Record_NaturalN;
  Record_Natural3() = default;
  Record_Natural3(uint32_t a, uint32_t b, uint32_t c) { n[0] = a, n[1] = b, n[2] = c; }
};
