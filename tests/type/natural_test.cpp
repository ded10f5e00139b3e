// Natural and boolean operations: no value (0) instead of wrapping.
#include "type/natural.h"

#include <gtest/gtest.h>

#include "type/bool.h"

namespace {

// Overflow and negative results become 0: 4294967295+1 gives 0, 3-5 gives 0, and 65536*65536
// reaches 2^32 and gives 0 while 65535*65537 is 2^32-1 and fits. Division or mod by zero also
// gives 0, and since 5-5 is a real 0, a 0 alone does not tell failure from a true result.
TEST(Natural, OperationsGiveNoValueInsteadOfWrapping) {
  struct Case {
    Natural (*op)(Natural, Natural);
    const char* name;
    Natural a, b, result;
  };
  const Case cases[] = {
      {Natural_Add, "add", 4294967295u, 1, 0},
      {Natural_Add, "add", 4294967294u, 1, 4294967295u},
      {Natural_Add, "add", 2, 3, 5},
      {Natural_Sub, "sub", 3, 5, 0},
      {Natural_Sub, "sub", 5, 5, 0},
      {Natural_Sub, "sub", 5, 3, 2},
      {Natural_Multiply, "multiply", 65536, 65536, 0},
      {Natural_Multiply, "multiply", 65535, 65537, 4294967295u},
      {Natural_Multiply, "multiply", 0, 7, 0},
      {Natural_Multiply, "multiply", 4294967295u, 2, 0},
      {Natural_Div, "div", 7, 0, 0},
      {Natural_Div, "div", 7, 2, 3},
      {Natural_Mod, "mod", 7, 0, 0},
      {Natural_Mod, "mod", 7, 4, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(c.a, c.b), c.result) << c.name << " " << c.a << " " << c.b;
}

// Unlike the binary operations, successor and predecessor wrap modulo 2^32.
TEST(Natural, SuccessorAndPredecessorWrap) {
  EXPECT_EQ(Natural_Succ(4294967295u), 0u);
  EXPECT_EQ(Natural_Succ(0), 1u);
  EXPECT_EQ(Natural_Pred(1), 0u);
  EXPECT_EQ(Natural_Pred(0), 4294967295u);
}

// All four input pairs are checked against the C++ operators.
TEST(Bool, Operations) {
  for (bool a : {false, true})
    for (bool b : {false, true}) {
      EXPECT_EQ(Bool_Or(a, b), a || b);
      EXPECT_EQ(Bool_And(a, b), a && b);
    }
  EXPECT_TRUE(Bool_Not(false));
  EXPECT_FALSE(Bool_Not(true));
}

}  // namespace
