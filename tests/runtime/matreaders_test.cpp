// Readers of the materialised bags (project, union, intersect) across a
// recalculation. Each group's result is computed in several parts; readers
// registered with the dependency engine read a whole group or a window of
// three elements. One change to a source element recalculates the parts
// that read it, and only the readers whose stretch of a result it touched
// are flagged: the others still hold what the group now gives, and cursors
// open on the groups it left alone walk on unharmed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bagkindfix.h"
#include "matfix.h"
#include "objects/freeba.h"
#include "objects/freeco.h"
#include "runtime/freeco.h"
#include "runtime/intersba_e.h"
#include "runtime/jobpick.h"
#include "runtime/unibag_e.h"

namespace {

typedef std::function<Recno_Ref(Natural)> Maker;

// The first count elements of a group at or after start (all of them when
// count is 0; no start when start is 0), as text.
std::string Window(BagRunTime_Base& bag, const Maker& make, Natural group, Natural start, size_t count) {
  BagRunTime_Found found = bag.Find(make(group), start ? make(start) : Recno_Ref());
  if (found.first.second.Pending()) {
    delete found.second;
    return "pending";
  }
  std::string out;
  size_t taken = 0;
  for (Recno_Ref r = found.first.first; r;) {
    out += (taken ? " " : "") + std::to_string(r->GetNatural());
    if (++taken == count || !found.second) break;
    r = found.second->StepNext(Recno_Ref()).first;
  }
  delete found.second;
  return out;
}

// A derived result that read one window of one group.
class WindowReader : public Depend {
 public:
  WindowReader(BagRunTime_Base& bag, Maker make, Natural group, Natural start, size_t count, std::string name)
      : bag(bag), make(std::move(make)), group(group), start(start), count(count), name(std::move(name)) {}

  void Read() {
    Mark mark = ActiveStep();
    seen = Window(bag, make, group, start, count);
    PutSecondary(Instance{1, this}, mark, 9, 0);
  }
  bool Recalculate(Instance&, Mark&, unsigned&, uint32_t) override {
    flagged++;
    seen = Window(bag, make, group, start, count);
    return false;
  }

  BagRunTime_Base& bag;
  Maker make;
  Natural group, start;
  size_t count;
  std::string name;
  std::string seen;
  int flagged = 0;
};

// One change and the readers it must flag ("group:window", in the order the
// readers were made; empty for none).
struct ReaderStep {
  const char* change;
  std::function<void()> apply;
  const char* flagged;
};

class MaterialisedReadersTest : public BagKindTest {
 protected:
  static constexpr Natural GROUPS = 3;

  FreeBag& Free(Holder& element, const std::string& name) {
    return OwnBag(new FreeBag(Re<Holder>(*n), Re<Holder>(element), name));
  }
  void Insert(Bag& bag, Natural key, Natural element) { Rb(bag).Insert(N(element), N(key)); }
  void Remove(Bag& bag, Natural key, Natural element) { Rb(bag).Remove(N(element), N(key)); }

  // A free bag and, per key, the elements the test put into it.
  struct Kept {
    FreeBag& bag;
    std::map<Natural, std::set<Natural>> sets;
  };
  Kept Keep(const std::string& name) { return Kept{Free(*n, name), {}}; }
  void Add(Kept& kept, Natural key, Natural element) {
    Insert(kept.bag, key, element);
    kept.sets[key].insert(element);
  }
  void Drop(Kept& kept, Natural key, Natural element) {
    Remove(kept.bag, key, element);
    kept.sets[key].erase(element);
  }

  // What the first count elements at or after start of expect are.
  static std::string Expected(const std::vector<Natural>& expect, Natural start, size_t count) {
    std::string out;
    size_t taken = 0;
    for (Natural v : expect) {
      if (v < start) continue;
      out += (taken ? " " : "") + std::to_string(v);
      if (++taken == count) break;
    }
    return out;
  }

  // Computes every group in parts (the slice cut after a few dozen steps),
  // registers the readers, then makes each change in turn: after the engine
  // is idle, exactly the step's readers were flagged, every reader holds
  // what its group gives now and each cursor opened on an untouched group
  // before the change reads that group to its end.
  void Drive(BagRunTime& rt, Categorizer_Base& categorizer,
             const std::function<std::vector<Natural>(Natural)>& expected,
             const std::vector<ReaderStep>& steps) {
    Maker make = [this](Natural v) { return N(v); };
    std::mt19937 rng(28);
    for (Natural g = 1; g <= GROUPS; g++)
      ASSERT_EQ(Materialised_Check(rt, N(g), expected(g), 45, rng, make, 500), "");
    ASSERT_GT(categorizer.parts.Size(), 3 * GROUPS) << "the groups were computed in parts";
    std::vector<std::unique_ptr<WindowReader>> readers;
    for (Natural g = 1; g <= GROUPS; g++) {
      readers.emplace_back(new WindowReader(rt, make, g, 0, 0, std::to_string(g) + ":all"));
      readers.emplace_back(new WindowReader(rt, make, g, 100, 3, std::to_string(g) + ":w100"));
      readers.emplace_back(new WindowReader(rt, make, g, 300, 3, std::to_string(g) + ":w300"));
    }
    for (auto& r : readers) r->Read();
    for (const ReaderStep& step : steps) {
      SCOPED_TRACE(step.change);
      std::map<Natural, BagRunTime_Found> cursors;
      std::map<Natural, std::vector<Natural>> before;
      for (Natural g = 1; g <= GROUPS; g++) {
        cursors[g] = rt.Find(N(g), Recno_Ref());
        before[g] = expected(g);
      }
      step.apply();
      RecalculateAll();
      std::string flagged;
      std::set<Natural> touched;
      for (auto& r : readers) {
        EXPECT_LE(r->flagged, 1) << r->name;
        if (!r->flagged) continue;
        flagged += (flagged.empty() ? "" : " ") + r->name;
        touched.insert(r->group);
      }
      EXPECT_EQ(flagged, step.flagged);
      for (auto& r : readers) EXPECT_EQ(r->seen, Expected(expected(r->group), r->start, r->count)) << r->name;
      for (auto& [g, found] : cursors) {
        std::vector<Natural> walked;
        for (Recno_Ref r = found.first.first; r;) {
          walked.push_back(r->GetNatural());
          if (!found.second) break;
          r = found.second->StepNext(Recno_Ref()).first;
        }
        delete found.second;
        if (!touched.count(g)) {
          EXPECT_EQ(walked, before[g]) << "cursor of group " << g;
          EXPECT_EQ(walked, expected(g)) << "group " << g;
        }
      }
      // A recalculated reader stays registered with what it read again.
      for (auto& r : readers) r->flagged = 0;
    }
    for (Natural g = 1; g <= GROUPS; g++)
      EXPECT_EQ(Materialised_Check(rt, N(g), expected(g), 0, rng, make, 500), "");
  }
};

// Elements per group and a free column of their images: group g holds
// g * 1000 + i with image 2i for i = 1 to 200, and g * 1000 + 500 + i with
// image 2i again for i = 1 to 20, so the images 2 to 40 come twice.
TEST_F(MaterialisedReadersTest, ProjectBag) {
  JobPick_Seed(5);
  Script script;
  PlanColumn& deflt = Own(new PlanColumn("images", *n, *n, &script));
  deflt.isstatic = true;
  deflt.value = [this](const Recno_Ref& r) { return N(2 * (r->GetNatural() % 500)); };
  FreeColumn& column = Own(new FreeColumn(Re<Column>(deflt), "Image"));
  Kept elements = Keep("Elements");
  BagRunTime& rt =
      Rb(OwnBag(new ProjectBag(Re<Bag>(OwnBag(new TickBag(elements.bag))), Re<Column>(column), "Images")));
  auto& numbers =
      *static_cast<ColumnRunTime_ChangableAdaptor<FreeColumn_RunTime<-1>>*>(column.RunTime().Get());
  std::map<Natural, Natural> images;
  auto image = [&](Natural e) {
    auto found = images.find(e);
    return found != images.end() ? found->second : 2 * (e % 500);
  };
  auto set = [&](Natural e, Natural v) {
    Natural version = PermanentColumn::NOVERSION;
    Change change(Change::REPLACE, N(v));
    numbers.Apply(N(e), version, change);
    images[e] = v;
  };
  for (Natural g = 1; g <= GROUPS; g++) {
    for (Natural i = 1; i <= 200; i++) Add(elements, g, g * 1000 + i);
    for (Natural i = 1; i <= 20; i++) Add(elements, g, g * 1000 + 500 + i);
  }
  auto expected = [&](Natural g) {
    std::set<Natural> out;
    for (Natural e : elements.sets[g]) out.insert(image(e));
    return std::vector<Natural>(out.begin(), out.end());
  };
  std::vector<ReaderStep> steps = {
      {"an image in a window moves to a new one", [&] { set(2051, 103); }, "2:all 2:w100"},
      {"an image others keep moves to one others hold", [&] { set(3001, 4); }, ""},
      {"a new element of two groups brings a new image",
       [&] {
         Add(elements, 1, 9999);
         Add(elements, 3, 9999);
         set(9999, 301);
       },
       "1:all 1:w300 3:all 3:w300"},
      {"its image moves past the end", [&] { set(9999, 999); }, "1:all 1:w300 3:all 3:w300"},
      {"an element goes whose image another keeps", [&] { Drop(elements, 2, 2502); }, ""},
      {"an element of no group changes", [&] { set(7777, 101); }, ""},
      {"the last element with an image goes", [&] { Drop(elements, 1, 1150); }, "1:all 1:w300"},
  };
  Drive(rt, static_cast<BagRunTime_Adaptor<ProjectBag_RunTime<-1>>&>(rt).evaluator, expected, steps);
}

// Groups of lists: 1 holds lists 11 (evens to 400) and 12 (multiples of 3
// to 300), 2 holds 12 and 13 (1 to 50), 3 holds 14 (multiples of 5 to 400).
TEST_F(MaterialisedReadersTest, UnionBag) {
  JobPick_Seed(7);
  Kept groups = Keep("Groups");
  Kept lists = Keep("Lists");
  BagRunTime& rt =
      Rb(OwnBag(new UnionBag(Re<Bag>(groups.bag), Re<Bag>(OwnBag(new TickBag(lists.bag))), "All")));
  for (Natural e = 2; e <= 400; e += 2) Add(lists, 11, e);
  for (Natural e = 3; e <= 300; e += 3) Add(lists, 12, e);
  for (Natural e = 1; e <= 50; e++) Add(lists, 13, e);
  for (Natural e = 5; e <= 400; e += 5) Add(lists, 14, e);
  Add(groups, 1, 11);
  Add(groups, 1, 12);
  Add(groups, 2, 12);
  Add(groups, 2, 13);
  Add(groups, 3, 14);
  auto expected = [&](Natural g) {
    std::set<Natural> out;
    for (Natural l : groups.sets[g]) out.insert(lists.sets[l].begin(), lists.sets[l].end());
    return std::vector<Natural>(out.begin(), out.end());
  };
  std::vector<ReaderStep> steps = {
      {"a new element in a list two groups share", [&] { Add(lists, 12, 301); }, "1:all 1:w300 2:all 2:w300"},
      {"an element another list of each group holds", [&] { Add(lists, 11, 9); }, ""},
      {"a list whose new elements all lie before the windows", [&] { Add(groups, 1, 13); }, "1:all"},
      {"an element two lists of each group hold goes", [&] { Drop(lists, 12, 6); }, ""},
      {"the only list of a group goes", [&] { Drop(groups, 3, 14); }, "3:all 3:w100 3:w300"},
  };
  Drive(rt, static_cast<BagRunTime_Adaptor<UnionBag_RunTime<-1>>&>(rt).evaluator, expected, steps);
}

// Left and right naturals per key: 1 intersects 1 to 400 with the evens,
// 2 the evens with the multiples of 3, 3 all but 305 with the multiples of 5.
TEST_F(MaterialisedReadersTest, IntersectBag) {
  JobPick_Seed(9);
  Kept left = Keep("Left");
  Kept right = Keep("Right");
  BagRunTime& rt =
      Rb(OwnBag(new IntersectBag(Re<Bag>(left.bag), Re<Bag>(OwnBag(new TickBag(right.bag))), true, "Both")));
  for (Natural v = 1; v <= 400; v++) {
    Add(left, 1, v);
    if (v % 2 == 0) Add(right, 1, v);
    if (v % 2 == 0) Add(left, 2, v);
    if (v % 3 == 0) Add(right, 2, v);
    if (v != 305) Add(left, 3, v);
    if (v % 5 == 0) Add(right, 3, v);
  }
  auto expected = [&](Natural k) {
    std::vector<Natural> out;
    for (Natural v : right.sets[k])
      if (left.sets[k].count(v)) out.push_back(v);
    return out;
  };
  std::vector<ReaderStep> steps = {
      {"a right element the left holds", [&] { Add(right, 1, 101); }, "1:all 1:w100"},
      {"a right element the left lacks", [&] { Add(right, 2, 301); }, ""},
      {"a left element the right lacks goes", [&] { Drop(left, 2, 302); }, ""},
      {"a left element the right holds goes", [&] { Drop(left, 2, 300); }, "2:all 2:w300"},
      {"a left element the right was waiting for", [&] { Add(left, 3, 305); }, "3:all 3:w300"},
  };
  Drive(rt, static_cast<BagRunTime_Adaptor<SecondaryBag_Simple<-78>>&>(rt).evaluator.evaluator, expected,
        steps);
}

}  // namespace
