// The limited parcel, the cursors' pool and the refusals of the bag
// interface.
#include "runtime/bagrt.h"

#include "error/errors.h"
#include "util/alarm.h"

// Both refusals are fatal assertions and are declared noreturn, so callers need no code after
// them.
void BagRunTime_NoInsert() { AssertFail(ERROR_INTERNAL, "runtime/bagrt", 104); }
void BagRunTime_NoRemove() { AssertFail(ERROR_INTERNAL, "runtime/bagrt", 105); }

// Cursor memory is taken from and given back to the same FastMemory pool, with the size passed
// back on freeing.
void* BagRunTime_AllocateCursor(size_t size) { return FastMemory<0>::Check<72>::Allocate(size); }
void BagRunTime_FreeCursor(void* cursor, size_t size) { FastMemory<0>::Check<72>::Deallocate(cursor, size); }

bool BagRunTime_LimitedParcel::Push(const Recno_Ref& record) {
  // Returning false tells the cursor to stop pushing, so the walk ends once 63 points are held.
  if (result.size() >= LIMIT) return false;
  // The same record object as endbefore counts as reaching it without a compare; a null endbefore
  // sets no bound.
  if (endbefore && (record.ref == endbefore.ref || record.FullCompareNN(endbefore) >= 0)) return false;
  result.push_back(record);
  return true;
}

Sorted00 BagRunTime_CursorPrototype::LimitedParcel(const Recno_Ref& endbefore) {
  BagRunTime_LimitedParcel parcel(endbefore);
  Natural started = Alarm::Now2();
  ParcelRest(parcel);
  Natural took = Alarm::Now2() - started;
  // The slow walk is only reported; its result is still returned.
  if (took > 100) WriteWarning("Limited parcel too long %u ms size %u", took, unsigned(parcel.Size()));
  // Points arrive in push order, so they are sorted and deduplicated here before being returned.
  parcel.result.Sort(true);
  parcel.result.EraseDuplicates();
  return parcel.result;
}
