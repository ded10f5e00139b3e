// Change notices on a real data file: filing answers, registering backends,
// notices forgetting what they name once per entry, resets, going live and
// restarts (earlier runs in processes of their own), the stores' disk forms,
// a seeded model of which instances must forget, and entries and keys
// reclaimed over many answer/notice cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "forgetfix.h"
#include "support/warnlog.h"

namespace {

// Each pair is a notice range (first, last) that matches a number n when first <= n <= last, so a
// pair whose first lies past its last matches nothing.
typedef std::vector<std::pair<Natural, Natural>> Ranges;

// One action in a table row; the kind decides which fields count. FILE uses reader, instance,
// numbers, origin and backend. NOTICE uses origin, backend, ranges, stamp and readonly. LIVE and
// RESET use only origin. RESTART reuses reader as the reader count of the run that follows it.
struct Step {
  enum Kind { FILE, NOTICE, RESTART, LIVE, RESET } kind = FILE;
  int reader = 0;  // FILE: its index; RESTART: the readers of the next run
  Natural instance = 0;
  std::vector<Natural> numbers;
  // Defaults to origin 1, the same default File uses.
  Natural origin = 1;
  uint8_t backend = 0;
  Ranges ranges;
  Natural stamp = 0;
  bool readonly = false;
};

Step FileStep(int reader, Natural instance, std::vector<Natural> numbers, Natural origin = 1,
              uint8_t backend = 0) {
  Step s;
  s.kind = Step::FILE;
  s.reader = reader, s.instance = instance, s.numbers = std::move(numbers), s.origin = origin,
  s.backend = backend;
  return s;
}
Step NoticeStep(Natural origin, uint8_t backend, Ranges ranges, Natural stamp, bool readonly = false) {
  Step s;
  s.kind = Step::NOTICE;
  s.origin = origin, s.backend = backend, s.ranges = std::move(ranges), s.stamp = stamp,
  s.readonly = readonly;
  return s;
}
// The default of 2 readers matches the default of Begin.
Step RestartStep(int readers = 2) {
  Step s;
  s.kind = Step::RESTART;
  s.reader = readers;
  return s;
}
Step LiveStep(Natural origin) {
  Step s;
  s.kind = Step::LIVE;
  s.origin = origin;
  return s;
}
Step ResetStep(Natural origin) {
  Step s;
  s.kind = Step::RESET;
  s.origin = origin;
  return s;
}

// A comparable copy of a registration's fields, so a row can state the expected list literally.
// The backend is held as an int so PrintTo writes it as a number.
struct Registered {
  Natural origin;
  int backend;
  Natural number, stamp;
  bool operator==(const Registered& o) const {
    return origin == o.origin && backend == o.backend && number == o.number && stamp == o.stamp;
  }
};
// gtest finds this overload and uses it to print registrations readably when EXPECT_EQ fails.
void PrintTo(const Registered& r, std::ostream* os) {
  *os << "(" << r.origin << "," << r.backend << ": " << r.number << " stamp " << r.stamp << ")";
}

// One table case; its steps are split into runs at each RESTART step. Unless the trailing comment
// says otherwise, the expectations describe the state after the last run. next is the expected
// NextRegistration and keys the expected count of dependency keys.
struct Row {
  const char* what;
  int readers;  // of the first run
  std::vector<Step> steps;
  // Of the last run: its warnings (an entry ending in '*' is a prefix) and
  // the forget calls, sorted.
  std::vector<std::string> warnings;
  std::vector<Forgotten> forgotten;
  std::vector<Registered> registrations;
  Natural next;
  size_t keys;
  // Questions queued for these origins over all runs: (backend, stamp).
  std::map<Natural, std::vector<std::pair<int, Natural>>> questions;
};

class ForgetTest : public ForgetStoreTest {
 protected:
  // RESTART does nothing here: ChangeNoticeTable splits the steps at restarts before any of them
  // reaches Apply.
  void Apply(const Step& step) {
    switch (step.kind) {
      case Step::FILE:
        // The table only files ascending lists without repeats, so every filing must be accepted.
        EXPECT_TRUE(File(step.reader, step.instance, step.numbers, step.origin, step.backend));
        break;
      case Step::NOTICE:
        Notice(step.origin, step.backend, step.ranges, step.stamp, step.readonly);
        break;
      case Step::LIVE:
        Forgetable_Readable::ClientStarted(step.origin);
        break;
      case Step::RESET:
        Forgetable_Readable::ResetDependencies(step.origin);
        break;
      case Step::RESTART:
        break;
    }
  }
};

// Compares the logged warnings with the expected ones in order. A size mismatch stops the check
// and prints the whole log. For example, "Forget entry *" matches any warning that starts with
// "Forget entry ".
void ExpectWarnings(const std::vector<std::string>& expected) {
  std::vector<std::string> logged = LoggedWarnings();
  ASSERT_EQ(logged.size(), expected.size()) << ::testing::PrintToString(logged);
  for (size_t i = 0; i < logged.size(); i++) {
    const std::string& e = expected[i];
    // The empty check keeps back() off an empty expected string.
    if (!e.empty() && e.back() == '*')
      EXPECT_EQ(logged[i].substr(0, e.size() - 1), e.substr(0, e.size() - 1));
    else
      EXPECT_EQ(logged[i], e);
  }
}

TEST_F(ForgetTest, ChangeNoticeTable) {
  // Worked example from the ranges row. Instance 1 {8} lies in both ranges but is forgotten once.
  // Instance 3 {7, 8, 9, 20} is forgotten. Instances 2 {3, 21} and 4 {4, 22} fall outside both
  // ranges, so 2 + 2 = 4 keys remain. In the reset row, origin 1 had registrations 0 and 1 and
  // origin 2 had 2. The new registration after the reset is therefore 3, and backend 1 of origin 1
  // is unregistered from then on.
  const std::vector<Row> rows = {
      {"a list of only its 0 files nothing and registers nothing",
       2,
       {FileStep(0, 1, {})},
       {},
       {},
       {},
       0,
       0,
       {{1, {}}}},
      {"the first filing of origin 2 backend 0 registers number 0 and asks with stamp 0; the next pair gets "
       "1",
       2,
       {FileStep(0, 1, {4}, 2, 0), FileStep(1, 2, {4}, 2, 0), FileStep(0, 3, {5}, 1, 3)},
       {"Registering backend 2 0 0", "Registering backend 1 3 1"},
       {},
       {{1, 3, 1, 0}, {2, 0, 0, 0}},
       2,
       3,
       {{1, {{3, 0}}}, {2, {{0, 0}}}}},
      {"a notice with no ranges only stores its stamp",
       2,
       {FileStep(0, 1, {4}), NoticeStep(1, 0, {}, 77)},
       {"Registering backend 1 0 0"},
       {},
       {{1, 0, 0, 77}},
       1,
       1,
       {{1, {{0, 0}}}}},
      {"ranges [5, 9] and [7, 20] forget an instance under 8 once, and nothing outside them",
       2,
       {FileStep(0, 1, {8}), FileStep(1, 2, {3, 21}), FileStep(0, 3, {7, 8, 9, 20}), FileStep(1, 4, {4, 22}),
        NoticeStep(1, 0, {{7, 20}, {5, 9}}, 5)},
       {"Registering backend 1 0 0"},
       {{"A", 1}, {"A", 3}},
       {{1, 0, 0, 5}},
       1,
       4,
       {}},
      {"keys between two ranges are passed over",
       2,
       {FileStep(0, 1, {3}), FileStep(0, 2, {7}), FileStep(1, 3, {6, 8}), FileStep(1, 4, {12}),
        NoticeStep(1, 0, {{10, 12}, {2, 4}}, 5)},
       {"Registering backend 1 0 0"},
       {{"A", 1}, {"B", 4}},
       {{1, 0, 0, 5}},
       1,
       3,
       {}},
      {"a range whose first number lies past its last matches nothing",
       2,
       {FileStep(0, 1, {8}), NoticeStep(1, 0, {{9, 5}}, 6)},
       {"Registering backend 1 0 0"},
       {},
       {{1, 0, 0, 6}},
       1,
       1,
       {}},
      {"a read-only notice changes neither the stamp nor the stores",
       2,
       {FileStep(0, 1, {8}), NoticeStep(1, 0, {{1, 100}}, 9, true)},
       {"Registering backend 1 0 0"},
       {},
       {{1, 0, 0, 0}},
       1,
       1,
       {}},
      {"a notice from an unregistered backend warns and applies nothing",
       2,
       {FileStep(0, 1, {8}, 1, 0), NoticeStep(1, 1, {{1, 100}}, 9), NoticeStep(2, 0, {{1, 100}}, 9)},
       {"Registering backend 1 0 0", "changes from unregistered backend",
        "changes from unregistered backend"},
       {},
       {{1, 0, 0, 0}},
       1,
       1,
       {}},
      {"a notice names only its own backend's filings",
       2,
       {FileStep(0, 1, {8}, 1, 1), FileStep(0, 2, {8}, 1, 2), NoticeStep(1, 2, {{8, 8}}, 4)},
       {"Registering backend 1 1 0", "Registering backend 1 2 1"},
       {{"A", 2}},
       {{1, 1, 0, 0}, {1, 2, 1, 4}},
       2,
       1,
       {}},
      {"forgetting an entry deletes all of its keys: a notice on another of its numbers finds nothing",
       2,
       {FileStep(0, 1, {3, 8, 12}), NoticeStep(1, 0, {{8, 8}}, 4), NoticeStep(1, 0, {{3, 3}, {12, 12}}, 5)},
       {"Registering backend 1 0 0"},
       {{"A", 1}},
       {{1, 0, 0, 5}},
       1,
       0,
       {}},
      {"an instance filed twice forgets once per entry",
       2,
       {FileStep(0, 1, {8}), FileStep(0, 1, {8, 9}), NoticeStep(1, 0, {{1, 8}, {8, 100}}, 4)},
       {"Registering backend 1 0 0"},
       {{"A", 1}, {"A", 1}},
       {{1, 0, 0, 4}},
       1,
       0,
       {}},
      {"a reset drops the origin's registrations and entries; a later answer registers anew with stamp 0",
       2,
       {FileStep(0, 1, {4}, 1, 0), FileStep(0, 2, {4}, 1, 1), FileStep(1, 3, {4}, 2, 0),
        NoticeStep(1, 0, {}, 8), ResetStep(1), FileStep(0, 4, {4}, 1, 0), NoticeStep(1, 0, {{4, 4}}, 9),
        NoticeStep(1, 1, {{4, 4}}, 9)},
       {"Registering backend 1 0 0", "Registering backend 1 1 1", "Registering backend 2 0 2",
        "Registering backend 1 0 3", "changes from unregistered backend"},
       {{"A", 4}},
       {{1, 0, 3, 9}, {2, 0, 2, 0}},
       4,
       1,
       {{1, {{0, 0}, {1, 0}, {0, 0}}}}},
      {"after a restart with registrations 0 and 3 the next new one gets 4",
       2,
       {FileStep(0, 1, {1}, 1), FileStep(0, 2, {1}, 2), FileStep(0, 3, {1}, 3), FileStep(0, 4, {1}, 4),
        ResetStep(2), ResetStep(3), RestartStep(), FileStep(0, 5, {1}, 5)},
       {"Registering backend 5 0 4"},
       {},
       {{1, 0, 0, 0}, {4, 0, 3, 0}, {5, 0, 4, 0}},
       5,
       3,
       {{5, {{0, 0}}}}},
      {"going live after a restart asks backend 0, then 7, each with its stored stamp",
       2,
       {FileStep(0, 1, {2}, 1, 7), FileStep(0, 2, {2}, 1, 0), NoticeStep(1, 7, {}, 70),
        NoticeStep(1, 0, {}, 10), RestartStep(), LiveStep(1), LiveStep(2)},
       {},
       {},
       {{1, 0, 1, 10}, {1, 7, 0, 70}},
       2,
       2,
       {{1, {{7, 0}, {0, 0}, {0, 10}, {7, 70}}}, {2, {}}}},
      {"filings survive a restart and a notice after it forgets them",
       2,
       {FileStep(0, 1, {8}), FileStep(1, 2, {9}), FileStep(1, 3, {10}), RestartStep(),
        NoticeStep(1, 0, {{8, 9}}, 3)},
       {},
       {{"A", 1}, {"B", 2}},
       {{1, 0, 0, 3}},
       1,
       1,
       {}},
      {"an entry of a reader this run lacks is dropped with a warning, with all its keys",
       3,
       {FileStep(2, 1, {4, 6}), FileStep(0, 2, {4}), RestartStep(2), NoticeStep(1, 0, {{4, 4}}, 3),
        NoticeStep(1, 0, {{6, 6}}, 4)},
       {"Forget entry *"},
       {{"A", 2}},
       {{1, 0, 0, 4}},
       1,
       0,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // ForgetLog is a static shared by every row, so it is emptied before each one.
    ForgetLog().clear();
    // Runs before the last restart go in processes of their own.
    int readers = row.readers;
    // Collects the steps of the current run until the next RESTART.
    std::vector<Step> segment;
    for (const Step& step : row.steps) {
      if (step.kind != Step::RESTART) {
        segment.push_back(step);
        continue;
      }
      // InChild ends any run in this process without deleting the data file. The child runs the
      // segment and commits before it exits, so the next run reopens what it wrote. Its Forget
      // calls stay in the child, which is why only the last run's calls are checked.
      ASSERT_TRUE(InChild(readers, [&] {
        for (const Step& s : segment) Apply(s);
      }));
      segment.clear();
      // The restart step's reader count applies to the run after it. The row whose restart goes
      // from 3 readers to 2 uses this to leave reader C's entry without a reader.
      readers = step.reader;
    }
    // The last segment runs in this process so its stores, questions and forget log can be
    // inspected. Begin also deletes warnings.log, so only this run's warnings are compared.
    Begin(readers);
    for (const Step& s : segment) Apply(s);
    ExpectWarnings(row.warnings);
    std::vector<Forgotten> forgotten = ForgetLog();
    // Sorted because the rows list the expected forget calls in sorted order.
    std::sort(forgotten.begin(), forgotten.end());
    EXPECT_EQ(forgotten, row.forgotten);
    std::vector<Registered> registered;
    for (const Forgetable_Registration& r : Registrations())
      registered.push_back({r.origin, r.backend, r.number, r.stamp});
    EXPECT_EQ(registered, row.registrations);
    EXPECT_EQ(NextRegistration(), row.next);
    EXPECT_EQ(Keys().size(), row.keys);
    for (const auto& [origin, asked] : row.questions)
      EXPECT_EQ(Questions(origin), asked) << "origin " << origin;
    // Removing the data file and its id marks gives the next row an empty start.
    End(true);
  }
}

// The bytes the stores hold in the data file.
TEST_F(ForgetTest, TheStoresKeepTheirDiskForms) {
  Begin();
  // The first filing is from (2, 3), so it gets registration 0. The filing from (1, 0) on the next
  // step gets registration 1.
  ASSERT_TRUE(File(1, 7, {5, 9}, 2, 3));
  ASSERT_TRUE(File(0, 8, {6}, 1, 0));
  Notice(2, 3, {}, 0xA1B2C3D4);
  // Each key holds the registration, one dependency number and a value that locates the entry in
  // the primary store. Both keys of instance 7 share that value because they point at one entry.
  std::vector<Record_Natural3> keys = Keys();
  ASSERT_EQ(keys.size(), 3u);
  // Registration 0 for (2, 3), 1 for (1, 0): keys in the order of their naturals.
  EXPECT_EQ(keys[0].n[0], 0u);
  EXPECT_EQ(keys[0].n[1], 5u);
  EXPECT_EQ(keys[1].n[1], 9u);
  EXPECT_EQ(keys[1].n[2], keys[0].n[2]);
  EXPECT_EQ(keys[2].n[0], 1u);
  EXPECT_EQ(keys[2].n[1], 6u);
  // The entry: forget id, the instance's disk form, the count and the numbers.
  QByteArray entry(static_cast<const char*>(Store_primary.At(uint64_t(keys[0].n[2]) * 8)), 20);
  EXPECT_EQ(entry.toHex(' '), (Word(2) + Word(7) + Word(2) + Word(5) + Word(9)).toHex(' '));
  // The registrations reach the base store only once they are committed, so the commit must come
  // before the read-back.
  Commit();
  Store_Item item;
  // The registrations are kept under the empty key as a single item.
  Consumer().backends.base.Lookup(item, Record_Empty());
  ASSERT_TRUE(Consumer().backends.base.Exists(item));
  Store_DataReader& reader = item.DataReader();
  QByteArray stored(size_t(reader.Remaining()), '\0');
  reader.ReadMem(stored.data(), int(stored.size()));
  Consumer().backends.base.Release(item);
  // Expected layout: a count of 2, then per registration its origin word, backend byte, number
  // word and stamp word. (1, 0) with number 1 and stamp 0 comes before (2, 3) with number 0 and
  // the stamp just sent.
  QByteArray registrations = Word(2) + Word(1) + QByteArray(1, 0) + Word(1) + Word(0) + Word(2) +
                             QByteArray(1, 3) + Word(0) + Word(0xA1B2C3D4);
  EXPECT_EQ(stored.toHex(' '), registrations.toHex(' '));
}

// A seeded run of filings, notices (overlapping, reversed and empty ranges,
// read-only deliveries, unregistered backends), resets and restarts against
// a model that knows which filed entries each notice reaches.
TEST_F(ForgetTest, NoticesForgetWhatABruteForceModelSays) {
  // The model's copy of one stored filing.
  struct Entry {
    int reader;
    Natural instance, origin;
    uint8_t backend;
    std::vector<Natural> numbers;
  };
  // Eight fixed seeds make every run of the test repeat the same sequence.
  for (unsigned seed = 1; seed <= 8; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto pick = [&](unsigned below) { return unsigned(random() % below); };
    std::vector<Entry> entries;
    // The model of the registrations: the last stamp per registered (origin, backend).
    std::map<std::pair<Natural, int>, Natural> stamps;  // registered (origin, backend)
    Begin();
    // The loop stops after the first failure so one divergence does not cascade into hundreds of
    // reports.
    for (int step = 0; step < 400 && !HasFailure(); step++) {
      // Out of 100: 45 file, 43 notice, 6 reset, 6 restart.
      unsigned what = pick(100);
      ForgetLog().clear();
      std::vector<Forgotten> expected;
      if (what < 45) {
        Entry e{int(pick(2)), 1 + pick(40), 1 + pick(2), uint8_t(pick(2)), {}};
        std::set<Natural> numbers;
        // The set keeps each list ascending and without repeats; up to 5 numbers from 1 to 60.
        for (unsigned i = pick(6); i > 0; i--) numbers.insert(1 + pick(60));
        e.numbers.assign(numbers.begin(), numbers.end());
        ASSERT_TRUE(File(e.reader, e.instance, e.numbers, e.origin, e.backend));
        // An empty list registers nothing and stores no entry, as the table's first row shows, so
        // the model skips it.
        if (!e.numbers.empty()) {
          stamps.emplace(std::make_pair(e.origin, int(e.backend)), 0);
          entries.push_back(e);
        }
      } else if (what < 88) {
        // Filings only use origins 1 and 2, so origin 3 always exercises the unregistered-backend
        // path.
        Natural origin = 1 + pick(3);
        uint8_t backend = uint8_t(pick(2));
        bool readonly = pick(10) == 0;
        Natural stamp = Natural(random());
        Ranges ranges;
        for (unsigned i = pick(5); i > 0; i--) {
          Natural first = 1 + pick(62);
          // span runs from -6 to 17. For example, first 3 with span -6 gives last 0, a reversed
          // range.
          int span = int(pick(24)) - 6;  // some reversed
          ranges.emplace_back(first, Natural(std::max(0, int(first) + span)));
        }
        // About one notice in 20 also carries a range covering every number.
        if (pick(20) == 0) ranges.emplace_back(1, 0xFFFFFFFF);
        Notice(origin, backend, ranges, stamp, readonly);
        auto known = stamps.find({origin, int(backend)});
        // In the model, a read-only or unregistered notice changes neither the stamp nor the
        // entries.
        if (!readonly && known != stamps.end()) {
          known->second = stamp;
          std::vector<Entry> kept;
          for (const Entry& e : entries) {
            // An entry is forgotten once however many of its numbers fall in however many ranges.
            bool hit = false;
            if (e.origin == origin && e.backend == backend)
              for (Natural n : e.numbers)
                for (auto [first, last] : ranges) hit = hit || (first <= n && n <= last);
            if (hit)
              expected.emplace_back(readers[size_t(e.reader)]->name, e.instance);
            else
              kept.push_back(e);
          }
          entries = kept;
        }
      } else if (what < 94) {
        Natural origin = 1 + pick(2);
        Forgetable_Readable::ResetDependencies(origin);
        // A reset drops the origin's entries and its registrations together.
        std::erase_if(entries, [&](const Entry& e) { return e.origin == origin; });
        std::erase_if(stamps, [&](const auto& s) { return s.first.first == origin; });
      } else {
        // A restart commits, closes the run keeping the data file, and reopens it. The model
        // expects no forget calls and no change.
        Commit();
        End(false);
        Begin();
      }
      std::vector<Forgotten> forgotten = ForgetLog();
      std::sort(forgotten.begin(), forgotten.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(forgotten, expected) << "step " << step;
      size_t keys = 0;
      // Each kept entry holds one key per number.
      for (const Entry& e : entries) keys += e.numbers.size();
      ASSERT_EQ(Keys().size(), keys) << "step " << step;
      std::map<std::pair<Natural, int>, Natural> registered;
      for (const Forgetable_Registration& r : Registrations())
        registered[{r.origin, int(r.backend)}] = r.stamp;
      ASSERT_EQ(registered, stamps) << "step " << step;
    }
    End(true);
  }
}

// Every entry and key a notice reaches is reclaimed: many answer/notice
// cycles leave the stores as they were.
TEST_F(ForgetTest, ManyAnswerNoticeCyclesLeaveTheStoresAtTheirStartSize) {
  Begin();
  // d runs from 1 to 100. Reader A or B alternates with i. Every third cycle adds a second entry
  // on d + 3. The range [d, d + 7] covers every filed number, so each cycle forgets all it filed
  // and the key count returns to 0.
  auto cycle = [&](Natural i) {
    Natural d = i % 100 + 1;
    ASSERT_TRUE(File(int(i % 2), 2 * i + 1, {d, d + 3, d + 7}));
    if (i % 3 == 0) {
      ASSERT_TRUE(File(int(i % 2), 2 * i + 2, {d + 3}));
    }
    Notice(1, 0, {{d + 3, d + 3}, {d, d + 7}}, i);
  };
  // The first cycle is run and committed before measuring, so the space used by the registration
  // and its question is already in the start size.
  cycle(0);  // registers the backend and queues its question
  Commit();
  ASSERT_EQ(Keys().size(), 0u);
  uint64_t start = Store_primary.data->full;
  size_t forgotten = ForgetLog().size();
  for (Natural i = 1; i <= 10000 && !HasFailure(); i++) {
    cycle(i);
    if (i % 1000 == 0) Commit();
  }
  // Cycles 1 to 10000 each forget one entry, and the 3333 multiples of 3 among them forget one
  // more.
  EXPECT_EQ(ForgetLog().size() - forgotten, 10000u + 3333u);
  EXPECT_EQ(Keys().size(), 0u);
  // An unchanged full size shows that every entry and key was reclaimed.
  EXPECT_EQ(Store_primary.data->full, start);
}

}  // namespace
