// The dependency engine's recalculation: numbered secondaries kept in memory
// until the commit, invalid secondaries grouped by level, the time-boxed step
// that recalculates them lowest level first, and the engine's share of a
// commit.
#include <algorithm>

#include "error/errors.h"
#include "events/depend.h"
#include "events/depend_state.h"
#include "type/recno.h"
#include "type/recnoval.h"
#include "type/strings_.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/startup.h"
#include "util/timer.h"

namespace {

Depend_State& S = Depend_state;

// A pass ends after this many milliseconds, a step after the second figure.
constexpr uint32_t PASS_MS = 50;
constexpr uint32_t STEP_MS = 500;

// The secondaries since the last commit, numbered from 1 without gaps, so
// kept in a flat array of blocks. Nothing outlives the commit: the numbers
// start again from 1 after it.
typedef std::vector<Depend_Secondaries, MakeAllocator<Depend_Secondaries, FastMemory<0>::Check<55>>>
    SecondaryCache;

SecondaryCache* secondarycache = nullptr;

// The entry of a secondary.
Depend_SecondaryEntry& Entry(uint32_t secondary) {
  if (!secondarycache) {
    if (S.flushing != 0) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 541);
    secondarycache = new SecondaryCache();
  }
  uint32_t block = (secondary - 1) / DEPEND_BLOCK;
  if (block >= secondarycache->size()) secondarycache->resize(size_t(block) + 1);
  return (*secondarycache)[block].secondaries[(secondary - 1) % DEPEND_BLOCK];
}

// Writes an entry; secondary 0 takes a new number. Returns the number.
uint32_t WriteEntry(uint32_t secondary, uint32_t objectid, unsigned level, const Depend::Instance& instance) {
  if (instance.pointer == nullptr) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1519);
  if (secondary == 0) secondary = ++S.lastsecondary;
  Depend_SecondaryEntry& entry = Entry(secondary);
  entry.objectid = objectid;
  entry.level = level;
  entry.number = instance.number;
  entry.pointer = instance.pointer;
  return secondary;
}

Depend_Levels& Levels() {
  if (!S.levels) S.levels = new Depend_Levels();
  return *S.levels;
}

// Merges a sorted list without duplicates into a level.
void AddInvalid(unsigned level, const Depend_Numbers& numbers) {
  auto [slot, inserted] = Levels().try_emplace(level);
  Depend_Numbers& list = slot->second;
  if (inserted) {
    list = numbers;
    return;
  }
  size_t middle = list.size();
  list.insert(list.end(), numbers.begin(), numbers.end());
  std::inplace_merge(list.begin(), list.begin() + middle, list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Inserts one number in order, after any equal ones.
void Requeue(unsigned level, uint32_t secondary) {
  Depend_Numbers& list = Levels()[level];
  auto position = list.end();
  while (position != list.begin() && *(position - 1) > secondary) --position;
  list.insert(position, secondary);
}

// The lowest level with work; false when no list holds any.
bool LowestLevel(unsigned& level) {
  if (!S.levels) return false;
  for (auto& [l, list] : *S.levels)
    if (!list.empty()) {
      level = l;
      return true;
    }
  return false;
}

void DiscardLevels() {
  delete S.levels;
  S.levels = nullptr;
}

// Recalculates the highest invalid secondary of the current level; false
// when the level has none left.
bool RecalculateOne() {
  if (!S.levels) return false;
  auto found = S.levels->find(S.currentlevel);
  if (found == S.levels->end() || found->second.empty()) return false;
  uint32_t secondary = found->second.back();
  found->second.pop_back();
  const Depend_SecondaryEntry entry = Entry(secondary);
  // An owner that no longer exists has released its results.
  if (entry.objectid == 0 || entry.pointer == nullptr || !Depend::ExistsId(entry.objectid)) return true;

  Timer::Start(false);
  Depend::Mark mark = Depend::ActiveStep();
  Counter counter;
  Depend& owner = Depend::ConvertId(entry.objectid);
  Depend::Instance instance{entry.number, entry.pointer};
  unsigned level = entry.level;
  bool renumber = owner.Recalculate(instance, mark, level, secondary);
  bool off = Timer::IsOff();

  uint32_t target = secondary;
  if (renumber) {
    if (instance.pointer == nullptr) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 1747);
    target = ++S.lastsecondary;
  }
  if (off) {
    // The result is pending: its reads stay on the chain, attributed to nobody.
    counter.IsTooBigReset(true);
    Timer::Stop();
    Counter::Statistics();
  } else {
    Depend_SaveReads(target, mark);
    Timer::Stop();
  }
  bool unchanged = !renumber && instance.number == entry.number && instance.pointer == entry.pointer &&
                   level == entry.level;
  if (!unchanged) {
    Depend_SecondaryEntry& written = Entry(target);
    written.objectid = instance.pointer ? owner.GetId() : 0;
    written.level = level;
    written.number = instance.number;
    written.pointer = instance.pointer;
  }
  if (off) Requeue(S.currentlevel, target);
  return true;
}

// Recalculations while they find work, for at most PASS_MS.
void Pass() {
  AutoUnlocker<String> frame;
  uint32_t start = Alarm::Now2();
  while (RecalculateOne())
    if (Alarm::Now2() - start > PASS_MS) break;
}

size_t InvalidCount(unsigned level) {
  if (!S.levels) return 0;
  auto found = S.levels->find(level);
  return found == S.levels->end() ? 0 : found->second.size();
}

void DiscardSecondaries() {
  delete secondarycache;
  secondarycache = nullptr;
}

}  // namespace

// Registration.

bool Depend::PutSecondary(const Instance& instance, Mark mark, unsigned level, uint32_t secondary) {
  if (ActiveStep() <= mark) return false;
  uint32_t number = WriteEntry(secondary, GetId(), level, instance);
  Depend_SaveReads(number, mark);
  return true;
}

void Depend::MoveSecondary(uint32_t secondary, unsigned level, const Instance& instance) {
  WriteEntry(secondary, GetId(), level, instance);
}

void Depend::RecalculateSecondary(const Instance& instance, unsigned level) {
  Requeue(level, WriteEntry(0, GetId(), level, instance));
}

// Invalidation.

void Depend_ProcessChanged(unsigned level) {
  if (!S.changedlog) return;
  Depend_Numbers& log = *S.changedlog;
  std::sort(log.begin(), log.end());
  log.erase(std::unique(log.begin(), log.end()), log.end());
  Depend_Numbers readers;
  Depend_StoredReaders(log.data(), log.size(), S.reporting, readers);
  if (S.readsmap)
    for (uint32_t segment : log) S.readsmap->Take(segment, readers);
  std::sort(readers.begin(), readers.end());
  readers.erase(std::unique(readers.begin(), readers.end()), readers.end());
  if (!readers.empty()) AddInvalid(level, readers);
  // Nothing cached before the change is found again; a large cache's
  // values are let go of in idle time rather than in one long pause.
  Recno_Retire();
  delete S.changedlog;
  S.changedlog = nullptr;
}

bool Depend::Empty() {
  Startable::Step();
  Depend_ProcessChanged(0);
  return S.levels == nullptr;
}

bool Depend::InStep() { return S.instep; }

bool Depend::Step(unsigned) {
  if (Empty()) return false;
  uint32_t start = Alarm::Now2();
  S.instep = true;
  if (!LowestLevel(S.currentlevel)) S.currentlevel = 0;
  for (;;) {
    Pass();
    if (S.reporting)
      WriteWarning("Invalid count %u in level %u", unsigned(InvalidCount(S.currentlevel)), S.currentlevel);
    Depend_ProcessChanged(S.currentlevel + 1);
    if (!LowestLevel(S.currentlevel)) {
      DiscardLevels();
      break;
    }
    if (Alarm::Now2() - start > STEP_MS) break;
  }
  S.instep = false;
  if (!S.levels) S.reporting = false;
  return true;
}

// Reporting.

void Depend::StartReporting() { S.reporting = true; }
void Depend::StopReporting() { S.reporting = false; }
bool Depend::ShouldReport() { return S.reporting; }

// Commit.

void Depend::Flush() {
  if (S.flushing != 0) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 2173);
  Depend_ProcessChanged(0);
  Depend_DiscardReads();
  S.flushing = 9;
  delete S.readsmap;
  S.readsmap = nullptr;
  DiscardSecondaries();
  S.temporary = DEPEND_LASTSEGMENT + 1;
  S.lastsecondary = 0;
  DiscardLevels();
}

void Depend::AfterFlush(unsigned phase) {
  if (S.flushing == 0) AssertFail(ERROR_INTERNAL, DEPEND_TAG, 2212);
  S.flushing = phase;
}
