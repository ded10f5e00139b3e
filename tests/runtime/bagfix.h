// A test bag kind over naturals: each key's set is a list the test fills;
// its strategy answers at the levels the test sets, counts finds, steps,
// cost requests and marks, passes marks on to the bags
// it reads, and its cursor can take test time while parcelling or offer a
// scripted list of split points.
#pragma once

#include <map>
#include <vector>

#include "kindfix.h"
#include "runtime/secbag.h"
#include "support/fakeclock.h"

struct ListPlan {
  std::map<Natural, std::vector<Natural>> sets;  // ascending
  Cost cost = Cost(0);
  int costs = 0;
  std::vector<uint32_t> flagged;
  std::vector<BagRunTime_Base*> reads;
  FakeClock* clock = nullptr;
  uint64_t parcelms = 0;         // test time one ParcelRest takes
  std::vector<Natural> offered;  // split points to offer instead of the stride rule
  int inserts = 0, removes = 0;
  Level level = Level(1);      // of every Find
  Level steplevel = Level(1);  // of every step
  bool emptycursor = false;    // an empty answer still comes with a cursor
  int finds = 0, steps = 0;
};

class ListBag : public Bag {
 public:
  ListBag(std::string name, Holder& key, Holder& element, ListPlan& plan, bool isstatic = false)
      : Bag(name), key(&key), element(&element), plan(&plan), isstatic(isstatic) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(key); }
  Re<Holder> Base() override { return Re<Holder>::Of(element); }
  bool Static() override { return isstatic; }
  void Run() override;

  Holder* key;
  Holder* element;
  ListPlan* plan;
  bool isstatic;
};

class ListCursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  static inline int live = 0;

  ListCursor(ListPlan& p, HolderRunTime_Base& element, const std::vector<Natural>& set, size_t pos)
      : p(p), element(element), set(set), pos(pos), initial(pos) {
    live++;
  }
  ~ListCursor() override { live--; }

  Recno_Level StepNext(const Recno_Ref& start) override {
    p.steps++;
    if (!start)
      pos++;
    else
      while (pos < set.size() && set[pos] < start->GetNatural()) pos++;
    if (pos >= set.size()) return Recno_Level(Recno_Ref(), p.steplevel);
    return Recno_Level(element.CreateNatural(set[pos]), p.steplevel);
  }
  void ParcelRest(BagRunTime_ParcelCallback& callback) override {
    if (p.clock) p.clock->Advance(p.parcelms);
    if (!p.offered.empty()) {
      for (Natural n : p.offered)
        if (!callback.Push(element.CreateNatural(n))) return;
      return;
    }
    size_t stride = pos - initial + 1;
    for (size_t i = pos + stride; i < set.size(); i += stride)
      if (!callback.Push(element.CreateNatural(set[i]))) return;
  }

  ListPlan& p;
  HolderRunTime_Base& element;
  const std::vector<Natural>& set;
  size_t pos, initial;
};

class ListEvaluator {
 public:
  ListPlan& p;
  HolderRunTime_Base& element;
  const HolderRunTime_Base& key;

  explicit ListEvaluator(ListBag& o) : p(*o.plan), element(*o.element->RunTime()), key(*o.key->RunTime()) {}

  BagRunTime_Found Find(const Recno_Ref& k, const Recno_Ref& start) {
    p.finds++;
    const std::vector<Natural>& set = p.sets[k ? k->GetNatural() : 0];
    size_t i = 0;
    if (start)
      while (i < set.size() && set[i] < start->GetNatural()) i++;
    if (i >= set.size())
      return BagRunTime_Found(Recno_Level(Recno_Ref(), p.level),
                              p.emptycursor ? new ListCursor(p, element, set, i) : nullptr);
    return BagRunTime_Found(Recno_Level(element.CreateNatural(set[i]), p.level),
                            new ListCursor(p, element, set, i));
  }
  Cost GetMaxCost() {
    p.costs++;
    return p.cost;
  }
  void FlagDependencies(uint32_t flags) {
    p.flagged.push_back(flags);
    for (BagRunTime_Base* b : p.reads) b->FlagDependencies(flags);
  }
  void Insert(const Recno_Ref&, const Recno_Ref&) { p.inserts++; }
  void Remove(const Recno_Ref&, const Recno_Ref&) { p.removes++; }
  const HolderRunTime_Base& TypeOf() { return element; }
  const HolderRunTime_Base& HolderOf() { return key; }
};

template <>
struct SecondaryBag_Params<-1102> {
  typedef ListEvaluator Evaluator;
};

inline void ListBag::Run() { SecondaryBag<-1102>::Create(*this); }
