// The per-record cache of computed columns: the cached evaluation, keeping
// costly values with their dependency registration, and their
// recalculation by the dependency engine.
#include "runtime/seccol.h"

#include <cstdlib>

#include "error/errors.h"
#include "runtime/holderrt.h"
#include "util/autounlo.h"

namespace {

// The value slot keeps a non-null answer as an object and a null answer as code 0, so a null
// answer is cached as well.
Recno_Value SlotValue(const Recno_Ref& value) {
  return value ? Recno_Value::Object(value.ref) : Recno_Value::Code(0);
}

// A record or value as text for the recalculation report: its holder's
// text when the holder is known.
std::string ValueText(const HolderRunTime_Base* holder, const Recno_Ref& value, bool full) {
  // A missing record prints as "null". Otherwise the holder's text is used, or the record's own
  // ToString when no holder is given, which is empty if that string has no data.
  if (!value) return "null";
  if (holder) {
    StdString text = const_cast<HolderRunTime_Base*>(holder)->RecnoToString(value, full);
    return std::string(text.data(), text.size());
  }
  String text = value->ToString();
  return std::string(text.Str() ? text.Str() : "", text.Length());
}

}  // namespace

// The cache's key holder is the run-time of the column's record holder, and its value holder is
// the run-time of the column's type.
SecondaryColumn_Description SecondaryColumn_Describe(Column& column) {
  SecondaryColumn_Description d;
  d.name = column.GetName();
  d.key = column.HolderOf()->RunTime().Get();
  d.value = column.TypeOf()->RunTime().Get();
  d.isstatic = column.Static();
  return d;
}

void SecondaryColumn_NotStatic() { AssertFail(ERROR_INTERNAL, "runtime/seccol", 278); }

SecondaryColumn_Base::SecondaryColumn_Base(const SecondaryColumn_Description& column)
    : PersistentColumn(column.name, column.key, column.value), is_static(column.isstatic) {}

SecondaryColumn_Base::~SecondaryColumn_Base() = default;

Recno_Level SecondaryColumn_Base::Get2(const Recno_Ref& record, Shareable_Values*) {
  // While the timer is off, nothing is read or cached, and the answer is null at level -1.
  if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
  Counter::Increase();
  // work counts the cost of this request, which goes to the value slot with the answer.
  Counter work;
  Recno_ValueGetter slot(*this, record);
  Level cachedlevel;
  Recno_Value cached = slot.GetValue(cachedlevel);
  if (!cached.IsNone()) return Recno_Level(Recno_Ref(cached.GetRecno()), cachedlevel);

  // A static column never uses the store or the dependency engine; its value is evaluated and kept
  // in the slot only.
  if (is_static) {
    Recno_Level result = Evaluate(record);
    // Evaluation may switch the timer off; the partial result must then not reach the slot.
    if (Timer::IsOff()) return Recno_Level(Recno_Ref(), Level(-1));
    slot.ReplaceValue(SlotValue(result.first), work.Cost(), result.second);
    return result;
  }

  Recno_Level result(Recno_Ref(), Level(1));
  Depend_PrimarySegment segment = 0;
  // A store hit supplies the value, level and segment without evaluating.
  if (!ExistsGet(record, result, segment)) {
    result = Evaluate(record);
    if (Timer::IsOff()) {
      result = Recno_Level(Recno_Ref(), Level(-1));
    } else if (work.IsTooBigReset(false)) {
      // A pending value that read nothing could never be recalculated.
      bool readsomething = Depend::ActiveStep() > slot.step;
      // A value that is not pending is always stored once its work is too big. A pending one is
      // stored only if it registered reads after slot.step, the mark ExistsPut registers from.
      if (!result.second.Pending() || readsomething) {
        ExistsPut(slot.step, record, result, segment);
        slot.Reset();
      }
    }
  }
  if (Timer::IsOff()) return result;
  // A stored value, found or just put, is read through its segment so that the caller depends on
  // it, and its level is increased.
  if (segment != 0) {
    Depend::SegmentRead(segment);
    result.second.Increase();
  }
  slot.ReplaceValue(SlotValue(result.first), work.Cost(), result.second);
  return result;
}

bool SecondaryColumn_Base::ExistsGet(const Recno_Ref& record, Recno_Level& result,
                                     Depend_PrimarySegment& segment) {
  Cells::Item item;
  cells.Lookup(item, Record_RecnoNotNull(record));
  if (!item.exists) return false;
  const PersistentColumn_RecnoSegment& data = cells.GetData(item);
  result = Recno_Level(data.value.recno, data.level);
  segment = data.segment;
  return true;
}

void SecondaryColumn_Base::ExistsPut(Depend::Mark mark, const Recno_Ref& record, const Recno_Level& result,
                                     Depend_PrimarySegment& segment) {
  // The new segment is written back to the caller, so Get2 reads the entry it has just stored.
  segment = Depend::PutPrimary(true);
  PersistentColumn_RecnoSegment data;
  data.value = Record_RecnoOrNull(result.first);
  data.level = result.second;
  data.segment = segment;
  const Entry* entry = &*cells.InsertNew(Record_RecnoNotNull(record), data);
  // The entry is registered with the reads since mark at the absolute value of its level; for
  // example, level -3 registers 3.
  PutSecondary(Instance{0, entry}, mark, unsigned(std::abs(result.second.Get())), 0);
}

// The stored record is evaluated afresh. The same value and level change nothing. Otherwise
// readers of the segment are told, a report may be written, and the entry is overwritten. Every
// path returns false.
bool SecondaryColumn_Base::Recalculate(Instance& instance, Mark&, unsigned& level, uint32_t) {
  if (!instance.pointer) AssertFail(ERROR_INTERNAL, "persist/store", 617);
  const Entry* entry = static_cast<const Entry*>(instance.pointer);
  Recno_Ref record = entry->first.recno;
  PersistentColumn_RecnoSegment& data = entry->second->data;
  Recno_Level result = Evaluate(record);
  if (result.first.Equal(data.value.recno) && result.second == data.level) return false;
  // When the timer has switched off during evaluation, the old stored value stays.
  if (Timer::IsOff()) return false;
  level = unsigned(std::abs(result.second.Get()));
  Depend::PrimaryChanged(data.segment);
  if (Depend::ShouldReport()) {
    AutoUnlocker<String> frame;
    WriteWarning("Recalculate - changed: SecondaryColumn %s: %s = %s%s -> %s%s", "unknown",
                 ValueText(BaseHolderOf(), record, true).c_str(),
                 ValueText(BaseTypeOf(), data.value.recno, false).c_str(),
                 data.level.Pending() ? " pending" : "", ValueText(BaseTypeOf(), result.first, false).c_str(),
                 result.second.Pending() ? " pending" : "");
  }
  data.value = Record_RecnoOrNull(result.first);
  data.level = result.second;
  return false;
}

// The warning names the column by its id.
void SecondaryColumn_Base::Report(const char* text, const Instance&) {
  WriteWarning("SecondaryColumn %u - %s", unsigned(GetId()), text);
}
