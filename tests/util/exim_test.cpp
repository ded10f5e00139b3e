// Typed export fields and field lists: texts, the limit of a list, taking
// fields off the front, and the fatal accessor of another type.
#include "util/exim.h"

#include <gtest/gtest.h>

#include "support/pools.h"

namespace {

class EximTest : public FrameTest {};

// Copies by data and size, so bytes after a NUL are kept.
std::string Text(const StdString& s) { return std::string(s.data(), s.size()); }

TEST_F(EximTest, FieldTexts) {
  EXPECT_EQ(Text(Exim_BasicValue(true).ToString()), "Y");
  EXPECT_EQ(Text(Exim_BasicValue(false).ToString()), "N");
  EXPECT_EQ(Text(Exim_BasicValue(Natural(42)).ToString()), "42");
  EXPECT_EQ(Text(Exim_BasicValue(Number(-1500000, true)).ToString()), "-1.5");
  EXPECT_EQ(Text(Exim_BasicValue(String("plain")).ToString()), "plain");
  // A text that holds the "; " delimiter's ";" gets the same form ToString gives and
  // Export::PrepareString gives.
  EXPECT_EQ(Text(Exim_BasicValue(String("a;b")).ToString()), Text(Export::PrepareString(String("a;b"))));
}

TEST_F(EximTest, ListsJoinAndStopAtTheirLimit) {
  // The list takes three fields at most; the fourth Append is dropped.
  Exim_Value list(3);
  for (Natural n = 1; n <= 4; n++) list.Append(Exim_BasicValue(n));
  EXPECT_TRUE(list.Full());
  EXPECT_EQ(list.Length(), 3u);
  EXPECT_EQ(Text(list.ToString()), "1; 2; 3");
  // Get takes the first field off the list, so the list then prints "2; 3".
  EXPECT_EQ(list.Get().GetNatural(), 1u);
  EXPECT_EQ(Text(list.ToString()), "2; 3");
  Exim_Value unbounded;
  for (int i = 0; i < 200; i++) unbounded.Append(Exim_BasicValue(true));
  EXPECT_FALSE(unbounded.Full());
  EXPECT_EQ(unbounded.Length(), 200u);
}

TEST_F(EximTest, StringFieldsKeepTheirString) {
  Exim_Value list;
  {
    // The frame ends before the list is read, so the field must keep its string after the frame is
    // gone.
    AutoUnlocker<String> frame;
    list.Append(Exim_BasicValue(String("kept")));
  }
  EXPECT_EQ(Text(list.ToString()), "kept");
  Exim_BasicValue copy = list.Get();
  Exim_BasicValue other(true);
  other = copy;
  EXPECT_EQ(std::string(other.GetString().Str()), "kept");
}

TEST_F(EximTest, AnotherTypeIsFatal) {
  Exim_BasicValue b(true);
  // Asking a field for a type it does not hold aborts with that type's error code.
  EXPECT_DEATH(b.GetNatural(), "Error #5ex46");
  EXPECT_DEATH(Exim_BasicValue(Natural(1)).GetString(), "Error #5ex51");
}

TEST_F(EximTest, PutWritesTheDelimiterAndTheExportText) {
  Export line(stdout);
  Exim_BasicValue(Natural(7)).Put(line);
  Exim_BasicValue(true).Put(line);
  // Put writes "; " before each field, and its natural is padded with blanks, while ToString gives
  // "42" bare.
  EXPECT_EQ(Text(line.GetLine()), ";          7; Y");
}

}  // namespace
