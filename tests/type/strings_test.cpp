// String: making strings from every source under the length limit, frames and
// references, bytewise order, slices and the block copy.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "support/pools.h"
#include "support/testdir.h"
#include "type/strings_.h"
#include "util/fastmem.h"

namespace {

constexpr int kStringSlot = 4;

// Current byte count in the string slot of the pool, used to see which string blocks are still
// held.
uint32_t PoolBytes() { return FastMemory<0>::Statistics(kStringSlot).current; }

// Copies exactly Length bytes, so embedded NULs survive; a null Str becomes an empty text.
std::string S(const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }

class StringTest : public FrameTest {};

// Null and empty compare equal, but only the empty string points at a terminating NUL. A
// zero-length build from a real pointer is empty, not null.
TEST_F(StringTest, NullAndEmpty) {
  String null;
  String empty("");
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_TRUE(null.IsEmpty());
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(null.Compare(empty), 0);
  EXPECT_TRUE(null == empty);
  EXPECT_EQ(empty.Str()[0], 0);
  EXPECT_EQ(String("ab", 0).Length(), 0u);
  EXPECT_FALSE(String("ab", 0).IsNull());
  EXPECT_TRUE(String((const char*)nullptr).IsNull());
}

// At max bytes every source keeps a NUL at index max; one unit more gives null. The Qt UTF-8 case
// relies on U+00E9 taking two UTF-8 bytes, so max/2 characters make max bytes and one more makes
// max + 2.
TEST_F(StringTest, EverySourceKeepsTheLimit) {
  const uint32_t max = String::MAXSTRINGLENGTH;
  std::string bytes(max + 1, 'x');
  struct Case {
    const char* source;
    String at, over;
  };
  const Case cases[] = {
      {"bytes", String(bytes.data(), max), String(bytes.data(), max + 1)},
      {"text", String(bytes.substr(0, max).c_str()), String(bytes.c_str())},
      {"repetition", String('x', max), String('x', max + 1)},
      {"Qt", String(QString(max, QChar('x'))), String(QString(max + 1, QChar('x')))},
      {"Qt UTF-8 form", String(QString(max / 2, QChar(0xE9))), String(QString(max / 2 + 1, QChar(0xE9)))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.at.Length(), max) << c.source;
    EXPECT_EQ(c.at.Str()[max], 0) << c.source;
    EXPECT_TRUE(c.over.IsNull()) << c.source;
  }
}

// Bytes compare unsigned (0x80 sorts after 'z'), a prefix sorts first, null sorts like empty, and
// comparison continues past embedded NULs.
TEST_F(StringTest, BytewiseOrder) {
  struct Case {
    String a, b;
    int order;
  };
  const Case cases[] = {
      {String("abc"), String("abd"), -1},         {String("ab"), String("abc"), -1},
      {String("abc"), String("ab"), 1},           {String("\x80"), String("z"), 1},
      {String("abc"), String("abc"), 0},          {String(), String("a"), -1},
      {String("a\0b", 3), String("a\0c", 3), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Compare(c.b), c.order) << S(c.a) << " " << S(c.b);
    EXPECT_EQ(c.a < c.b, c.order < 0);
  }
}

TEST_F(StringTest, RepetitionQtAndCharacters) {
  EXPECT_EQ(S(String('z', 3)), "zzz");
  String e(QString::fromUtf8("d\xC3\xA9j\xC3\xA0"));
  EXPECT_EQ(S(e), "d\xC3\xA9j\xC3\xA0");
  EXPECT_EQ(e.Q(), QString::fromUtf8("d\xC3\xA9j\xC3\xA0"));
  // In the character model a 2-byte sequence counts as one character but a 4-byte sequence counts
  // as four.
  EXPECT_EQ(e.CharLength(), 4);
  EXPECT_EQ(String("\xF0\x9F\x98\x80").CharLength(), 4);
  EXPECT_TRUE(String().Q().isEmpty());
}

// p is 1-based. p = Length + 1 gives an empty non-null string, p beyond that or negative gives
// null, a negative l gives empty, and a long l is clipped at the end.
TEST_F(StringTest, Slices) {
  String hello("hello");
  struct Case {
    int p, l;
    bool null;
    const char* text;
  };
  const Case cases[] = {
      {1, 3, false, "ell"}, {2, 100, false, "llo"}, {0, 5, false, "hello"}, {5, 1, false, ""},
      {0, 0, false, ""},    {1, -2, false, ""},     {6, 1, true, ""},       {-1, 2, true, ""},
  };
  for (const Case& c : cases) {
    String s = hello(c.p, c.l);
    EXPECT_EQ(s.IsNull(), c.null) << c.p << " " << c.l;
    EXPECT_EQ(S(s), c.text) << c.p << " " << c.l;
  }
  EXPECT_FALSE(String()(0, 1).IsNull());
  EXPECT_TRUE(String()(1, 1).IsNull());
}

TEST_F(StringTest, BlockCopiesLieOneAfterTheOther) {
  String a("abc"), null, b("");
  // A block is a 4-byte header, the bytes and a NUL: "abc" takes 4 + 3 + 1 = 8, "" takes 5, and
  // null takes nothing.
  EXPECT_EQ(a.MemSize(), 8u);
  EXPECT_EQ(null.MemSize(), 0u);
  EXPECT_EQ(b.MemSize(), 5u);
  std::vector<char> memory(a.MemSize() + b.MemSize());
  char* mem = memory.data();
  // ReconstructAt advances mem past each block and null uses none, so the second copy starts at 8
  // + 4 = 12.
  String copy = a.ReconstructAt(mem);
  EXPECT_TRUE(null.ReconstructAt(mem).IsNull());
  String copyb = b.ReconstructAt(mem);
  EXPECT_EQ(mem, memory.data() + memory.size());
  EXPECT_EQ(S(copy), "abc");
  EXPECT_EQ(copy.Str(), memory.data() + 4);
  EXPECT_EQ(copyb.Str(), memory.data() + 12);
  EXPECT_EQ(copyb.Str()[0], 0);
  copy.Lock();
  copy.Unlock();  // back to 1: the owner's memory is never given to the pool
  EXPECT_EQ(S(copy), "abc");
}

// Pool blocks are 4 + length + 1 bytes: "kept" 9, "dropped" 12, "inner" 10. Each frame frees its
// unlocked strings on exit; the locked one lives until Unlock.
TEST(StringFrames, AFrameFreesWhatNobodyLocked) {
  StartPools();
  uint32_t before = PoolBytes();
  String kept;
  {
    AutoUnlocker<String> frame;
    kept = String("kept");
    kept.Lock();
    String("dropped");
    {
      AutoUnlocker<String> inner;
      String("inner");
      EXPECT_EQ(PoolBytes(), before + 9 + 12 + 10);
    }
    EXPECT_EQ(PoolBytes(), before + 9 + 12);
  }
  EXPECT_EQ(PoolBytes(), before + 9);
  EXPECT_EQ(S(kept), "kept");
  kept.Unlock();
  EXPECT_EQ(PoolBytes(), before);
  // Once every frame has closed, the frame stack is empty again.
  EXPECT_EQ(AutoUnlocker<String>::top[0], nullptr);
}

class StringDeathTest : public TempDirTest {};

TEST_F(StringDeathTest, MakingAStringWithoutAFrameIsFatal) {
  StartPools();
  // The abort comes from the assertion that a frame is open.
  EXPECT_EXIT(String("x"), testing::KilledBySignal(SIGABRT), "AutoUnlocker top\\[0\\] == 0");
  // A null result makes no block and needs no frame.
  EXPECT_TRUE(String('x', String::MAXSTRINGLENGTH + 1).IsNull());
}

}  // namespace
