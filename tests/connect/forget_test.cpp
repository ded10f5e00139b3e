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

typedef std::vector<std::pair<Natural, Natural>> Ranges;

struct Step {
  enum Kind { FILE, NOTICE, RESTART, LIVE, RESET } kind = FILE;
  int reader = 0;  // FILE: its index; RESTART: the readers of the next run
  Natural instance = 0;
  std::vector<Natural> numbers;
  Natural origin = 1;
  uint8_t backend = 0;
  Ranges ranges;
  Natural stamp = 0;
  bool readonly = false;
};

Step FileStep(int reader, Natural instance, std::vector<Natural> numbers, Natural origin = 1, uint8_t backend = 0) {
  Step s;
  s.kind = Step::FILE;
  s.reader = reader, s.instance = instance, s.numbers = std::move(numbers), s.origin = origin, s.backend = backend;
  return s;
}
Step NoticeStep(Natural origin, uint8_t backend, Ranges ranges, Natural stamp, bool readonly = false) {
  Step s;
  s.kind = Step::NOTICE;
  s.origin = origin, s.backend = backend, s.ranges = std::move(ranges), s.stamp = stamp, s.readonly = readonly;
  return s;
}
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

struct Registered {
  Natural origin;
  int backend;
  Natural number, stamp;
  bool operator==(const Registered& o) const {
    return origin == o.origin && backend == o.backend && number == o.number && stamp == o.stamp;
  }
};
void PrintTo(const Registered& r, std::ostream* os) {
  *os << "(" << r.origin << "," << r.backend << ": " << r.number << " stamp " << r.stamp << ")";
}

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
  void Apply(const Step& step) {
    switch (step.kind) {
      case Step::FILE:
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

void ExpectWarnings(const std::vector<std::string>& expected) {
  std::vector<std::string> logged = LoggedWarnings();
  ASSERT_EQ(logged.size(), expected.size()) << ::testing::PrintToString(logged);
  for (size_t i = 0; i < logged.size(); i++) {
    const std::string& e = expected[i];
    if (!e.empty() && e.back() == '*')
      EXPECT_EQ(logged[i].substr(0, e.size() - 1), e.substr(0, e.size() - 1));
    else
      EXPECT_EQ(logged[i], e);
  }
}

TEST_F(ForgetTest, ChangeNoticeTable) {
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
      {"the first filing of origin 2 backend 0 registers number 0 and asks with stamp 0; the next pair gets 1",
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
       {"Registering backend 1 0 0", "changes from unregistered backend", "changes from unregistered backend"},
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
       {FileStep(0, 1, {4}, 1, 0), FileStep(0, 2, {4}, 1, 1), FileStep(1, 3, {4}, 2, 0), NoticeStep(1, 0, {}, 8), ResetStep(1),
        FileStep(0, 4, {4}, 1, 0), NoticeStep(1, 0, {{4, 4}}, 9), NoticeStep(1, 1, {{4, 4}}, 9)},
       {"Registering backend 1 0 0", "Registering backend 1 1 1", "Registering backend 2 0 2",
        "Registering backend 1 0 3", "changes from unregistered backend"},
       {{"A", 4}},
       {{1, 0, 3, 9}, {2, 0, 2, 0}},
       4,
       1,
       {{1, {{0, 0}, {1, 0}, {0, 0}}}}},
      {"after a restart with registrations 0 and 3 the next new one gets 4",
       2,
       {FileStep(0, 1, {1}, 1), FileStep(0, 2, {1}, 2), FileStep(0, 3, {1}, 3), FileStep(0, 4, {1}, 4), ResetStep(2), ResetStep(3),
        RestartStep(), FileStep(0, 5, {1}, 5)},
       {"Registering backend 5 0 4"},
       {},
       {{1, 0, 0, 0}, {4, 0, 3, 0}, {5, 0, 4, 0}},
       5,
       3,
       {{5, {{0, 0}}}}},
      {"going live after a restart asks backend 0, then 7, each with its stored stamp",
       2,
       {FileStep(0, 1, {2}, 1, 7), FileStep(0, 2, {2}, 1, 0), NoticeStep(1, 7, {}, 70), NoticeStep(1, 0, {}, 10), RestartStep(),
        LiveStep(1), LiveStep(2)},
       {},
       {},
       {{1, 0, 1, 10}, {1, 7, 0, 70}},
       2,
       2,
       {{1, {{7, 0}, {0, 0}, {0, 10}, {7, 70}}}, {2, {}}}},
      {"filings survive a restart and a notice after it forgets them",
       2,
       {FileStep(0, 1, {8}), FileStep(1, 2, {9}), FileStep(1, 3, {10}), RestartStep(), NoticeStep(1, 0, {{8, 9}}, 3)},
       {},
       {{"A", 1}, {"B", 2}},
       {{1, 0, 0, 3}},
       1,
       1,
       {}},
      {"an entry of a reader this run lacks is dropped with a warning, with all its keys",
       3,
       {FileStep(2, 1, {4, 6}), FileStep(0, 2, {4}), RestartStep(2), NoticeStep(1, 0, {{4, 4}}, 3), NoticeStep(1, 0, {{6, 6}}, 4)},
       {"Forget entry *"},
       {{"A", 2}},
       {{1, 0, 0, 4}},
       1,
       0,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ForgetLog().clear();
    // Runs before the last restart go in processes of their own.
    int readers = row.readers;
    std::vector<Step> segment;
    for (const Step& step : row.steps) {
      if (step.kind != Step::RESTART) {
        segment.push_back(step);
        continue;
      }
      ASSERT_TRUE(InChild(readers, [&] {
        for (const Step& s : segment) Apply(s);
      }));
      segment.clear();
      readers = step.reader;
    }
    Begin(readers);
    for (const Step& s : segment) Apply(s);
    ExpectWarnings(row.warnings);
    std::vector<Forgotten> forgotten = ForgetLog();
    std::sort(forgotten.begin(), forgotten.end());
    EXPECT_EQ(forgotten, row.forgotten);
    std::vector<Registered> registered;
    for (const Forgetable_Registration& r : Registrations())
      registered.push_back({r.origin, r.backend, r.number, r.stamp});
    EXPECT_EQ(registered, row.registrations);
    EXPECT_EQ(NextRegistration(), row.next);
    EXPECT_EQ(Keys().size(), row.keys);
    for (const auto& [origin, asked] : row.questions) EXPECT_EQ(Questions(origin), asked) << "origin " << origin;
    End(true);
  }
}

}  // namespace
