// Operator columns: the loader's class choice for every shape, the tags of
// the 16 unary and 64 binary classes, the result conversion, the binary
// memo, null operands and the operand order of three and four operands.
#include <gtest/gtest.h>

#include <map>

#include "kindfix.h"
#include "objects/binaryco.h"
#include "objects/loadmake.h"
#include "objects/nulcolum.h"
#include "objects/quaterco.h"
#include "objects/ternarco.h"
#include "objects/unaryco.h"
#include "runtime/binaryco_e.h"
#include "runtime/unaryco_e.h"
#include "support/warnlog.h"

namespace {

// Fixture whose holders and pair holders are keyed by the same N, S, U and B letters used in
// signatures.
class OperatorTest : public KindTest {
 protected:
  void SetUp() override {
    KindTest::SetUp();
    holder['N'] = &Make<NumberHolder>();
    holder['S'] = &Make<StringHolder>();
    holder['U'] = &Make<ConstantHolder>();
    holder['B'] = &Make<BoolHolder>();
  }
  Holder& K(char letter) { return *holder[letter]; }
  // The pair holder of two letters (made once).
  Holder& P(char a, char b) {
    std::string key{a, b};
    if (!pairs.count(key)) pairs[key] = &Pair(K(a), K(b));
    return *pairs[key];
  }
  // Every column made here is named "op".
  Column& Op(Holder& parameter, char result, const char* name) {
    return Own(Loader_MakeOperatorColumn(parameter, K(result), name, "op"));
  }
  // The display text of the column's value for a record, with its level 1.
  std::string Value(Column& column, const Recno_Ref& record) {
    Recno_Level got = Rt(column).Get(record);
    EXPECT_EQ(got.second.Get(), 1);
    return Text(got.first);
  }
  Recno_Ref Two(char a, char b, const Recno_Ref& x, const Recno_Ref& y) { return Build(P(a, b), x, y); }

  std::map<char, Holder*> holder;
  std::map<std::string, Holder*> pairs;
};

// The warnings about shapes no class fits.
int UnknownTypeWarnings() {
  int count = 0;
  for (const std::string& w : LoggedWarnings())
    if (w.rfind("System column of unknown type", 0) == 0) count++;
  return count;
}

// Which class and tag the loader gives a signature.
template <class R, class P>
bool IsUnary(Column* c) {
  return dynamic_cast<UnaryColumn<R, P>*>(c) != nullptr;
}
template <class R, class P1, class P2>
bool IsBinary(Column* c) {
  return dynamic_cast<BinaryColumn<R, P1, P2>*>(c) != nullptr;
}

// Calls f with a default value of the C++ type for a letter, so a generic lambda can take its
// template arguments from decltype; any letter other than N, S or U gives bool.
template <class F>
void ForType(char letter, F f) {
  switch (letter) {
    case 'N':
      return f(Number());
    case 'S':
      return f(String());
    case 'U':
      return f(Natural());
    default:
      return f(bool());
  }
}

// The four letters give 4 × 4 = 16 unary and 4 × 16 = 64 binary signatures, 80 in all; the sets
// below list 10 + 12 = 22 tagged ones, which leaves 58 with the null runtime.
TEST_F(OperatorTest, EverySignatureGetsItsClassAndTheTaggedOnesTheirNative) {
  const std::string letters = "NSUB";
  const std::set<std::string> unary = {"NN", "NS", "NU", "SU", "SS", "SN", "US", "UU", "UN", "BB"};
  const std::set<std::string> binary = {"NNN", "NSS", "SSU", "SSS", "SNS", "SSN",
                                        "UUU", "USS", "USU", "BSS", "BNN", "BBB"};
  int nulls = 0, tagged = 0;
  for (char r : letters)
    for (char p : letters) {
      std::string signature{r, p};
      SCOPED_TRACE(signature);
      Column& c = Op(K(p), r, "");
      bool right = false;
      // Nested ForType calls turn the two runtime letters into template arguments for the class
      // check.
      ForType(
          r, [&](auto rv) { ForType(p, [&](auto pv) { right = IsUnary<decltype(rv), decltype(pv)>(&c); }); });
      EXPECT_TRUE(right);
      // An untagged signature still gets its typed class, but its runtime is the adaptor over
      // SecondaryColumn_Static<-54>.
      bool isnull = dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<-54>>*>(&Rt(c)) != nullptr;
      EXPECT_EQ(isnull, !unary.count(signature));
      (isnull ? nulls : tagged)++;
      for (char q : letters) {
        std::string signature2{r, p, q};
        SCOPED_TRACE(signature2);
        Column& c2 = Op(P(p, q), r, "");
        ForType(r, [&](auto rv) {
          ForType(p, [&](auto pv) {
            ForType(q, [&](auto qv) { right = IsBinary<decltype(rv), decltype(pv), decltype(qv)>(&c2); });
          });
        });
        EXPECT_TRUE(right);
        isnull = dynamic_cast<ColumnRunTime_Adaptor<SecondaryColumn_Static<-54>>*>(&Rt(c2)) != nullptr;
        EXPECT_EQ(isnull, !binary.count(signature2));
        (isnull ? nulls : tagged)++;
      }
    }
  EXPECT_EQ(nulls, 58);
  EXPECT_EQ(tagged, 22);
  EXPECT_EQ(UnknownTypeWarnings(), 0);
}

TEST_F(OperatorTest, PlaceholderSignaturesHaveNoValue) {
  // BN, and the binary bool-bool to number: tag -54 for every record.
  Column& bn = Op(K('N'), 'B', "Number::Less");
  EXPECT_EQ(Value(bn, Num(K('N'), 2)), "<null>");
  Column& nbb = Op(P('B', 'B'), 'N', "Number::Add");
  EXPECT_EQ(Value(nbb, Two('B', 'B', Bool(K('B'), true), Bool(K('B'), false))), "<null>");
  bool after = false;
  EXPECT_TRUE(Rt(nbb).Reverse(Num(K('N'), 1), after).IsNull());
  EXPECT_TRUE(after);
  EXPECT_EQ(Rt(nbb).GetMaxCost().Value(), 0u);
}

// Whatever name is given, an NS column answers 0 and an SSN column answers the text DUMMY.
TEST_F(OperatorTest, NumberFromTextIsZeroAndTextFromTextAndNumberIsDummy) {
  for (const char* name : {"", "Number::Interpret", "anything"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Value(Op(K('S'), 'N', name), Str(K('S'), "12")), "0");
    EXPECT_EQ(
        Bytes(Rt(Op(P('S', 'N'), 'S', name)).Get(Two('S', 'N', Str(K('S'), "x"), Num(K('N'), 1))).first),
        "DUMMY");
  }
}

TEST_F(OperatorTest, ResultConversionEdges) {
  struct Case {
    const char* name;
    std::string parameter;  // signature letters: one operand or two
    char result;
    Recno_Ref a, b;
    const char* value;
  };
  Holder &n = K('N'), &s = K('S'), &u = K('U');
  // As these rows expect, a natural result of 0 has no value (5 − 5, Length of ""), as do results
  // out of range (5 − 7, successor of 4294967295, 2^32, and negatives); 3.7 truncates to 3, while
  // an empty text is a value.
  Case cases[] = {
      {"Number::Div", "NN", 'N', Num(n, 1), Num(n, 0), "<null>"},
      {"Number::Div", "NN", 'N', Num(n, 1), Num(n, 3), "0.333333"},
      {"Natural_Sub", "UU", 'U', Nat(u, 5), Nat(u, 5), "<null>"},
      {"Natural_Sub", "UU", 'U', Nat(u, 5), Nat(u, 7), "<null>"},
      {"Natural_Sub", "UU", 'U', Nat(u, 7), Nat(u, 5), "2"},
      {"", "NN", 'B', Num(n, 2), Num(n, 2), "false"},
      {"String::Concat", "SS", 'S', Str(s, ""), Str(s, ""), ""},
      {"String::Length", "S", 'U', Str(s, ""), Recno_Ref(), "<null>"},
      {"String::Size", "S", 'U', Str(s, "abc"), Recno_Ref(), "3"},
      {"", "N", 'U', Num(n, 0.5), Recno_Ref(), "<null>"},
      {"", "N", 'U', Num(n, 4294967296.0), Recno_Ref(), "<null>"},
      {"", "N", 'U', Num(n, -3.7), Recno_Ref(), "<null>"},
      {"", "N", 'U', Num(n, 3.7), Recno_Ref(), "3"},
      {"Natural_Pred", "U", 'U', Nat(u, 1), Recno_Ref(), "<null>"},
      {"Natural_Succ", "U", 'U', Nat(u, 4294967295u), Recno_Ref(), "<null>"},
      {"", "B", 'B', Bool(K('B'), true), Recno_Ref(), "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.parameter);
    // A one-letter parameter uses the basic holder directly, and b is ignored.
    if (c.parameter.size() == 1) {
      EXPECT_EQ(Value(Op(K(c.parameter[0]), c.result, c.name), c.a), c.value);
    } else {
      char p = c.parameter[0], q = c.parameter[1];
      EXPECT_EQ(Value(Op(P(p, q), c.result, c.name), Two(p, q, c.a, c.b)), c.value);
    }
  }
}

// A native that counts its calls.
int calls = 0;
Natural Counting(Natural a, Natural b) {
  calls++;
  return a + b;
}
Natural CountingOne(Natural a) {
  calls++;
  return a + 1;
}

// A second request with an equal pair is answered from the memo, and GetStatic2 is answered from
// the same memo.
TEST_F(OperatorTest, BinaryColumnsComputeOncePerPairUntilTheCacheIsEmptied) {
  calls = 0;
  Holder& pair = P('U', 'U');
  auto& plus = Own(new BinaryColumn<Natural, Natural, Natural>(Re<Holder>(K('U')), Re<Holder>(pair), "plus",
                                                               &Counting, "plus"));
  auto& other = Own(new BinaryColumn<Natural, Natural, Natural>(Re<Holder>(K('U')), Re<Holder>(pair), "plus",
                                                                &Counting, "other"));
  ColumnRunTime& rt = Rt(plus);
  EXPECT_EQ(Value(plus, Two('U', 'U', Nat(K('U'), 2), Nat(K('U'), 3))), "5");
  EXPECT_EQ(Value(plus, Two('U', 'U', Nat(K('U'), 2), Nat(K('U'), 3))), "5");  // an equal pair
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Text(rt.GetStatic2(Two('U', 'U', Nat(K('U'), 2), Nat(K('U'), 3)), nullptr)), "5");
  EXPECT_EQ(calls, 1);
  // Each evaluator has its own entries.
  EXPECT_EQ(Value(other, Two('U', 'U', Nat(K('U'), 2), Nat(K('U'), 3))), "5");
  EXPECT_EQ(calls, 2);
  // Recno::Reset empties the memo, so the next request calls the native again.
  Recno::Reset();
  EXPECT_EQ(Value(plus, Two('U', 'U', Nat(K('U'), 2), Nat(K('U'), 3))), "5");
  EXPECT_EQ(calls, 3);
  // No value is kept as well.
  calls = 0;
  auto& sub = Own(new BinaryColumn<Natural, Natural, Natural>(
      Re<Holder>(K('U')), Re<Holder>(pair), "sub", [](Natural, Natural) -> Natural { return ++calls, 0; },
      "sub"));
  EXPECT_EQ(Value(sub, Two('U', 'U', Nat(K('U'), 2), Nat(K('U'), 3))), "<null>");
  EXPECT_EQ(Value(sub, Two('U', 'U', Nat(K('U'), 2), Nat(K('U'), 3))), "<null>");
  EXPECT_EQ(calls, 1);
  // Unary columns compute on every request.
  calls = 0;
  auto& succ = Own(new UnaryColumn<Natural, Natural>(Re<Holder>(K('U')), Re<Holder>(K('U')), "succ",
                                                     &CountingOne, "succ"));
  EXPECT_EQ(Value(succ, Nat(K('U'), 4)), "5");
  EXPECT_EQ(Value(succ, Nat(K('U'), 4)), "5");
  EXPECT_EQ(calls, 2);
}

// Covers a null pair, a pair with a null tail, a null unary operand, and a three-operand record
// whose inner pair has a null tail.
TEST_F(OperatorTest, NullOperandsGiveNoValueWithoutCallingTheNative) {
  calls = 0;
  Holder& pair = P('U', 'U');
  auto& plus = Own(new BinaryColumn<Natural, Natural, Natural>(Re<Holder>(K('U')), Re<Holder>(pair), "plus",
                                                               &Counting, "plus"));
  auto& succ = Own(new UnaryColumn<Natural, Natural>(Re<Holder>(K('U')), Re<Holder>(K('U')), "succ",
                                                     &CountingOne, "succ"));
  EXPECT_EQ(Value(plus, Recno_Ref()), "<null>");
  EXPECT_EQ(Value(plus, Two('U', 'U', Nat(K('U'), 2), Recno_Ref())), "<null>");
  EXPECT_EQ(Value(succ, Recno_Ref()), "<null>");
  Holder& inner = P('S', 'U');
  Holder& triple = Pair(inner, K('U'));
  Column& slice = Own(Loader_MakeOperatorColumn(triple, K('S'), "x", "slice"));
  EXPECT_EQ(Value(slice, Build(triple, Build(inner, Str(K('S'), "abc"), Recno_Ref()), Nat(K('U'), 1))),
            "<null>");
  EXPECT_EQ(calls, 0);
}

// Operands are read from the innermost head outward: for ((S, U), U) the order is text, 2, then 3.
TEST_F(OperatorTest, ThreeAndFourOperandsFromTheInnermostHeadOut) {
  Holder &s = K('S'), &u = K('U');
  Holder& su = P('S', 'U');
  Holder& suu = Pair(su, u);
  Column& slice = Own(Loader_MakeOperatorColumn(suu, s, "String::ByteSlice", "slice"));
  EXPECT_NE((dynamic_cast<TernaryColumn<String, String, Natural, Natural>*>(&slice)), nullptr);
  EXPECT_EQ(Bytes(Rt(slice).Get(Build(suu, Build(su, Str(s, "hello"), Nat(u, 2)), Nat(u, 3))).first), "ell");

  Holder& ss = P('S', 'S');
  Holder& ssu = Pair(ss, u);
  Holder& ssuu = Pair(ssu, u);
  // The operand order is text, separator, then the two naturals; the expected "b c" follows from
  // that order.
  Recno_Ref words = Build(ssuu, Build(ssu, Build(ss, Str(s, "a b c d"), Str(s, " ")), Nat(u, 2)), Nat(u, 2));
  Column& wordsat = Own(Loader_MakeOperatorColumn(ssuu, s, "", "words"));
  EXPECT_NE((dynamic_cast<QuaternaryColumn<String, String, String, Natural, Natural>*>(&wordsat)), nullptr);
  EXPECT_EQ(Bytes(Rt(wordsat).Get(words).first), "b c");
  // Here the first operand is "l" and the second is "hello", passed in that order.
  Recno_Ref find = Build(ssuu, Build(ssu, Build(ss, Str(s, "l"), Str(s, "hello")), Nat(u, 2)), Nat(u, 3));
  Column& pos = Own(Loader_MakeOperatorColumn(ssuu, u, "", "pos"));
  EXPECT_NE((dynamic_cast<QuaternaryColumn<Natural, String, String, Natural, Natural>*>(&pos)), nullptr);
  EXPECT_EQ(Value(pos, find), "2");
  EXPECT_EQ(UnknownTypeWarnings(), 0);
}

// Each unfit shape gives a NullColumn that keeps the given parameter, result and column name, and
// logs a warning built from the name argument.
TEST_F(OperatorTest, UnfitShapesWarnWithTheBuiltInAndMakeANullColumn) {
  Holder &s = K('S'), &u = K('U');
  Holder& su = P('S', 'U');
  Holder& suu = Pair(su, u);
  Holder& pairofpairs = Pair(su, su);
  GlobalHolder& g = Make<GlobalHolder>();
  struct Case {
    const char* name;
    Holder* parameter;
    Holder* result;
  } cases[] = {
      {"ternary shape to a number", &suu, &K('N')}, {"global parameter", &g, &s},
      {"pair of pairs", &pairofpairs, &s},          {"result not basic", &s, &su},
      {"pair with a pair tail", &Pair(s, su), &s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Column& column = Own(Loader_MakeOperatorColumn(*c.parameter, *c.result, c.name, "71"));
    ASSERT_NE(dynamic_cast<NullColumn*>(&column), nullptr);
    EXPECT_EQ(column.HolderOf().Get(), c.parameter);
    EXPECT_EQ(column.TypeOf().Get(), c.result);
    EXPECT_EQ(std::string(column.GetName()), "71");
    std::vector<std::string> warnings = LoggedWarnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(),
              std::string("System column of unknown type: ") + c.name + ", using NullColumn instead");
  }
}

}  // namespace
