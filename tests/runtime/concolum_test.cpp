// Constant columns: the literal's record for every record at level 1, the
// constant queries, the global reverse, and a text that survives a commit.
#include "objects/concolum.h"

#include <gtest/gtest.h>

#include "kindfix.h"
#include "objects/loadmake.h"

namespace {

class ConstantTest : public KindTest {};

// Natural 0 and an invalid number give no value, while false, number 0 and empty text are real
// records. Every record, including the null record, gets the same value at level 1 and costs 0.
TEST_F(ConstantTest, EveryKindGivesItsLiteralOrNoValue) {
  ConstantHolder& on = Make<ConstantHolder>();
  BoolHolder& b = Make<BoolHolder>();
  ConstantHolder& u = Make<ConstantHolder>();
  NumberHolder& x = Make<NumberHolder>();
  StringHolder& s = Make<StringHolder>();
  struct Case {
    const char* name;
    Column* column;
    const char* text;  // of the value for every record
    std::string_view stringconstant;
    Natural naturalconstant;
  } cases[] = {
      {"true", Loader_MakeConstantColumn(on, b, true, "c1"), "true", "", 0},
      {"false is a record", Loader_MakeConstantColumn(on, b, false, "c2"), "false", "", 0},
      {"natural 7", Loader_MakeConstantColumn(on, u, Natural(7), "c3"), "7", "", 7},
      {"natural 0 has no value", Loader_MakeConstantColumn(on, u, Natural(0), "c4"), "<null>", "", 0},
      {"number", Loader_MakeConstantColumn(on, x, Number::FromDouble(-2.5e6), "c5"), "-2.5", "", 0},
      {"number 0 is a record", Loader_MakeConstantColumn(on, x, Number(0), "c6"), "0", "", 0},
      {"invalid number has no value", Loader_MakeConstantColumn(on, x, Number::INVALID, "c7"), "<null>", "",
       0},
      {"text", Loader_MakeConstantColumn(on, s, "h\xc3\xa9", "c8"), "\"h%C3%A9\"", "h\xc3\xa9", 0},
      {"empty text is a record", Loader_MakeConstantColumn(on, s, "", "c9"), "", "", 0},
  };
  // Own takes each column, so the run-times stay valid only until teardown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Own(c.column);
    EXPECT_TRUE(c.column->NotNull());
    EXPECT_TRUE(c.column->Static());
    EXPECT_EQ(c.column->StringConstant(), c.stringconstant);
    EXPECT_EQ(c.column->NaturalConstant(), c.naturalconstant);
    EXPECT_EQ(c.column->HolderOf().Get(), &on);
    ColumnRunTime& rt = Rt(*c.column);
    // Record 99 and the null record are included to show that the constant ignores its record.
    for (const Recno_Ref& r : {Nat(on, 1), Nat(on, 99), Recno_Ref()}) {
      Recno_Level got = rt.Get(r);
      EXPECT_EQ(Text(got.first), c.text);
      EXPECT_EQ(got.second.Get(), 1);
    }
    EXPECT_EQ(rt.GetMaxCost().Value(), 0u);
  }
}

// The column is deleted and two commits are made before the read. The 300-byte text must then
// still come back whole, so the run-time cannot rely on the column or on anything a commit
// releases.
TEST_F(ConstantTest, ATextConstantAnswersAfterACommitAndWithoutItsObject) {
  GlobalHolder& g = Make<GlobalHolder>();
  StringHolder& s = Make<StringHolder>();
  std::string literal(300, 'q');
  Column* column = Loader_MakeConstantColumn(g, s, literal.c_str(), "text");
  ColumnRunTime& rt = Rt(*column);
  delete column;
  Commit();
  Commit();
  EXPECT_EQ(Bytes(rt.Get(H(g).CreateGlobal()).first), literal);
}

// A program's text constant may hold NUL bytes: all of them are kept.
TEST_F(ConstantTest, ATextConstantKeepsItsNulBytes) {
  GlobalHolder& g = Make<GlobalHolder>();
  StringHolder& s = Make<StringHolder>();
  // The explicit length 18 covers the literal's 17 characters plus its closing NUL. The expected
  // text therefore holds two NUL bytes, both of which must survive.
  const std::string text("c1\0host@localhost", 18);
  Column& column = Own(Loader_MakeConstantColumn(g, s, StdString(text.data(), text.size()), "nul"));
  EXPECT_EQ(Bytes(Rt(column).Get(H(g).CreateGlobal()).first), text);
}

TEST_F(ConstantTest, ReverseOnTheGlobalHolderGivesTheGlobalRecord) {
  GlobalHolder& g = Make<GlobalHolder>();
  NumberHolder& x = Make<NumberHolder>();
  Column& column = Own(Loader_MakeConstantColumn(g, x, Number(3), "three"));
  EXPECT_TRUE(column.Reversible());
  bool after = false;
  // Both the constant 3 and a different value 4 reverse to the global record, with after left
  // false.
  for (double v : {3.0, 4.0}) {
    EXPECT_TRUE(Rt(column).Reverse(Num(x, v), after).Equal(H(g).CreateGlobal()));
    EXPECT_FALSE(after);
  }
}

}  // namespace
