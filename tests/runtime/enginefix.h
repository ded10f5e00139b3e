// Test support for the incremental engines (splitter, categorizer): a
// scripted source bag of naturals per group whose walk counts the work it is
// told, reads one dependency segment per stretch of eight values (plus a
// head and a tail segment per group) so that a change reaches exactly the
// parts that walked over its place, and can switch the time slice off after
// a given number of steps.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kindfix.h"
#include "runtime/bagrt.h"
#include "util/timer.h"

class ScriptBag : public BagRunTime_Base {
 public:
  HolderRunTime_Base* holder;  // of groups and elements
  bool ascending = true;
  uint32_t work = 1;           // units per element yielded
  Level level = Level(1);      // of every step
  long offafter = -1;          // steps until the slice goes off (-1: never)
  long walked = 0;             // elements yielded so far
  FakeClock* clock = nullptr;  // moved on by msperstep at every element
  uint64_t msperstep = 0;
  std::map<Natural, std::set<Natural>> sets;

  explicit ScriptBag(HolderRunTime_Base* h) : holder(h) {}

  // The elements of a group in the walk's order.
  std::vector<Natural> Walk(Natural group) const {
    std::vector<Natural> out;
    auto found = sets.find(group);
    if (found == sets.end()) return out;
    out.assign(found->second.begin(), found->second.end());
    if (!ascending) out.assign(found->second.rbegin(), found->second.rend());
    return out;
  }

  void Insert(Natural group, Natural element) {
    Touch(group, element);
    sets[group].insert(element);
  }
  void Remove(Natural group, Natural element) {
    if (!sets[group].count(element)) return;
    Touch(group, element);
    sets[group].erase(element);
  }

  BagRunTime_Found Find(const Recno_Ref& key, const Recno_Ref& start) override {
    Natural group = key->GetNatural();
    std::vector<Natural> all = Walk(group);
    size_t i = 0;
    if (start) {
      Natural s = start->GetNatural();
      while (i < all.size() && (ascending ? all[i] < s : all[i] > s)) i++;
      ReadBetween(group, s, i < all.size() ? &all[i] : nullptr);
    } else {
      Depend::SegmentRead(Segment(group, HEAD));
      if (i < all.size())
        ReadBetween(group, all[i], &all[i]);
      else
        Depend::SegmentRead(Segment(group, TAIL));
    }
    if (i >= all.size()) return BagRunTime_Found(Recno_Level(Recno_Ref(), level), nullptr);
    Yield();
    return BagRunTime_Found(Recno_Level(holder->CreateNatural(all[i]), level),
                            new Cursor(*this, group, all[i]));
  }
  Cost GetMaxCost() override { return Cost(Cost::TooBig); }
  void FlagDependencies(uint32_t) override {}
  const HolderRunTime_Base& TypeOf() override { return *holder; }
  const HolderRunTime_Base& HolderOf() override { return *holder; }

 private:
  static constexpr Natural HEAD = 0xFFFFFFFEu, TAIL = 0xFFFFFFFFu;
  std::map<std::pair<Natural, Natural>, Depend_PrimarySegment> segments;

  class Cursor : public BagRunTime_Cursor<Recno_Ref> {
   public:
    ScriptBag& bag;
    Natural group, current;
    int passed = 1;
    Cursor(ScriptBag& b, Natural g, Natural c) : bag(b), group(g), current(c) {}

    Recno_Level StepNext(const Recno_Ref&) override {
      std::vector<Natural> all = bag.Walk(group);
      size_t i = 0;
      while (i < all.size() && (bag.ascending ? all[i] <= current : all[i] >= current)) i++;
      if (i >= all.size()) {
        bag.ReadBetween(group, current, nullptr);
        return Recno_Level(Recno_Ref(), bag.level);
      }
      bag.ReadBetween(group, current, &all[i]);
      current = all[i];
      passed++;
      bag.Yield();
      return Recno_Level(bag.holder->CreateNatural(current), bag.level);
    }
    void ParcelRest(BagRunTime_ParcelCallback& callback) override {
      std::vector<Natural> all = bag.Walk(group);
      size_t i = 0;
      while (i < all.size() && (bag.ascending ? all[i] <= current : all[i] >= current)) i++;
      for (size_t k = 0; i + k < all.size(); k += size_t(passed))
        if (!callback.Push(bag.holder->CreateNatural(all[i + k]))) break;
    }
  };

  Depend_PrimarySegment Segment(Natural group, Natural bucket) {
    Depend_PrimarySegment& s = segments[{group, bucket}];
    if (!s) s = Depend::PutPrimary(false);
    return s;
  }
  // The stretches between two places of the walk (to: null for the end).
  void ReadBetween(Natural group, Natural from, const Natural* to) {
    Natural a = from / 8, b = to ? *to / 8 : (ascending ? 0xFFFFFFu : 0);
    if (!to) Depend::SegmentRead(Segment(group, TAIL));
    Natural lo = std::min(a, b), hi = std::max(a, b);
    if (!to) {
      // Up to the group's outermost stretch only.
      auto found = sets.find(group);
      Natural edge = found == sets.end() || found->second.empty()
                         ? a
                         : (ascending ? *found->second.rbegin() / 8 : *found->second.begin() / 8);
      lo = std::min(a, edge);
      hi = std::max(a, edge);
    }
    for (Natural k = lo; k <= hi; k++) Depend::SegmentRead(Segment(group, k));
  }
  void Touch(Natural group, Natural element) {
    Depend::PrimaryChanged(Segment(group, element / 8));
    const std::set<Natural>& s = sets[group];
    bool beyondlast = s.empty() || (ascending ? element > *s.rbegin() : element < *s.begin());
    bool beforefirst = s.empty() || (ascending ? element < *s.begin() : element > *s.rbegin());
    if (beyondlast) Depend::PrimaryChanged(Segment(group, TAIL));
    if (beforefirst) Depend::PrimaryChanged(Segment(group, HEAD));
  }
  void Yield() {
    walked++;
    if (clock) clock->Advance(msperstep);
    Counter::Increase(work);
    if (offafter >= 0 && --offafter < 0) Timer_data.isoff = true;
  }
};
