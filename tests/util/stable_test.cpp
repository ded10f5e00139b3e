// Stable identifiers: numbered in construction order from 1 in each run.
#include "util/stable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(StableTest, NumbersFollowConstructionOrderAndAreNeverReused) {
  Stable::Setup();
  Stable a("Order-QUESTION");
  auto b = std::make_unique<Stable>("Order-QUESTION");  // names do not matter
  Stable c("");
  EXPECT_EQ(a.GetId(), 1u);
  EXPECT_EQ(b->GetId(), 2u);
  EXPECT_EQ(c.GetId(), 3u);
  b.reset();
  EXPECT_EQ(Stable("d").GetId(), 4u);
  // A new run starts again at 1.
  Stable::Setup();
  EXPECT_EQ(Stable("e").GetId(), 1u);
}

}  // namespace
