// The value column: cached per-record values read through their own
// dependency segments, and the refresh that drops them.
#include "runtime/valueco.h"

#include <vector>

#include "error/errors.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/timer.h"

// The segments map is built from segmentsname's text, so segmentsname must stay declared before
// segments.
ValueColumn::ValueColumn(const HolderRunTime_Base& holder, std::string_view name, int32_t period)
    : segmentsname(std::string(name) + "-SEGMENT"), period(period), segments(segmentsname.c_str(), &holder) {
  if (period != 0) Alarm::Register(this, period);
}

ValueColumn::~ValueColumn() {
  // Unregisters only when the constructor registered, that is for a period other than 0.
  if (period != 0) Alarm::Unregister(this);
}

Recno_Ref ValueColumn::GetValue(const Recno_Ref& record) {
  Counter::Increase();
  // A null record has no value and records no read and no cached entry.
  if (!record) return Recno_Ref();
  Recno_ValueGetter slot(*this, record);
  Level cachedlevel;
  Recno_Value cached = slot.GetValue(cachedlevel);
  if (!cached.IsNone()) return Recno_Ref(cached.GetRecno());

  // The read of the record's segment is registered before the calculation, so its reader is told
  // when a refresh reports the segment changed.
  Depend::SegmentRead(SegmentOf(record));
  Recno_Ref value = CalculateValue(record);
  // A null result is stored as code 0 rather than left empty.
  slot.ReplaceValue(value ? Recno_Value::Object(value.ref) : Recno_Value::Code(0), 0, Level(1));
  return value;
}

Depend_PrimarySegment ValueColumn::SegmentOf(const Recno_Ref& record) {
  Segments::Item item;
  segments.Lookup(item, Record_RecnoNotNull(record));
  if (item.exists) return segments.GetData(item).segment;

  // PutPrimary runs before the insert, so the map is looked up again and a segment stored
  // meanwhile is kept instead of the fresh one.
  Depend_PrimarySegment fresh = Depend::PutPrimary(true);
  segments.Lookup(item, Record_RecnoNotNull(record));
  if (item.exists) {
    WriteWarning("ValueColumn segment stored during calculation");
    return segments.GetData(item).segment;
  }
  ValueColumn_Segment data;
  data.segment = fresh;
  segments.Insert(item, data);
  segments.Release(item);
  return fresh;
}

void ValueColumn::Start() {
  AutoUnlocker<String> frame;
  std::vector<Depend_PrimarySegment> changed;
  if (segments.store) {
    changed.reserve(segments.store->size());
    // The entries go back to the pool now: a column refreshed every second
    // would otherwise pile them up until the next commit.
    for (const auto& [record, node] : *segments.store) {
      changed.push_back(node->data.segment);
      node->~Store_Node<ValueColumn_Segment>();
      FastMemory<0>::Deallocate(node, sizeof(Store_Node<ValueColumn_Segment>));
    }
  }
  // The changes are reported only after the map is flushed, so readers that recompute draw fresh
  // segments.
  segments.Flush();
  for (Depend_PrimarySegment segment : changed) Depend::PrimaryChanged(segment);
}

void ValueColumn::WakeUp() { Start(); }
