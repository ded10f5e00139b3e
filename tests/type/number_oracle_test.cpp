// Number products and quotients against a table computed outside the system
// (number_oracle.py: IEEE doubles by the same rule, written as data).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "type/numbers.h"
#include "support/testpaths.h"

namespace {

TEST(NumberOracle, ProductsAndQuotientsMatchTheTable) {
  std::ifstream in(TestPaths_SourceDir() + "/tests/type/number_oracle.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0, mismatches = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Number::Real a, b, product, quotient;
    ASSERT_TRUE(fields >> a >> b >> product >> quotient) << line;
    Number x(a, false), y(b, false);
    ++rows;
    if (Number::Mult(x, y).Raw() != product || Number::Div(x, y).Raw() != quotient) {
      if (++mismatches <= 10)
        ADD_FAILURE() << a << " " << b << ": " << Number::Mult(x, y).Raw() << " " << Number::Div(x, y).Raw()
                      << ", table " << product << " " << quotient;
    }
  }
  EXPECT_GT(rows, 3000);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
