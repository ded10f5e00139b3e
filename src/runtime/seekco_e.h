// The seek column's run-time (tag -12): the n-th element of a group of the
// shared sorted view, skipping whole parts counted by a splitter over the
// view ("-SPLITTER", parts "-R"), and for positions that are the tail of
// the domain record, starting from the column's own cached answer at a
// smaller position. Always behind the stored strategy.
#pragma once

#include <cstdint>

#include "objects/seekco.h"
#include "runtime/categori.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/seccol.h"
#include "runtime/sorter.h"
#include "runtime/splitter.h"
#include "util/startup.h"
#include "type/sorted.h"

// What a seek part's count needs: the sorted view it walks.
struct SeekColumn_Instance {
  Sorter<-1>* sorter = nullptr;
};

template <int N>
struct SeekColumn_Value;

// The number of view records in a part.
template <>
struct SeekColumn_Value<-1> {
  typedef SeekColumn_Instance Instance;
  struct Cursor {
    Categorizer_PersistentCursor view;
  };

  uint32_t count = 0;

  bool Equal(const SeekColumn_Value& o) const { return count == o.count; }
  static bool Ascending(const Instance& i) { return i.sorter->Ascending(); }
  static void FlagDependencies(Instance& i, uint32_t flags) { i.sorter->FlagDependencies(flags); }
  // The first view record at or after start.
  static Recno_Level Init(Cursor& c, Instance& i, const Recno_Ref& group, const Recno_Ref& start) {
    return i.sorter->SorterFind(group, start, c.view, false, true);
  }
  // Counts record and steps on.
  Recno_Level ProcessNext(Cursor& c, Instance& i, const Recno_Ref&) {
    count++;
    return Recno_Level(i.sorter->StepNext(c.view.cursor), Level(1));
  }
  static void Finish(Cursor&) {}
  // The rest of a cut part is handed on whole.
  static Sorted00 Parcel(Cursor&, Instance&, const Recno_Ref&) { return Sorted00(); }
};

template <int N>
class SeekColumn_RunTime;

template <>
class SeekColumn_RunTime<-1> : public Splitter<SeekColumn_Value<-1>>, public Recursive {
 public:
  typedef Splitter<SeekColumn_Value<-1>> Engine;

  explicit SeekColumn_RunTime(SeekColumn& o) : SeekColumn_RunTime(o, Object_Context()) {}
  SeekColumn_RunTime(SeekColumn& o, const Object_Context& context);

  void Activate(Object* object, const Object_Context& context) override;

  Recno_Level Get(const Recno_Ref& record, Shareable_Values* shared);
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values* shared) { return Get(record, shared).first; }
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t flags) {
    position.FlagDependencies(flags);
    ref.FlagDependencies(flags);
    if (Engine::SetFlag(flags)) SeekColumn_Value<-1>::FlagDependencies(instance, flags);
  }
  // Reversible only over a global domain holder, whose one record this is.
  Recno_Ref Reverse(const Recno_Ref&, bool&) { return domain.CreateGlobal(); }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return ref.HolderOf(); }

 private:
  // The record at the n-th place (n >= 1) of group's view from start.
  Recno_Level Walk(const Recno_Ref& group, const Recno_Ref& start, Natural n, Level level);

  Sorter<-1>& sorter;
  const HolderRunTime_Base& type;
  ColumnRunTime_Base& position;
  HolderRunTime_Base& naturals;  // of the positions
  ColumnRunTime_Base& ref;
  HolderRunTime_Base& domain;
  ColumnRunTime_Base* myself = nullptr;
  HolderRunTime_Base& tailholder;
  bool istail;
  bool istailtail;
};

template <>
struct SecondaryColumn_Params<-12> {
  typedef SeekColumn_RunTime<-1> Evaluator;
};
