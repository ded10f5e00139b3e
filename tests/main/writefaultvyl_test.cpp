// Failed writes and kills inside a commit on the real vyl (BLIND), through
// the file layer's fault seam of the test build (VYL_FILE_FAULT): one run
// makes a commit of 900 changes (300 records leave one free bag for
// another, each marked in a free column as it moves) and stops; the Nth
// write, sync or rename of that run fails with ENOSPC or EIO, or the
// process is killed (SIGKILL) just before it, for every N until the run no
// longer reaches an Nth call. After each failure the run ends with a fatal
// report of a failed system call, never as a success; after each failure
// or kill the next start loads the data file (and replays the journal),
// which then holds the state of a whole commit: before the run, after it,
// or, where a loaded machine spread the moves over steps, of whole moves
// in order. Two crash sweeps kill runs at random moments and at drawn
// calls: of the moving run, and of a ledger program whose steps change a
// bag, its column and free records over many runs, checked against the
// ledger the program keeps beside its data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/background.h"
#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

const char NODES[] = R"(items: FREE_BAG global natural "Items"
others: FREE_BAG global natural "Others"
moved: FREE_COLUMN (NULL_COLUMN natural natural) "Moved"
exists: SYSTEM_COLUMN string bool "LowFile::Exists"
backup: SYSTEM_METHOD string "Run::Backup"
exit: SYSTEM_METHOD global "Toolkit::Exit"
s: KEY_COLUMN_RIGHT app_natural
top: SINGLETON_COLUMN app_natural global
last: EQUAL_COLUMN bool s (CONSTANT_COLUMN_NATURAL app_natural natural 300)
changing: DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING app_natural string "change") exists
filling: DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING app_natural string "fill") exists
)";

// With the file "dump" there, "main" exports the data to "dump.txt" and
// ends the run. Otherwise the idle method, 300 calls in one step, inserts
// 1 to 300 into Items with the file "fill" there, or moves each from Items
// to Others, setting its Moved to itself, with the file "change" there,
// and its last call ends the run,
// whose stop commits; with neither it does nothing.
const char MAIN[] =
    "(CONDITIONAL_METHOD (DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING global string \"dump\") exists) "
    "(SEQUENCE_METHOD [(DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string \"dump.txt\") backup) "
    "exit]) "
    "(NULL_METHOD global))";
const char IDLE[] =
    "(CONDITIONAL_METHOD changing (SEQUENCE_METHOD [(REMOVE_METHOD items top s) (INSERT_METHOD others top s) "
    "(ASSIGN_METHOD s moved s) "
    "(CONDITIONAL_METHOD last (DEREFERENCE_METHOD top exit) (NULL_METHOD app_natural))]) "
    "(CONDITIONAL_METHOD filling (SEQUENCE_METHOD [(INSERT_METHOD items top s) "
    "(CONDITIONAL_METHOD last (DEREFERENCE_METHOD top exit) (NULL_METHOD app_natural))]) "
    "(NULL_METHOD app_natural)))";

constexpr int RECORDS = 300;

// The export line of record i in a bag.
std::string BagLine(const std::string& name, int i) {
  char line[64];
  snprintf(line, sizeof line, "%s; I; %10d\n", name.c_str(), i);
  return line;
}

// The export lines of a bag holding from to RECORDS.
std::string BagLines(const std::string& name, int from = 1, int to = RECORDS) {
  std::string out;
  for (int i = from; i <= to; i++) out += BagLine(name, i);
  return out;
}

// The export lines of Moved set for from to to.
std::string MovedLines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; i++) {
    char line[64];
    snprintf(line, sizeof line, "Moved; C; %10d; %10d\n", i, i);
    out += line;
  }
  return out;
}

// The state after the first k moves: Items holds k + 1 to RECORDS, Others
// and Moved 1 to k (sorted as BagsOf sorts).
std::string MovedState(int k) {
  return BagLines("Items", k + 1) + MovedLines(1, k) + BagLines("Others", 1, k);
}

// The k whose state the text is, or -1 when it is none: a record in both
// bags or in neither, a move without its mark or a mark without its move,
// or moves not in the order made.
int MovedCount(const std::string& loaded) {
  for (int k = 0; k <= RECORDS; k++)
    if (loaded == MovedState(k)) return k;
  return -1;
}

// The lines of the bags and the column in an export, sorted (the numbers
// are padded, so in their order).
std::string BagsOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind("Items; ", 0) == 0 || line.rfind("Others; ", 0) == 0 || line.rfind("Moved; ", 0) == 0)
      lines.push_back(line);
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

struct Fault {
  const char* kind;
  const char* error;
};

// A kind of call of the file layer a kill is aimed at, and how many such
// calls a drawn number ranges over.
struct Aim {
  const char* kind;
  int most;
};

class CommitVylTest : public TempDirTest {
 protected:
  // A copy of the folder `from` in a new folder `name`.
  std::string Copy(const std::string& from, const std::string& name) {
    std::string to = PathOf(name);
    std::filesystem::remove_all(to);
    std::filesystem::create_directory(to);
    for (const auto& entry : std::filesystem::directory_iterator(from))
      if (entry.is_regular_file())
        EXPECT_TRUE(CopyFileKeepingHoles(entry.path(), to + "/" + entry.path().filename().string()));
    return to;
  }
  VylRun Run(const std::string& dir, const std::string& fault = "") {
    VylOptions o;
    o.directory = dir;
    o.args = {"-current", "0", "BLIND"};
    o.timeoutms = 120000;
    if (!fault.empty()) o.env = {"VYL_FILE_FAULT=" + fault};
    return RunVyl(o);
  }
  // What a clean start of dir loads (a copy of dir is used, so dir stays).
  std::string Loaded(const std::string& dir, std::string* why) {
    std::string look = Copy(dir, "look");
    for (const char* log : {"warnings.log", "errors.log"}) std::filesystem::remove(look + "/" + log);
    WriteFileText(look + "/dump", "");
    VylRun r = Run(look);
    if (!r.exited || r.exitcode != 0 || !r.errorslog.empty()) *why = r.err + r.errorslog;
    return BagsOf(ReadFileText(look + "/dump.txt"));
  }
  // The folder "start": the program and the data file after a first run
  // that filled Items, with the file "change" that makes the next run move
  // every record.
  void MakeStart() {
    start = PathOf("start");
    std::filesystem::create_directory(start);
    // 300 idle calls a step.
    std::string program = LauncherProgram(13, NODES, MAIN, IDLE);
    ReplaceOnce(
        program, "\"Application_IdleSteps\" (CONSTANT_COLUMN_NATURAL app natural 1)",
        "\"Application_IdleSteps\" (CONSTANT_COLUMN_NATURAL app natural " + std::to_string(RECORDS) + ")");
    ASSERT_TRUE(WriteProgram(start + "/DEFAULT.tier", program));
    WriteFileText(start + "/fill", "");
    VylRun first = Run(start);
    std::filesystem::remove(start + "/fill");
    ASSERT_TRUE(first.exited && first.exitcode == 0) << first.err << first.errorslog;
    std::string why;
    ASSERT_EQ(Loaded(start, &why), MovedState(0)) << why;
    WriteFileText(start + "/change", "");
    for (const char* log : {"warnings.log", "errors.log"}) std::filesystem::remove(start + "/" + log);
  }
  // A crash sweep's seed, printed with its failures (VYL_CRASH_SEED replays
  // it), and its number of points (VYL_CRASH_POINTS, else a few).
  static unsigned CrashSeed() {
    const char* text = getenv("VYL_CRASH_SEED");
    return text ? unsigned(strtoul(text, nullptr, 10)) : std::random_device()();
  }
  static int CrashPoints(int fallback) {
    const char* text = getenv("VYL_CRASH_POINTS");
    return text ? atoi(text) : fallback;
  }
  // A fault that kills at a drawn call of a drawn kind of aims; the kind.
  template <size_t N>
  static std::string AimedKill(std::mt19937& random, const Aim (&aims)[N], std::string* kind) {
    const Aim& aim = aims[random() % N];
    *kind = aim.kind;
    return *kind + ":" + std::to_string(1 + random() % unsigned(aim.most)) + ":KILL";
  }
  enum class Ended { Itself, Killed, Otherwise };
  // Runs dir's program, killed by the fault, and at the moment within when
  // there is no fault or the run never ends by itself (timed); how it
  // ended (a run that ends by itself before the moment is not killed).
  Ended RunKilled(const std::string& dir, const std::string& fault, int within, bool timed) {
    std::vector<std::string> env;
    if (!fault.empty()) env.push_back("VYL_FILE_FAULT=" + fault);
    Background run(dir, {"-current", "0", "BLIND"}, dir + "/stderr", VylBinary(), env);
    int status = -1;
    if (fault.empty() || timed) {
      status = run.Wait(within);
      if (status == -1) kill(run.pid, SIGKILL);
    }
    if (status == -1) status = run.Wait(120000);
    EXPECT_NE(status, -1) << "the run did not end";
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return Ended::Itself;
    if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return Ended::Killed;
    return Ended::Otherwise;
  }
  std::string start;
};

class WriteFaultVylTest : public CommitVylTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(WriteFaultVylTest, AFailedWriteOfACommitLeavesTheOldOrTheNewState) {
#ifndef VYL_FILE_FAULTS
  GTEST_SKIP() << "the build has no file-fault seam (VYL_FILE_FAULTS)";
#endif
  const std::string after = MovedState(RECORDS);
  ASSERT_NO_FATAL_FAILURE(MakeStart());
  std::string why;
  int failed = 0, n = 1;
  for (;; n++) {
    SCOPED_TRACE("fault " + std::string(GetParam().kind) + " " + std::to_string(n));
    std::string dir = Copy(start, "run");
    VylRun r = Run(dir, std::string(GetParam().kind) + ":" + std::to_string(n) + ":" + GetParam().error);
    ASSERT_FALSE(r.timedout) << r.err;
    const bool kill = std::string(GetParam().error) == "KILL";
    bool injected = kill ? r.signal == SIGKILL : r.err.find("vyl: injected file fault") != std::string::npos;
    if (!injected) {
      // The run made fewer calls: it completed, with the new state.
      EXPECT_TRUE(r.exited && r.exitcode == 0) << r.err << r.errorslog;
      EXPECT_EQ(Loaded(dir, &why), after) << why;
      EXPECT_TRUE(why.empty()) << why;
      break;
    }
    failed++;
    // A failed write never ends as a success: a fatal report of a failed
    // system call ("Error #3...") ends the process.
    if (!kill) {
      EXPECT_FALSE(r.exited && r.exitcode == 0) << "reported success: " << r.err;
      EXPECT_THAT(r.errorslog, ::testing::HasSubstr("Error #3")) << r.err;
    }
    why.clear();
    std::string loaded = Loaded(dir, &why);
    EXPECT_TRUE(why.empty()) << why;
    // A loaded machine spreads the moves over steps, committed between
    // them: the old state is the last commit's, of whole moves in order.
    EXPECT_GE(MovedCount(loaded), 0) << loaded.size() << " bytes loaded:\n" << loaded.substr(0, 300);
    if (HasFailure()) break;
  }
  // The seam reached calls of this kind in the run.
  EXPECT_GT(failed, 0);
  printf("%s %s: %d fault points, each left the old or the new state\n", GetParam().kind, GetParam().error,
         failed);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaultVylTest,
                         ::testing::Values(Fault{"write", "ENOSPC"}, Fault{"sync", "EIO"},
                                           Fault{"rename", "EIO"}, Fault{"write", "KILL"},
                                           Fault{"sync", "KILL"}, Fault{"rename", "KILL"}),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.kind) + "_" + info.param.error;
                         });

// The ledger program: a permanent bag of accounts with a balance column,
// free entry records (an amount each, kept in a bag and found by their tag)
// and the number of the last step done. Its idle method does one step a
// call, from the first step after "Step": the step's changes, drawn from a
// seed and written into the program, then "Step" set, maybe a commit asked
// for, maybe the end of the run; each step first writes "ledger", renamed
// into place from "ledger.new", with the number of the step before it,
// whose journal lines were written when its call ended. After the last step
// a call writes its number and ends the run. With the file "dump" there,
// "main" exports the data to "dump.txt" and ends the run instead.
const char LEDGER_NODES[] = R"(string_string: BUILD_HOLDER string string
entry: FREE_HOLDER "Entry"
accounts: FREE_BAG global natural "Accounts"
balance: FREE_COLUMN (NULL_COLUMN natural natural) "Balance"
entries: FREE_BAG global entry "Entries"
amount: FREE_COLUMN (NULL_COLUMN entry natural) "Entry_Amount"
entryof: FREE_COLUMN (NULL_COLUMN natural entry) "Entry_Of"
step: FREE_COLUMN (NULL_COLUMN global natural) "Step"
me: SELF_COLUMN global
eme: SELF_COLUMN entry
toglobal: SINGLETON_COLUMN entry global
top: SINGLETON_COLUMN app_natural global
nonat: NULL_COLUMN global natural
noentry: NULL_COLUMN global entry
exists: SYSTEM_COLUMN string bool "LowFile::Exists"
backup: SYSTEM_METHOD string "Run::Backup"
exit: SYSTEM_METHOD global "Toolkit::Exit"
commit: SYSTEM_METHOD global "Run::CollectGarbage"
delete: SYSTEM_METHOD string "LowFile::Delete"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
rename: SYSTEM_METHOD string_string "LowFile::Rename"
lnew: CONSTANT_COLUMN_STRING global string "ledger.new"
lname: CONSTANT_COLUMN_STRING global string "ledger"
)";
const char LEDGER_IDLE[] =
    "(CONDITIONAL_METHOD (DEREFERENCE_COLUMN (CONSTANT_COLUMN_STRING app_natural string \"dump\") exists) "
    "(NULL_METHOD app_natural) (DEREFERENCE_METHOD top s1))";

// One change of a step: an account into or out of the bag, its balance set
// or cleared, an entry made with its amount, its amount changed, or the
// entry removed (out of the bag, its amount and its tag cleared).
struct Change {
  enum Kind { ACCOUNT_IN, ACCOUNT_OUT, BALANCE, BALANCE_CLEAR, ENTRY_NEW, ENTRY_SET, ENTRY_DROP } kind;
  int key;    // the account or the entry's tag
  int value;  // the balance or the amount
};
struct LedgerStep {
  std::vector<Change> changes;
  bool commit = false, exit = false;
};

// What the ledger program's data hold after some steps.
struct LedgerState {
  std::set<int> accounts;
  std::map<int, int> balances, entries;  // account to balance, tag to amount
  int step = 0;
  bool operator==(const LedgerState&) const = default;
  void Apply(const LedgerStep& s) {
    for (const Change& c : s.changes) switch (c.kind) {
        case Change::ACCOUNT_IN:
          accounts.insert(c.key);
          break;
        case Change::ACCOUNT_OUT:
          accounts.erase(c.key);
          break;
        case Change::BALANCE:
          balances[c.key] = c.value;
          break;
        case Change::BALANCE_CLEAR:
          balances.erase(c.key);
          break;
        case Change::ENTRY_NEW:
        case Change::ENTRY_SET:
          entries[c.key] = c.value;
          break;
        case Change::ENTRY_DROP:
          entries.erase(c.key);
          break;
      }
    step++;
  }
  std::string Text() const {
    std::string out = "step " + std::to_string(step) + "\naccounts";
    for (int a : accounts) out += " " + std::to_string(a);
    out += "\nbalances";
    for (auto [a, b] : balances) out += " " + std::to_string(a) + "=" + std::to_string(b);
    out += "\nentries";
    for (auto [t, v] : entries) out += " " + std::to_string(t) + "=" + std::to_string(v);
    return out + "\n";
  }
};

constexpr int LEDGER_KEYS = 12;

// The steps of a ledger drawn from random: one to four changes on keys
// no other change of the step touches, a commit asked for in about one step
// of three, an end of the run in about one of six.
std::vector<LedgerStep> DrawLedger(std::mt19937& random, int count) {
  std::vector<LedgerStep> steps;
  LedgerState state;
  auto below = [&](int n) { return int(random() % unsigned(n)); };
  for (int k = 0; k < count; k++) {
    LedgerStep s;
    std::set<int> accounts, tags;
    for (int n = 1 + below(4); n > 0; n--) {
      Change c{Change::Kind(below(7)), 1 + below(LEDGER_KEYS), 1 + below(999999)};
      bool entry = c.kind >= Change::ENTRY_NEW;
      if (!(entry ? tags : accounts).insert(c.key).second) continue;
      if (entry) {
        bool live = state.entries.count(c.key) != 0;
        if (c.kind == Change::ENTRY_NEW && live) c.kind = Change::ENTRY_SET;
        if (c.kind != Change::ENTRY_NEW && !live) c.kind = Change::ENTRY_NEW;
      }
      s.changes.push_back(c);
    }
    s.commit = below(3) == 0;
    s.exit = below(6) == 0;
    state.Apply(s);
    steps.push_back(s);
  }
  return steps;
}

// The ledger program of the steps (see LEDGER_NODES).
std::string LedgerProgram(const std::vector<LedgerStep>& steps) {
  auto natural = [](const char* holder, int n) {
    return "(CONSTANT_COLUMN_NATURAL " + std::string(holder) + " natural " + std::to_string(n) + ")";
  };
  auto ledger = [](int n) {
    return "(DEREFERENCE_METHOD lnew delete) (DEREFERENCE_METHOD lnew create) "
           "(DEREFERENCE_METHOD (SELECT_COLUMN string_string lnew (CONSTANT_COLUMN_STRING global string \"" +
           std::to_string(n) +
           "\")) write) (DEREFERENCE_METHOD (SELECT_COLUMN string_string lnew lname) rename)";
  };
  const int count = int(steps.size());
  std::string nodes = LEDGER_NODES;
  // s(k) does step k when step k - 1 is the last done, else asks s(k + 1).
  nodes += "s" + std::to_string(count + 1) + ": CONDITIONAL_METHOD (EQUAL_COLUMN bool step " +
           natural("global", count) + ") (SEQUENCE_METHOD [" + ledger(count) +
           " exit]) (NULL_METHOD global)\n";
  for (int k = count; k >= 1; k--) {
    const LedgerStep& s = steps[k - 1];
    std::string body = ledger(k - 1);
    for (const Change& c : s.changes) {
      std::string key = natural("global", c.key), value = natural("global", c.value);
      std::string of = "(DEREFERENCE_COLUMN " + key + " entryof)";
      switch (c.kind) {
        case Change::ACCOUNT_IN:
          body += " (INSERT_METHOD accounts me " + key + ")";
          break;
        case Change::ACCOUNT_OUT:
          body += " (REMOVE_METHOD accounts me " + key + ")";
          break;
        case Change::BALANCE:
          body += " (ASSIGN_METHOD " + key + " balance " + value + ")";
          break;
        case Change::BALANCE_CLEAR:
          body += " (ASSIGN_METHOD " + key + " balance nonat)";
          break;
        case Change::ENTRY_NEW:
          body += " (NEW_DEREFERENCE_METHOD global entry (SEQUENCE_METHOD [(ASSIGN_METHOD eme amount " +
                  natural("entry", c.value) + ") (ASSIGN_METHOD " + natural("entry", c.key) +
                  " entryof eme) (INSERT_METHOD entries toglobal eme)]))";
          break;
        case Change::ENTRY_SET:
          body += " (ASSIGN_METHOD " + of + " amount " + value + ")";
          break;
        case Change::ENTRY_DROP:
          body += " (REMOVE_METHOD entries me " + of + ") (ASSIGN_METHOD " + of +
                  " amount nonat) (ASSIGN_METHOD " + key + " entryof noentry)";
          break;
      }
    }
    body += " (ASSIGN_METHOD me step " + natural("global", k) + ")";
    if (s.commit) body += " commit";
    if (s.exit) body += " exit";
    std::string done =
        k == 1 ? "(IS_EMPTY_COLUMN bool step)" : "(EQUAL_COLUMN bool step " + natural("global", k - 1) + ")";
    nodes += "s" + std::to_string(k) + ": CONDITIONAL_METHOD " + done + " (SEQUENCE_METHOD [" + body +
             "]) s" + std::to_string(k + 1) + "\n";
  }
  return LauncherProgram(13, nodes, MAIN, LEDGER_IDLE);
}

// The fields of an export line after its object's name and action letter.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    size_t end = line.find("; ", at);
    std::string field = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t first = field.find_first_not_of(' ');
    fields.push_back(first == std::string::npos ? std::string() : field.substr(first));
    if (end == std::string::npos) return fields;
    at = end + 2;
  }
}

// The ledger program's data in an export, or why they are no state: an
// element or a column's key twice, an entry without its tag or amount, a
// tag of an entry not in the bag, an amount of an entry with no tag.
LedgerState LedgerOf(const std::string& text, std::string* fault) {
  LedgerState state;
  std::map<std::string, int> amounts, tags, inbag;
  std::set<std::string> keys;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    std::vector<std::string> f = Fields(line);
    at = end + 1;
    if (f.size() < 3) continue;
    const std::string& name = f[0];
    // An element of a bag, or a column's key, stands once.
    std::string key = f[1] == "C" ? line.substr(0, line.rfind("; ")) : line;
    if (!keys.insert(key).second) *fault += "twice: " + line + "\n";
    if (name == "Accounts" && f[1] == "I") state.accounts.insert(atoi(f[2].c_str()));
    if (name == "Balance" && f[1] == "C" && f.size() == 4)
      state.balances[atoi(f[2].c_str())] = atoi(f[3].c_str());
    if (name == "Step" && f[1] == "C") state.step = atoi(f.back().c_str());
    // An entry's identity is two fields: its text and its number.
    if (name == "Entries" && f[1] == "I" && f.size() == 4) inbag[f[2] + " " + f[3]]++;
    if (name == "Entry_Amount" && f[1] == "C" && f.size() == 5)
      amounts[f[2] + " " + f[3]] = atoi(f[4].c_str());
    if (name == "Entry_Of" && f[1] == "C" && f.size() == 5 &&
        !tags.emplace(f[3] + " " + f[4], atoi(f[2].c_str())).second)
      *fault += "an entry under two tags: " + f[3] + " " + f[4] + "\n";
  }
  for (auto [record, n] : inbag) {
    if (n > 1) *fault += "an entry in the bag twice: " + record + "\n";
    if (!tags.count(record)) *fault += "an entry in the bag without its tag: " + record + "\n";
    if (!amounts.count(record)) *fault += "an entry in the bag without its amount: " + record + "\n";
  }
  for (auto [record, tag] : tags) {
    if (!inbag.count(record)) *fault += "a tag of an entry not in the bag: " + std::to_string(tag) + "\n";
    if (amounts.count(record)) state.entries[tag] = amounts[record];
  }
  for (auto [record, value] : amounts)
    if (!tags.count(record)) *fault += "an amount of an entry without a tag: " + record + "\n";
  return state;
}

// The calls of the file layer a kill can be aimed at (VYL_FILE_FAULT with
// KILL): the writes, syncs and renames of the side file of dirty pages and
// of the data file, and the step from the side file to the data file; with
// one more than a moving run makes of each (6 writes, 8 syncs, 4 renames,
// 2 to 3 steps today): a drawn call the run does not reach lets it
// complete, which is a point too. The moves all fall in the step before
// the first write of the data file, so the run appends nothing to the
// journal.
const Aim AIMS[] = {{"write", 7}, {"sync", 9}, {"rename", 5}, {"datafile", 4}};

// Kills over the moving run and over the next start, which completes or
// drops the commit the kill cut off: half of them at moments drawn
// uniformly over the run's length, half aimed at a call of the file layer
// inside a commit (see Aim). After every kill the state a clean
// start loads is the state after the first k moves for some k, never a
// record in both bags or in neither, never a move without its mark; a run
// that completed before its kill left all of them. The points come from a
// seed, printed with a failure (VYL_CRASH_SEED replays it); VYL_CRASH_POINTS
// sets how many (a few by default, to keep the suite fast).
TEST_F(CommitVylTest, KillsAtRandomMomentsLeaveOnlyWholeMovesInTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(MakeStart());
  const unsigned seed = CrashSeed();
  const int points = CrashPoints(8);
  SCOPED_TRACE("VYL_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  // How long a whole moving run takes on this machine.
  auto clock = std::chrono::steady_clock::now;
  auto whole = clock();
  {
    VylRun r = Run(Copy(start, "run"));
    ASSERT_TRUE(r.exited && r.exitcode == 0) << r.err;
  }
  const int span = int(std::chrono::duration_cast<std::chrono::milliseconds>(clock() - whole).count());
  std::uniform_int_distribution<int> moment(0, span);

  // A fault that kills at a drawn call, or none (a kill at a drawn moment).
  auto draw = [&](std::string* what) {
    if (random() % 2 == 0) {
      *what = "at a moment";
      return std::string();
    }
    std::string kind;
    *what = AimedKill(random, AIMS, &kind);
    return *what;
  };
  auto killed = [&](const std::string& dir, const std::string& fault, int within, bool timed) {
    return RunKilled(dir, fault, within, timed) == Ended::Itself;
  };

  int kills = 0, aimed = 0, restarts = 0, completed = 0, partial = 0;
  for (int point = 0; point < points; point++) {
    std::string dir = Copy(start, "run");
    std::string what, again;
    std::string fault = draw(&what);
    SCOPED_TRACE("point " + std::to_string(point) + ", run killed " + what);
    bool whole = killed(dir, fault, moment(random), false);
    kills += !whole;
    aimed += !whole && !fault.empty();
    // Half the time the next start (its journal replay) is killed too; with
    // the file "change" gone it never ends by itself.
    if (random() % 2 == 0) {
      std::filesystem::remove(dir + "/change");
      std::string restartfault = draw(&again);
      restarts += !killed(dir, restartfault, moment(random) / 2, true);
    }
    SCOPED_TRACE(again.empty() ? "no restart killed" : "its restart killed " + again);
    std::string why;
    std::string loaded = Loaded(dir, &why);
    EXPECT_TRUE(why.empty()) << why;
    int k = MovedCount(loaded);
    EXPECT_GE(k, 0) << "not a state of whole moves in order:\n" << loaded.substr(0, 400);
    if (whole) EXPECT_EQ(k, RECORDS) << "a completed run lost moves";
    completed += k == RECORDS;
    partial += k > 0 && k < RECORDS;
    if (HasFailure()) break;
  }
  printf(
      "crash sweep (seed %u): %d points, %d kills inside the run (%d aimed at a call), %d inside the "
      "restart; "
      "afterwards %d with every move, %d with some\n",
      seed, points, kills, aimed, restarts, completed, partial);
}

// A folder holding a ledger program and what its runs leave, and the check
// of what a clean start loads there against the ledger.
class LedgerVylTest : public CommitVylTest {
 protected:
  static constexpr int STEPS = 30;
  std::string Folder() const { return PathOf("ledger"); }
  // The program of the steps in a fresh folder without data.
  void Fresh(const std::vector<LedgerStep>& drawn) {
    steps = drawn;
    const std::string dir = Folder();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    ASSERT_TRUE(WriteProgram(dir + "/DEFAULT.tier", LedgerProgram(steps)));
    lastseen = 0;
  }
  // The last step the ledger says was done, or -1 before the first.
  int Ledger() {
    std::string text = ReadFileText(Folder() + "/ledger");
    return text.empty() ? -1 : atoi(text.c_str());
  }
  // The state a clean start of a copy loads: the state after some step j,
  // the ledger's last or the one after it, and never before a step an
  // earlier check loaded.
  void Check(const std::string& what) {
    SCOPED_TRACE(what);
    std::string fault;
    std::string look = Copy(Folder(), "look");
    for (const char* log : {"warnings.log", "errors.log", "dump.txt"})
      std::filesystem::remove(look + "/" + log);
    WriteFileText(look + "/dump", "");
    VylRun r = Run(look);
    EXPECT_TRUE(r.exited && r.exitcode == 0 && r.errorslog.empty()) << r.err << r.errorslog;
    LedgerState state = LedgerOf(ReadFileText(look + "/dump.txt"), &fault);
    EXPECT_EQ(fault, "");
    const int seen = Ledger(), j = state.step;
    ASSERT_TRUE(j >= 0 && j <= int(steps.size())) << j;
    LedgerState expected;
    for (int k = 0; k < j; k++) expected.Apply(steps[k]);
    EXPECT_EQ(state.Text(), expected.Text()) << "not the state after step " << j;
    EXPECT_GE(j, seen) << "a step the ledger saw is lost";
    EXPECT_GE(j, lastseen) << "a step an earlier start loaded is lost";
    EXPECT_LE(j, seen + 1) << "steps beyond the ledger's next";
    lastseen = std::max(lastseen, j);
  }
  std::vector<LedgerStep> steps;
  int lastseen = 0;
};

// The calls a kill in a ledger run can be aimed at: those of a commit (the
// side file of dirty pages and the data file: writes, syncs, renames, the
// step from the side file into the data file), the journal's appends (one a
// step) and the parts of a replay after a restart. The renames and writes
// count the ledger's own too.
const Aim LEDGER_AIMS[] = {{"write", 14},   {"sync", 8},    {"rename", 8},
                           {"datafile", 3}, {"journal", 8}, {"replay", 3}};

// Kills over ledger runs: each kill point is a run of the ledger program
// (from its last step on) killed at a moment drawn uniformly over a run's
// length or at a drawn call of LEDGER_AIMS; after it, a clean start of a
// copy loads the data file (replaying the journal), which must hold exactly
// the state after some step j, the ledger's last step L or the one after
// it, never fewer steps than an earlier point saw; the next run goes on
// from there (a restart that replays may be the next one killed). Runs that
// end by themselves go on too, until the last step; then a new ledger is
// drawn. The seed is printed with a failure (VYL_CRASH_SEED replays it);
// VYL_CRASH_POINTS sets the number of kill points.
TEST_F(LedgerVylTest, KillsAcrossALedgerLoseNoStepTheLedgerSaw) {
#ifndef VYL_FILE_FAULTS
  GTEST_SKIP() << "the build has no file-fault seam (VYL_FILE_FAULTS)";
#endif
  const unsigned seed = CrashSeed();
  const int points = CrashPoints(4);
  SCOPED_TRACE("VYL_CRASH_SEED=" + std::to_string(seed));
  // Also now, for a sweep stopped from outside.
  printf("ledger sweep: VYL_CRASH_SEED=%u\n", seed);
  fflush(stdout);
  std::mt19937 random(seed);
  const std::string dir = Folder();
  int ledgers = 0;
  auto fresh = [&] {
    Fresh(DrawLedger(random, STEPS));
    ledgers++;
  };

  // How long a whole run of a ledger takes here, with its data file made.
  fresh();
  auto clock = std::chrono::steady_clock::now;
  int span = 0;
  for (int runs = 0; Ledger() != STEPS && runs < STEPS + 2; runs++) {
    auto begun = clock();
    ASSERT_EQ(RunKilled(dir, "", 120000, false), Ended::Itself) << ReadFileText(dir + "/stderr");
    span =
        std::max(span, int(std::chrono::duration_cast<std::chrono::milliseconds>(clock() - begun).count()));
  }
  ASSERT_NO_FATAL_FAILURE(Check("a ledger run to its end"));
  ASSERT_EQ(lastseen, STEPS);
  std::uniform_int_distribution<int> moment(0, span);

  std::map<std::string, int> tried, killed;
  int point = 0, runs = 0, replaying = 0, killedreplaying = 0;
  auto begun = clock();
  fresh();
  while (point < points) {
    if (Ledger() == STEPS) fresh();
    std::string kind = "moment", fault;
    if (random() % 2) fault = AimedKill(random, LEDGER_AIMS, &kind);
    std::string what = "ledger " + std::to_string(ledgers) + " after step " + std::to_string(lastseen) +
                       ", run killed " + (fault.empty() ? "at a moment" : fault);
    SCOPED_TRACE(what);
    tried[kind]++;
    runs++;
    // A journal left behind: this run replays it first.
    const bool replays = FileExists(dir + "/backup.qvd");
    replaying += replays;
    Ended ended = RunKilled(dir, fault, moment(random), false);
    ASSERT_NE(ended, Ended::Otherwise) << ReadFileText(dir + "/stderr") << ReadFileText(dir + "/errors.log");
    if (ended == Ended::Itself) continue;
    killed[kind]++;
    killedreplaying += replays;
    point++;
    Check("point " + std::to_string(point));
    if (HasFailure()) break;
  }
  std::string figures;
  for (auto [kind, n] : tried)
    figures += " " + kind + " " + std::to_string(killed[kind]) + "/" + std::to_string(n);
  const double seconds = std::chrono::duration<double>(clock() - begun).count();
  printf(
      "ledger sweep (seed %u): %d kill points over %d runs (%d of them killed of %d that replayed a journal) "
      "of %d ledgers of %d steps, %.1f s a point; killed/tried:%s\n",
      seed, point, runs, killedreplaying, replaying, ledgers, STEPS, point ? seconds / point : 0.0,
      figures.c_str());
}

// A first run killed before it wrote its new data file leaves the file
// under its lock name; the next run takes that name again (the first
// instance's, whose changes the journal keeps), so a kill of that run loses
// no step its ledger saw; it does not become a further instance without a
// journal, nor does every run after it.
TEST_F(LedgerVylTest, AKillBeforeTheFirstWriteOfTheDataFileLosesNothingLater) {
#ifndef VYL_FILE_FAULTS
  GTEST_SKIP() << "the build has no file-fault seam (VYL_FILE_FAULTS)";
#endif
  std::mt19937 random(58);
  std::vector<LedgerStep> drawn = DrawLedger(random, 8);
  for (LedgerStep& step : drawn) step.exit = false;
  ASSERT_NO_FATAL_FAILURE(Fresh(drawn));
  const std::string dir = Folder();
  ASSERT_EQ(RunKilled(dir, "write:1:KILL", 0, false), Ended::Killed);
  ASSERT_EQ(Ledger(), -1);
  // Killed before its fifth journal append (a run without a journal makes
  // none and runs to its end): the ledger saw some steps.
  ASSERT_EQ(RunKilled(dir, "journal:5:KILL", 0, false), Ended::Killed) << "the run kept no journal";
  EXPECT_GE(Ledger(), 3);
  Check("after the kill of the second run");
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".mem.1"), std::string::npos) << entry.path();
}

}  // namespace
