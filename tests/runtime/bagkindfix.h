// Test support for the bag kinds and the bag-reading columns: a column kind
// whose values per natural the test sets (a MapColumn), the holders they
// use, and bag objects and run-times kept and freed with the test.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bagfix.h"
#include "objects/boolho.h"
#include "objects/gloholdr.h"
#include "support/warnlog.h"

// What a map column answers and what it saw. Values are naturals, or on a
// boolean type 0 for false and anything else for true; a record without a
// value (or no record) gives null.
struct MapPlan {
  std::map<Natural, Natural> values;
  Level level = Level(1);
  Cost cost = Cost(0);
  int gets = 0, statics = 0;
  std::vector<uint32_t> flagged;
};

class MapColumn : public Column {
 public:
  MapColumn(std::string name, Holder& holder, Holder& type, MapPlan& plan, bool isstatic = false)
      : Column(name), holder(&holder), type(&type), plan(&plan), isstatic(isstatic) {}

  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(type); }
  bool Static() override { return isstatic; }
  void Run() override;

  Holder* holder;
  Holder* type;
  MapPlan* plan;
  bool isstatic;
};

class MapEvaluator {
 public:
  MapPlan& p;
  HolderRunTime_Base& type;
  const HolderRunTime_Base& holder;
  bool isbool;

  explicit MapEvaluator(MapColumn& o)
      : p(*o.plan),
        type(*o.TypeOf()->RunTime()),
        holder(*o.HolderOf()->RunTime()),
        isbool(type.Kind() == RK_BOOL) {}

  Recno_Ref Value(const Recno_Ref& record) {
    if (!record) return Recno_Ref();
    auto it = p.values.find(record->GetNatural());
    if (it == p.values.end()) return Recno_Ref();
    return isbool ? type.CreateBool(it->second != 0) : type.CreateNatural(it->second);
  }
  Recno_Ref GetStatic(const Recno_Ref& record, Shareable_Values*) {
    p.statics++;
    return Value(record);
  }
  Recno_Level Get(const Recno_Ref& record, Shareable_Values*) {
    p.gets++;
    return Recno_Level(Value(record), p.level);
  }
  Cost GetMaxCost() { return p.cost; }
  void FlagDependencies(uint32_t flags) { p.flagged.push_back(flags); }
  Recno_Ref Reverse(const Recno_Ref& value, bool&) { return value; }
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

template <>
struct SecondaryColumn_Params<-1201> {
  typedef MapEvaluator Evaluator;
};

inline void MapColumn::Run() { SecondaryColumn<-1201>::Create(*this); }

// A bag whose run-time is never made: its run-time handle stays empty.
class NoRunTimeBag : public Bag {
 public:
  NoRunTimeBag(Holder& key, Holder& element) : Bag("norun"), key(&key), element(&element) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(key); }
  Re<Holder> Base() override { return Re<Holder>::Of(element); }
  void Run() override {}

  Holder* key;
  Holder* element;
};

class BagKindTest : public KindTest {
 public:
  void SetUp() override {
    KindTest::SetUp();
    n = &Make<ConstantHolder>();
    b = &Make<BoolHolder>();
    pair = &Pair(*n, *n);
  }
  void TearDown() override {
    for (Bag* bag : bags)
      if (bag->RunTimeCount() && bag->RunTime().Get()) delete bag->RunTime().Get();
    for (Column* c : columns)
      if (c->RunTimeCount()) Rt(*c);
    for (Bag* bag : bags) delete bag;
    bags.clear();
    KindTest::TearDown();
  }

  // A bag object owned by the test.
  template <class B>
  B& OwnBag(B* bag) {
    bags.push_back(bag);
    return *bag;
  }
  ListBag& List(ListPlan& plan, bool isstatic = false) {
    return OwnBag(new ListBag("list" + std::to_string(bags.size()), *n, *n, plan, isstatic));
  }
  // A natural (or boolean) column over naturals.
  MapColumn& Map(MapPlan& plan, bool isstatic = false, Holder* type = nullptr) {
    return Own(new MapColumn("map" + std::to_string(columns.size()), *n, type ? *type : *n, plan, isstatic));
  }
  BagRunTime& Rb(Bag& bag) { return *bag.RunTime().Get(); }

  Recno_Ref N(Natural v) { return Nat(*n, v); }
  Recno_Ref P(Natural head, Natural tail) { return Build(*pair, N(head), N(tail)); }
  // The pair's text, or the natural, or "-" for no record.
  static std::string Show(const Recno_Ref& r) {
    if (!r) return "-";
    if (r->Kind() == RK_BUILD) return Show(r->GetHead()) + ":" + Show(r->GetTail());
    if (r->Kind() == RK_BOOL) return r->GetBool() ? "true" : "false";
    return std::to_string(r->GetNatural());
  }
  // Every step of a cursor to the end, each shown after a blank.
  static std::string Steps(BagRunTime_Cursor<Recno_Ref>& cursor) {
    std::string out;
    for (;;) {
      Recno_Level next = cursor.StepNext(Recno_Ref());
      out += " " + Show(next.first);
      if (!next.first) return out;
    }
  }
  // Find and then every step to the end, shown; the cursor is deleted.
  static std::string Walk(BagRunTime_Base& bag, const Recno_Ref& key, const Recno_Ref& start = Recno_Ref()) {
    BagRunTime_Found found = bag.Find(key, start);
    std::string out = Show(found.first.first);
    if (found.first.first && found.second) out += Steps(*found.second);
    delete found.second;
    return out;
  }
  static std::vector<std::string> Shown(const Sorted00& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); i++) out.push_back(Show(Recno_Ref(s[i])));
    return out;
  }
  static int Warnings(const std::string& text) {
    int count = 0;
    for (const std::string& w : LoggedWarnings())
      if (w == text) count++;
    return count;
  }

  Holder* n = nullptr;
  Holder* b = nullptr;
  Holder* pair = nullptr;
  std::vector<Bag*> bags;
};
