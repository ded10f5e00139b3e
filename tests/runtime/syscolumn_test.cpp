// System columns as the loader makes them, over real holders: the class and
// run-time of each signature, the conversion of native results, the operand
// order of pairs, the defaults of unknown names, the day watch, and the
// fatal reports of static use and reverse lookups.
#include <gtest/gtest.h>

#include <functional>

#include "kindfix.h"
#include "objects/loader.h"
#include "objects/sysbinco.h"
#include "objects/systemco.h"
#include "objects/sysunaco.h"
#include "objects/sysvieco.h"
#include "persist/lowfile.h"
#include "support/commandline.h"
#include "util/alarm.h"
#include "util/setup.h"

namespace {

// A derived result that reads one record of a column, computed at once.
struct Reader : Depend {
  // Reads once when built, between taking the active step's mark and PutSecondary, so that first
  // read counts as this result's computation.
  Reader(ColumnRunTime& column, const Recno_Ref& record) : column(column), record(record) {
    Mark mark = ActiveStep();
    Read();
    PutSecondary(Instance{1, this}, mark, 2, 0);
  }
  // Each recalculation rereads the record and returns false; `computations` counts every Read, so
  // it is 1 after construction and goes up once per recalculation.
  bool Recalculate(Instance&, Mark&, unsigned&, uint32_t) override {
    Read();
    return false;
  }
  void Read() {
    computations++;
    // Only the record of the value is kept; its level is dropped.
    seen = ::Nat(column.Get(record).first);
  }
  ColumnRunTime& column;
  Recno_Ref record;
  int computations = 0;
  Natural seen = 0;
};

class SystemColumnTest : public KindTest {
 protected:
  // Maps each letter that names a parameter or result to a holder made for the test. Alarm::Stop
  // here and in TearDown keeps alarm state from crossing tests, and LowFile::Flush runs before the
  // base TearDown.
  void SetUp() override {
    KindTest::SetUp();
    basic['N'] = &Make<NumberHolder>();
    basic['S'] = &Make<StringHolder>();
    basic['U'] = &Make<ConstantHolder>();
    basic['B'] = &Make<BoolHolder>();
    Alarm::Stop();
  }
  void TearDown() override {
    Alarm::Stop();
    LowFile::Flush();
    KindTest::TearDown();
  }

 public:
  Holder& K(char letter) { return *basic[letter]; }
  // The loader's system column of a parameter holder and a result letter.
  Column& System(Holder& parameter, char result, const char* name) {
    // Builds the column through the loader, so the column class the loader picks for each
    // signature is under test too.
    return Own(Loader_SystemColumn(Re<Holder>(parameter), Re<Holder>(K(result)), name, name));
  }
  Column& Unary(char parameter, char result, const char* name) { return System(K(parameter), result, name); }
  Column& Binary(char head, char tail, char result, const char* name) {
    // A binary column takes the pair holder of its head and tail as its parameter.
    return System(Pair(K(head), K(tail)), result, name);
  }
  // The value for a record; every system column answers at level 1.
  Recno_Ref Value(Column& column, const Recno_Ref& record) {
    // Every call checks that the answer is at level 1 before returning the record.
    Recno_Level got = Rt(column).Get(record);
    EXPECT_EQ(got.second.Get(), 1);
    return got.first;
  }
  Recno_Ref S(const std::string& text) { return Str(K('S'), text); }
  std::string Path(const std::string& name) { return Dir() + "/" + name; }

  std::map<char, Holder*> basic;
};

TEST_F(SystemColumnTest, PlainColumnsOnTheGlobalHolder) {
  // On the global holder, the version column is a SystemColumn with cost 1, and Reverse maps its
  // value back to the global record. Persistent::Size, and the same name in lower case, both give
  // no value.
  Holder& global = Make<GlobalHolder>();
  Recno_Ref record = H(global).CreateGlobal();
  Column& version = System(global, 'U', "ByteCode::MaximumSupportedVersion");
  ASSERT_NE(dynamic_cast<SystemColumn*>(&version), nullptr);
  EXPECT_EQ(::Nat(Value(version, record)), 13u);
  EXPECT_EQ(Rt(version).GetMaxCost().Value(), 1u);
  bool after = false;
  EXPECT_TRUE(Rt(version).Reverse(Nat(K('U'), 13), after).Equal(record));
  EXPECT_FALSE(Value(System(global, 'U', "Persistent::Size"), record));
  EXPECT_FALSE(Value(System(global, 'U', "persistent::Size"), record));
}

// None of these signatures has a native: each column gives no value, reports cost 0 and gives null
// from GetStatic2. The loader still builds the unary class for the first case.
TEST_F(SystemColumnTest, SignaturesWithoutNativesHaveNoValueAndNoCost) {
  WriteFileText(Path("three"), "abc");
  struct Case {
    Column* column;
    Recno_Ref record;
  } cases[] = {
      {&Unary('S', 'N', "LowFile::Size"), S(Path("three"))},
      {&Unary('N', 'S', "LowFile::Resolve"), Num(K('N'), 1)},
      {&Unary('B', 'B', "LowFile::Exists"), Bool(K('B'), true)},
      {&Binary('N', 'S', 'S', "LowFile::ReadBlock"), Build(Pair(K('N'), K('S')), Num(K('N'), 1), S("x"))},
      {&Binary('S', 'U', 'N', "LowFile::ReadBlock"), Build(Pair(K('S'), K('U')), S("x"), Nat(K('U'), 1))},
      {&System(Make<FreeHolder>("Control"), 'N', "Control::Width"), Recno_Ref()},
  };
  for (Case& c : cases) {
    EXPECT_FALSE(Value(*c.column, c.record)) << c.column->GetName();
    EXPECT_EQ(Rt(*c.column).GetMaxCost().Value(), 0u) << c.column->GetName();
    EXPECT_FALSE(Rt(*c.column).GetStatic2(c.record, nullptr));
  }
  EXPECT_NE((dynamic_cast<SystemUnaryColumn<Number, String>*>(cases[0].column)), nullptr);
}

TEST_F(SystemColumnTest, NaturalsFromStrings) {
  WriteFileText(Path("three"), "abc");
  Column& size = Unary('S', 'U', "LowFile::Size");
  EXPECT_EQ(::Nat(Value(size, S(Path("three")))), 3u);
  // A missing file makes the native return 0, which the column turns into no value and not the
  // natural 0.
  EXPECT_FALSE(Value(size, S(Path("missing"))));  // the native's 0 is no value, not the natural 0
  EXPECT_EQ(Rt(size).GetMaxCost().Value(), 1u);
  // An unknown name has no value.
  EXPECT_FALSE(Value(Unary('S', 'U', "LowFile::size"), S(Path("three"))));
}

TEST_F(SystemColumnTest, BooleansAreAlwaysValues) {
  WriteFileText(Path("present"), "x");
  // A boolean result is always a record, false included.
  Column& exists = Unary('S', 'B', "LowFile::Exists");
  Recno_Ref no = Value(exists, S(Path("missing")));
  ASSERT_TRUE(no);
  EXPECT_FALSE(no->GetBool());
  EXPECT_TRUE(Value(exists, S(Path("present")))->GetBool());
  // An unknown name acts as "LowFile::Deletable" (the first row would call
  // any non-empty path valid).
  Column& unknown = Unary('S', 'B', "LowFile::exists");
  EXPECT_FALSE(Value(unknown, S(Path("missing")))->GetBool());
  EXPECT_TRUE(Value(unknown, S(Path("present")))->GetBool());
}

TEST_F(SystemColumnTest, PairsGiveTheHeadAsFirstOperand) {
  // A 600-byte file whose bytes from offset 512 on are 'b'. Block 2 is exactly those 88 bytes, so
  // blocks count from 1 and the first one holds bytes 0 to 511; block 3 would begin past the end
  // and gives no value.
  std::string text(600, 'a');
  text.replace(512, 88, std::string(88, 'b'));
  WriteFileText(Path("blocks"), text);
  Holder& su = Pair(K('S'), K('U'));
  Column& block = System(su, 'S', "LowFile::ReadBlock");
  EXPECT_EQ(Text(Value(block, Build(su, S(Path("blocks")), Nat(K('U'), 2)))), std::string(88, 'b'));
  EXPECT_FALSE(Value(block, Build(su, S(Path("blocks")), Nat(K('U'), 3))));  // past the end
  Holder& ss = Pair(K('S'), K('S'));
  // For string, string to string every name, whether unknown or empty, joins head and tail with a
  // slash.
  for (const char* name : {"LowFile::DirectoryExtend", "Anything", ""}) {
    Column& join = System(ss, 'S', name);
    EXPECT_EQ(Text(Value(join, Build(ss, S("/base/dir"), S("name")))), "/base/dir/name") << name;
  }
}

TEST_F(SystemColumnTest, ParameterStringsCountFromOne) {
  // The two words after the options are the parameters; index 1 is the first of them, and index 3
  // is out of range and gives no value.
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "first", "second"}));
  Setup::SetWorkingDirectory(Dir());
  Column& parameter = Unary('U', 'S', "Setup::ParamString");
  EXPECT_EQ(Text(Value(parameter, Nat(K('U'), 1))), "first");
  EXPECT_EQ(Text(Value(parameter, Nat(K('U'), 2))), "second");
  EXPECT_FALSE(Value(parameter, Nat(K('U'), 3)));
  // The default of the table is its first row.
  EXPECT_EQ(Text(Value(Unary('U', 'S', "Setup::Paramstring"), Nat(K('U'), 2))), "second");
}

TEST_F(SystemColumnTest, ViewsCallTheirNativeOnEveryRecord) {
  // Views on a free holder named "Control" call their native for a null record: the natural and
  // string columns give no value, the boolean gives false, and the cost is 1.
  Holder& control = Make<FreeHolder>("Control");
  EXPECT_FALSE(Value(System(control, 'U', "Control::Width"), Recno_Ref()));
  EXPECT_FALSE(Value(System(control, 'S', "Control::CurrentFont"), Recno_Ref()));
  Column& focus = System(control, 'B', "Control::HasFocus");
  Recno_Ref no = Value(focus, Recno_Ref());
  ASSERT_TRUE(no);
  EXPECT_FALSE(no->GetBool());
  EXPECT_EQ(Rt(focus).GetMaxCost().Value(), 1u);
}

TEST_F(SystemColumnTest, TodayIsRecalculatedWhenMidnightPassesInTheZone) {
  const time_t day = 20000;
  // Day 20000 at the given wall time; the record "-2" is the zone the column is read in.
  clock.SetWall(day * 86400 + 21 * 3600 + 59 * 60 + 58);  // 23:59:58 two hours east
  Alarm::Initialize();
  Column& today = Unary('S', 'U', "Alarm::Today");
  Recno_Ref zone = S("-2");
  Reader reader(Rt(today), zone);
  EXPECT_EQ(reader.seen, (Natural)day);

  // A first advance and step leave the reader uncomputed; only after the second advance and two
  // steps is it recomputed once, seeing the next day.
  clock.Advance(1000);
  Alarm::Step();
  RecalculateAll();
  EXPECT_EQ(reader.computations, 1);
  clock.Advance(1000);  // midnight in the zone
  Alarm::Step();
  Alarm::Step();  // the forced class wakes in the next tick
  RecalculateAll();
  EXPECT_EQ(reader.computations, 2);
  EXPECT_EQ(reader.seen, (Natural)day + 1);
}

TEST_F(SystemColumnTest, AChangedWatchedFileRecalculatesTheReadersOfItsSize) {
  // Rewriting the file alone does not trigger a recalculation; LowFile_Rescan reports the change,
  // and only then does the reader reread the new size of 6.
  WriteFileText(Path("grows"), "abc");
  Column& size = Unary('S', 'U', "LowFile::Size");
  Reader reader(Rt(size), S(Path("grows")));
  EXPECT_EQ(reader.seen, 3u);
  WriteFileText(Path("grows"), "abcdef");
  RecalculateAll();
  EXPECT_EQ(reader.computations, 1);  // kept until the watch reports the change
  LowFile_Rescan(Path("grows").c_str());
  RecalculateAll();
  EXPECT_EQ(reader.computations, 2);
  EXPECT_EQ(reader.seen, 6u);
}

TEST_F(SystemColumnTest, FatalReports) {
  // The threadsafe style runs each death case in a freshly started process instead of a fork of
  // this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Fatal {
    const char* name;
    std::function<void(SystemColumnTest&)> call;
    const char* report;
  };
  // Calls Reverse on the column with a null value.
  auto reverse = [](SystemColumnTest& t, Column& c) {
    bool after = false;
    t.Rt(c).Reverse(Recno_Ref(), after);
  };
  // Each case builds a column and misuses it, GetStatic2 on plain, unary, binary and view columns
  // and Reverse on unary and binary ones, with and without a native, and expects its own report.
  std::vector<Fatal> cases = {
      {"plain static",
       [](SystemColumnTest& t) {
         Holder& g = t.Make<GlobalHolder>();
         t.Rt(t.System(g, 'U', "Setup::ParamCount")).GetStatic2(t.H(g).CreateGlobal(), nullptr);
       },
       "Error #7sy38"},
      {"unary static",
       [](SystemColumnTest& t) { t.Rt(t.Unary('S', 'U', "LowFile::Size")).GetStatic2(t.S("x"), nullptr); },
       "Error #7sy243"},
      {"unary reverse", [&](SystemColumnTest& t) { reverse(t, t.Unary('S', 'U', "LowFile::Size")); },
       "Error #7sy247"},
      {"unary dummy reverse", [&](SystemColumnTest& t) { reverse(t, t.Unary('S', 'N', "LowFile::Size")); },
       "Error #7sy220"},
      {"binary static",
       [](SystemColumnTest& t) {
         Column& c = t.Binary('S', 'S', 'S', "x");
         t.Rt(c).GetStatic2(Recno_Ref(), nullptr);
       },
       "Error #7sy207"},
      {"binary reverse", [&](SystemColumnTest& t) { reverse(t, t.Binary('S', 'S', 'S', "x")); },
       "Error #7sy210"},
      {"binary dummy reverse", [&](SystemColumnTest& t) { reverse(t, t.Binary('U', 'U', 'U', "x")); },
       "Error #7sy175"},
      {"view static",
       [](SystemColumnTest& t) {
         t.Rt(t.System(t.Make<FreeHolder>("Window"), 'U', "Window::Width")).GetStatic2(Recno_Ref(), nullptr);
       },
       "Error #7sy167"},
  };
  for (const Fatal& f : cases) EXPECT_DEATH(f.call(*this), f.report) << f.name;
}

}  // namespace
