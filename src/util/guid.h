// GUIDs: 16-byte identifiers of the runs and servers that create records,
// held by values as 32-bit handles into one process-wide table that lives in
// the data file. Handles never change while the table lives; the table also
// knows each GUID's rank, so handles compare in GUID order cheaply.
#pragma once

#include <cstdint>
#include <vector>

#include "persist/rw.h"

class String;

// The 16 bytes, compared as four unsigned 32-bit words (little-endian).
struct Guid_Full {
  unsigned char bytes[16] = {};

  uint32_t Word(int i) const;
  bool IsEmpty() const;
  // -1, 0 or 1 in GUID order.
  static int Compare(const Guid_Full& a, const Guid_Full& b);
  static int FullCompare(const Guid_Full& a, const Guid_Full& b) { return Compare(a, b); }
  bool operator<(const Guid_Full& o) const { return Compare(*this, o) < 0; }
  bool operator==(const Guid_Full& o) const { return Compare(*this, o) == 0; }

  static Guid_Full Lowest();
  static Guid_Full Highest();
  // A new GUID from libuuid.
  static Guid_Full Generate();
  // Four naturals.
  void Write(Writable& out) const;
  static Guid_Full Read(Readable& in);
  String ToString() const;
};

struct Guid_Compressed {
  uint32_t compressed = 0;  // 0: no GUID; else a handle of the table (from 1)
};

class Guid : public Guid_Compressed {
 public:
  Guid() = default;
  // The handle of a GUID, which joins the table when new.
  explicit Guid(const Guid_Full& full);
  static Guid FromHandle(uint32_t handle);

  // The GUID of this run.
  static Guid Current();
  static Guid Lowest();
  static Guid Highest();
  // A text of exactly 16 bytes taken as the GUID's bytes.
  static Guid FromFullString(const String& text);
  String ToFullString() const;

  // The full form; an empty GUID marks the stream not ok and gives 0.
  static Guid ReadFull(Readable& in);
  static Guid ReadCompressed(Readable& in);
  void WriteFull(Writable& out) const;
  void WriteCompressed(Writable& out) const;

  Guid_Full Full() const;
  // GUID order; 0 before every GUID.
  static int Compare(Guid a, Guid b);
  static int FullCompare(Guid a, Guid b) { return Compare(a, b); }
  // Order of the handle numbers.
  static int CompressedCompare(Guid a, Guid b);
  bool Equal(Guid o) const { return compressed == o.compressed; }
  uint32_t Hash0() const { return compressed; }

  static void Setup();
  static void Start();
  static void Sync();
  static void Stop();
  static void Shutdown();

  // Handles in the table (for statistics and tests).
  static uint32_t Count();
  // The rank of a handle: its position in GUID order.
  static uint32_t Rank(Guid g);
};
