// The bag run-time interface (BagRunTime_Base), the registered run-time
// of one bag (BagRunTime), and the cursor and parcel protocol: Find places a
// cursor on the first element of a key's set at or after a start record;
// the cursor steps on and can offer split points of the rest of its walk,
// which the limited parcel gathers. Cursors live in the general pool and
// never outlive the step that made them.
#pragma once

#include <cstdint>
#include <utility>

#include "objects/bag.h"
#include "objects/runnable.h"
#include "type/recno.h"
#include "type/sorted.h"
#include "util/distinct.h"
#include "util/fastmem.h"
#include "util/level.h"
#include "util/timer.h"

class HolderRunTime_Base;

// A record with the level of what gave it (negative: pending).
typedef std::pair<Recno_Ref, Level> Recno_Level;

// Receives split points; false stops the pushing.
class BagRunTime_ParcelCallback {
 public:
  virtual bool Push(const Recno_Ref& record) = 0;

 protected:
  ~BagRunTime_ParcelCallback() = default;
};

// Gathers at most 63 split points that lie before endbefore (null: no bound).
class BagRunTime_LimitedParcel : public BagRunTime_ParcelCallback {
 public:
  static constexpr size_t LIMIT = 63;

  Recno_Ref endbefore;
  Sorted00 result;  // in push order

  explicit BagRunTime_LimitedParcel(const Recno_Ref& endbefore) : endbefore(endbefore) {}
  virtual ~BagRunTime_LimitedParcel() = default;

  bool Push(const Recno_Ref& record) override;
  size_t Size() const { return result.size(); }
  const Sorted00& Limit() const { return result; }
};

class BagRunTime_CursorPrototype : public Distinct {
 public:
  // Pushes every stride-th element of the rest of the walk, the stride being
  // the number of elements passed since Find (the current one included),
  // until the callback refuses or the set ends. May move the cursor.
  virtual void ParcelRest(BagRunTime_ParcelCallback& callback) = 0;
  // The split points before endbefore: at most 63, sorted, without
  // duplicates. A walk that took more than 100 ms is reported.
  Sorted00 LimitedParcel(const Recno_Ref& endbefore);
};

// Cursors come from the general pool.
void* BagRunTime_AllocateCursor(size_t size);
void BagRunTime_FreeCursor(void* cursor, size_t size);

template <class R>
class BagRunTime_Cursor : public BagRunTime_CursorPrototype {
 public:
  // The element after the current one (start null), or the first at or
  // after start (which lies beyond the current element); null at the end.
  // The level is that of this step alone.
  virtual Recno_Level StepNext(const R& start) = 0;

  static void* operator new(size_t size) { return BagRunTime_AllocateCursor(size); }
  static void operator delete(void* cursor, size_t size) { BagRunTime_FreeCursor(cursor, size); }
};

// ((first element at or after start, level), cursor or null); the caller
// deletes every cursor it receives.
typedef std::pair<Recno_Level, BagRunTime_Cursor<Recno_Ref>*> BagRunTime_Found;

// Refusals of the operations only changeable bags answer.
[[noreturn]] void BagRunTime_NoInsert();
[[noreturn]] void BagRunTime_NoRemove();

// T: the run-time of the element holder; H: of the key holder.
template <class T, class H>
class BagRunTime_TypedBase {
 public:
  virtual void Insert(const Recno_Ref& /*element*/, const Recno_Ref& /*key*/) { BagRunTime_NoInsert(); }
  virtual void Remove(const Recno_Ref& /*element*/, const Recno_Ref& /*key*/) { BagRunTime_NoRemove(); }
  // The first element of key's set at or after start (null: the first).
  virtual BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) = 0;
  // The largest cost one Find can incur; above 31 is expensive.
  virtual Cost GetMaxCost() = 0;
  // Marks this run-time and what it reads with one executor's bits.
  virtual void FlagDependencies(uint32_t flags) = 0;
  virtual const T& TypeOf() = 0;
  virtual const H& HolderOf() = 0;

 protected:
  ~BagRunTime_TypedBase() = default;
};

class BagRunTime_Base : public BagRunTime_TypedBase<HolderRunTime_Base, HolderRunTime_Base> {
 protected:
  ~BagRunTime_Base() = default;
};

// The registered run-time of one bag, entered under the empty context of
// its bag (a second one is fatal).
class BagRunTime : public Runnable_RunTime<BagRunTime>, public BagRunTime_Base {
 public:
  BagRunTime(const char* name, Bag& bag) : Runnable_RunTime<BagRunTime>(Object_Context(), *this, name, bag) {}
};

// A cursor over another form of records (over HolderRunTime_Base both forms
// are Recno_Ref, so records pass unchanged); owns the wrapped cursor.
template <class T>
class BagRunTime_RecnoRefToRecnoCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  const T& type;
  BagRunTime_Cursor<Recno_Ref>& cursor;

  BagRunTime_RecnoRefToRecnoCursor(const T& type, BagRunTime_Cursor<Recno_Ref>& cursor)
      : type(type), cursor(cursor) {}
  ~BagRunTime_RecnoRefToRecnoCursor() override { delete &cursor; }

  Recno_Level StepNext(const Recno_Ref& start) override { return cursor.StepNext(start); }
  void ParcelRest(BagRunTime_ParcelCallback& callback) override { cursor.ParcelRest(callback); }
};

template <class T>
class BagRunTime_RecnoToRecnoRefCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  const T& type;
  BagRunTime_Cursor<Recno_Ref>& cursor;

  BagRunTime_RecnoToRecnoRefCursor(const T& type, BagRunTime_Cursor<Recno_Ref>& cursor)
      : type(type), cursor(cursor) {}
  ~BagRunTime_RecnoToRecnoRefCursor() override { delete &cursor; }

  Recno_Level StepNext(const Recno_Ref& start) override { return cursor.StepNext(start); }
  void ParcelRest(BagRunTime_ParcelCallback& callback) override { cursor.ParcelRest(callback); }
};
