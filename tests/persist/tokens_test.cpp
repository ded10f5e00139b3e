// Byte streams and tokens: the fixed-width forms, read tokens and their fault
// state, write tokens and their growth, the disk forms with their bounds, and
// the values (strings, numbers, levels) written through them.
#include <gtest/gtest.h>

#include <string>

#include "persist/readtok.h"
#include "persist/writetok.h"
#include "support/pools.h"
#include "support/testdir.h"
#include "type/numbers.h"
#include "type/strings_.h"
#include "util/level.h"

namespace {

// Tokens with no buffer report a null dptr, so an empty string stands in for it before the length
// is applied.
std::string Bytes(const WriteToken& t) {
  return std::string(t.GetData().dptr ? t.GetData().dptr : "", t.Length());
}

// The buffer starts as '?' bytes, so a read that moves nothing shows up as question marks rather
// than stale data.
std::string Read(ReadToken& t, int n) {
  std::string s(n, '?');
  t.ReadMem(s.data(), n);
  return s;
}

class TokenTest : public FrameTest {};

// A stream over a read token that may hide how much is left, as a socket does.
class HiddenLength : public Readable {
 public:
  // With hidden set, Remaining returns -1, so a token built from this stream cannot check a stored
  // length against what is left in advance and must find a shortfall while reading.
  HiddenLength(ReadToken& source, bool hidden) : source(source), hidden(hidden) {}
  void ReadMem(void* destination, int length) override { source.ReadMem(destination, length); }
  bool IsOk() override { return source.IsOk(); }
  void SetNotOk() override { source.SetNotOk(); }
  int64_t Remaining() override { return hidden ? -1 : source.Remaining(); }

 private:
  ReadToken& source;
  bool hidden;
};

// Every fixed-width value goes out least significant byte first, e.g. 0x01020304u becomes 04 03 02
// 01. A string goes out as a four-byte length and its bytes, so the empty string is four zero
// bytes and "abc" is a length of 3 then abc.
TEST_F(TokenTest, FixedWidthFormsAreLeastSignificantFirst) {
  WriteToken w;
  w.Write(true);
  w.Write(false);
  w.Write(0x01020304u);
  w.WriteLL(-2);
  w.Write("", 0);
  w.WriteCStr("abc");
  Level(-3).Write(w);
  EXPECT_EQ(Bytes(w), std::string("\x01\x00\x04\x03\x02\x01", 6) + "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF" +
                          std::string("\x00\x00\x00\x00\x03\x00\x00\x00", 8) + "abc" + "\xFD\xFF\xFF\xFF");

  ReadToken r(w.GetData().dptr, w.Length());
  bool t = false, f = true;
  unsigned n = 0;
  LongInt ll = 0;
  r.Read(t);
  r.Read(f);
  r.Read(n);
  r.ReadLL(ll);
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
  EXPECT_EQ(n, 0x01020304u);
  EXPECT_EQ(ll, -2);
  String empty, abc;
  r.Read(empty);
  r.Read(abc);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(std::string(abc.Str()), "abc");
  EXPECT_TRUE(r.IsOk());
}

// Only zero reads as false; the byte 2 is not rejected as an invalid bool.
TEST_F(TokenTest, AnyNonZeroByteReadsAsTrue) {
  ReadToken r("\x02", 1);
  bool b = false;
  r.Read(b);
  EXPECT_TRUE(b);
}

// A read that does not fit moves nothing and leaves the offset where it was. It clears ok, and ok
// stays cleared until SetOk, even after later reads that fit succeed.
TEST_F(TokenTest, ReadFaultsKeepTheOffset) {
  ReadToken empty;
  EXPECT_TRUE(empty.Exhausted());
  char c;
  empty.ReadMem(&c, 1);
  EXPECT_FALSE(empty.IsOk());
  EXPECT_EQ(empty.Offset(), 0);
  empty.SetOk();

  ReadToken r("abcd", 4);
  EXPECT_EQ(Read(r, 2), "ab");
  r.ReadMem(&c, 3);
  EXPECT_FALSE(r.IsOk());
  EXPECT_EQ(r.Offset(), 2);
  EXPECT_EQ(Read(r, 2), "cd");  // a later read that fits still succeeds
  EXPECT_TRUE(r.Exhausted());
  EXPECT_FALSE(r.IsOk());  // and ok stays cleared
  r.SetOk();

  // A read that ends exactly at the end is fine; only going one byte past it faults.
  ReadToken exact("xyz", 3);
  EXPECT_EQ(Read(exact, 3), "xyz");
  EXPECT_TRUE(exact.Exhausted());
  EXPECT_TRUE(exact.IsOk());
  exact.ReadMem(&c, 1);
  EXPECT_FALSE(exact.IsOk());
  exact.SetOk();
}

// Copy construction resumes at the source's offset, while assignment starts again from offset 0
// over the same bytes.
TEST_F(TokenTest, CopyKeepsTheOffsetAssignmentRestarts) {
  ReadToken r("abcdef", 6);
  Read(r, 2);
  ReadToken copy(r);
  EXPECT_EQ(copy.Offset(), 2);
  EXPECT_EQ(Read(copy, 2), "cd");
  ReadToken assigned;
  assigned = r;
  EXPECT_EQ(assigned.Offset(), 0);
  EXPECT_EQ(Read(assigned, 6), "abcdef");

  // Ten bytes overshoot the six-byte token, so nothing is copied and a null destination is never
  // touched. The cleared ok then carries into the copy.
  r.ReadMem(nullptr, 10);
  ReadToken notok(r);
  EXPECT_FALSE(notok.IsOk());
  notok.SetOk();
  r.SetOk();
}

// Put appends only the bytes from the current offset on and leaves the source exhausted.
TEST_F(TokenTest, PutWritesTheRest) {
  ReadToken r("abcdef", 6);
  Read(r, 4);
  WriteToken w;
  r.Put(w);
  EXPECT_EQ(Bytes(w), "ef");
  EXPECT_TRUE(r.Exhausted());
}

// The disk form is a four-byte length, the bytes, the four-byte offset 3 and one more byte.
// Reading it back restores the offset, so reading resumes at "lo", and it consumes the form
// exactly.
TEST_F(TokenTest, ReadTokenDiskFormRoundTrip) {
  ReadToken r("hello", 5);
  Read(r, 3);
  WriteToken w;
  r.Write(w);
  EXPECT_EQ(Bytes(w), std::string("\x05\x00\x00\x00hello\x03\x00\x00\x00\x01", 14));
  WriteToken_Reader in(w);
  ReadToken back(static_cast<Readable&>(in));
  EXPECT_EQ(back.Offset(), 3);
  EXPECT_TRUE(back.IsOk());
  EXPECT_EQ(Read(back, 2), "lo");
  EXPECT_EQ(in.Remaining(), 0);
}

// A token with no buffer writes only a zero capacity, giving a DiskSize0 of 4.
TEST_F(TokenTest, WriteTokenCapacityAndDiskForm) {
  WriteToken none;
  EXPECT_EQ(none.Capacity(), 0);
  EXPECT_EQ(none.GetData().dptr, nullptr);
  EXPECT_EQ(none.DiskSize0(), 4);
  WriteToken form;
  none.WriteTo(form);
  EXPECT_EQ(Bytes(form), std::string("\0\0\0\0", 4));

  // Even an empty source allocates the minimum capacity of 100. The disk form is then capacity 100
  // and length 0, eight bytes in all.
  WriteToken zero("", 0);
  EXPECT_EQ(zero.Capacity(), 100);
  EXPECT_EQ(zero.Length(), 0);
  EXPECT_EQ(zero.DiskSize0(), 8);
  WriteToken zeroform;
  zero.WriteTo(zeroform);
  EXPECT_EQ(Bytes(zeroform), std::string("\x64\0\0\0\0\0\0\0", 8));
  // Equality ignores capacity: 100 against 0 still compares equal when both hold no bytes.
  EXPECT_TRUE(zero == none);

  WriteToken abc("abc", 3);
  WriteToken abcform;
  abc.WriteTo(abcform);
  EXPECT_EQ(abc.DiskSize0(), abcform.Length());
  WriteToken_Reader in(abcform);
  WriteToken back(in);
  EXPECT_EQ(back.Capacity(), 100);
  EXPECT_TRUE(back == abc);
  EXPECT_EQ(back.ToString(), StdString("abc"));
}

// A stored capacity is room to grow: one that appending cannot have made for
// the length is cut, so a few damaged bytes cannot reserve gigabytes.
TEST_F(TokenTest, StoredCapacityIsBoundedByTheLength) {
  // kept is the capacity the read token ends with. For example, 201 stored for a length of 3 is
  // cut to 200, while 200 is kept as is. A huge stored capacity over 2000001 bytes comes back as
  // 5276800.
  struct Case {
    uint32_t capacity, length;
    int32_t kept;
  };
  const Case cases[] = {
      {100, 3, 100},
      {200, 3, 200},
      {201, 3, 200},
      {0x7FFFFFFF, 0, 200},
      {0x7FFFFFFF, 3, 200},
      {1638400, 1000001, 1638400},
      {4000000, 2000001, 4000000},
      {0x7FFFFFFF, 2000001, 5276800},
  };
  for (const Case& c : cases) {
    WriteToken form;
    form.Write(c.capacity);
    form.Write(c.length);
    std::string bytes(c.length, 'x');
    form.WriteMem(bytes.data(), (int)c.length);
    WriteToken_Reader in(form);
    WriteToken t(in);
    EXPECT_EQ(t.Capacity(), c.kept) << c.capacity << " for " << c.length;
    EXPECT_EQ(t.Length(), (int32_t)c.length);
  }
  // Every capacity that appending makes survives the disk form.
  std::string bytes(3000001, 'b');
  // Each grown capacity, e.g. 200 after 1 + 100 bytes, must read back unchanged, so the cut never
  // bites on a value that growth produced.
  for (int32_t n : {1, 100, 101, 999999, 1000001, 2500000, 3000001}) {
    WriteToken grown;
    grown.WriteMem(bytes.data(), 1);
    grown.WriteMem(bytes.data(), n);
    WriteToken form;
    grown.WriteTo(form);
    WriteToken_Reader in(form);
    EXPECT_EQ(WriteToken(in).Capacity(), grown.Capacity()) << n;
  }
}

// The table pins the growth values. An empty token gets 100 for 1 to 100 bytes and 200 for 101. A
// full 1000000 taking one byte doubles to 2000000, while a full 1638400 taking one byte becomes
// 2638400.
TEST_F(TokenTest, Growth) {
  struct Case {
    int32_t start;
    int32_t append;
    int32_t capacity;
  };
  const Case cases[] = {
      {0, 1, 100},           {0, 100, 100},         {0, 101, 200},         {100, 300, 400},
      {0, 1000001, 1638400}, {1000000, 1, 2000000}, {1638400, 1, 2638400}, {2000000, 1000001, 4000000},
  };
  std::string bytes(3000001, 'b');
  for (const Case& c : cases) {
    WriteToken t;
    // A token built from bytes has capacity exactly equal to their length, as the ASSERT below
    // requires, so each case starts full.
    if (c.start) t = WriteToken(bytes.data(), c.start);
    ASSERT_EQ(t.Capacity(), c.start);
    t.WriteMem(bytes.data(), c.append);
    EXPECT_EQ(t.Capacity(), c.capacity) << c.start << " + " << c.append;
    EXPECT_EQ(t.Length(), c.start + c.append);
  }
}

TEST_F(TokenTest, CopiesSwapsAndErase) {
  WriteToken a("abc", 3), b;
  b.WriteMem("0123456789", 10);
  WriteToken copy(a);
  EXPECT_TRUE(copy == a);
  // A copy owns its own buffer rather than sharing the source's.
  EXPECT_NE(copy.GetData().dptr, a.GetData().dptr);
  // Self-assignment must keep the bytes intact.
  copy = copy;
  EXPECT_EQ(Bytes(copy), "abc");
  a.Swap(b);
  EXPECT_EQ(Bytes(a), "0123456789");
  EXPECT_EQ(Bytes(b), "abc");
  // Assigning a default token releases the buffer, and so does Erase below, each leaving capacity
  // 0.
  b = WriteToken();
  EXPECT_EQ(b.Capacity(), 0);
  a.Erase();
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_TRUE(a.IsEmpty());
  WriteToken none;
  WriteToken nonecopy(none);
  EXPECT_EQ(nonecopy.Capacity(), 0);
}

TEST_F(TokenTest, StoredLengthsAreBoundsChecked) {
  struct Case {
    const char* what;
    std::string form;
  };
  const Case writecases[] = {
      {"length over capacity", std::string("\x0A\0\0\0\x0B\0\0\0", 8) + std::string(11, 'x')},
      {"length over the rest", std::string("\x64\0\0\0\x0B\0\0\0", 8) + "short"},
      {"huge capacity", std::string("\xFF\xFF\xFF\xFF\x01\0\0\0x", 9)},
  };
  // Each malformed form faults the source and yields a token with no buffer at all.
  for (const Case& c : writecases) {
    ReadToken in(c.form.data(), (int)c.form.size());
    WriteToken t(in);
    EXPECT_FALSE(in.IsOk()) << c.what;
    EXPECT_EQ(t.Capacity(), 0) << c.what;
    in.SetOk();
  }
  // A source that does not know its length and runs short.
  for (bool hidden : {false, true}) {
    std::string form = std::string("\x64\0\0\0\x0B\0\0\0", 8) + "short";
    ReadToken bytes(form.data(), (int)form.size());
    HiddenLength in(bytes, hidden);
    WriteToken t(in);
    EXPECT_FALSE(bytes.IsOk()) << hidden;
    EXPECT_EQ(t.Capacity(), 0) << hidden;
    EXPECT_EQ(t.Length(), 0) << hidden;
    bytes.SetOk();
  }
  // A source that cannot tell its length and claims two billion bytes it
  // does not hold; one that holds every byte, over several pieces.
  for (bool readtoken : {false, true}) {
    WriteToken form;
    form.Write(2000000000u);
    form.Write(readtoken ? 5u : 2000000000u);
    form.WriteMem("short", 5);
    ReadToken bytes(form.GetData().dptr, form.Length());
    HiddenLength in(bytes, true);
    if (readtoken) {
      ReadToken t(static_cast<Readable&>(in));
      EXPECT_EQ(t.GetData().dsize, 0);
    } else {
      WriteToken t(in);
      EXPECT_EQ(t.Capacity(), 0);
    }
    EXPECT_FALSE(bytes.IsOk()) << readtoken;
    bytes.SetOk();
  }
  // The 200000 bytes arrive through a hidden-length source, and the final 'e' proves the last
  // piece lands at the end. The stored capacity of 300000 is within the bound for that length and
  // is kept.
  std::string big(200000, 'b');
  big[199999] = 'e';
  WriteToken bigform;
  bigform.Write(300000u);
  bigform.Write(big.data(), 200000);
  ReadToken bigbytes(bigform.GetData().dptr, bigform.Length());
  HiddenLength bigin(bigbytes, true);
  WriteToken bigtoken(bigin);
  EXPECT_TRUE(bigbytes.IsOk());
  EXPECT_EQ(Bytes(bigtoken), big);
  EXPECT_EQ(bigtoken.Capacity(), 300000);
  ReadToken bigread(big.data(), (int)big.size());
  WriteToken bigreadform;
  bigread.Write(bigreadform);
  ReadToken bigreadbytes(bigreadform.GetData().dptr, bigreadform.Length());
  HiddenLength bigreadin(bigreadbytes, true);
  ReadToken bigreadback(static_cast<Readable&>(bigreadin));
  EXPECT_TRUE(bigreadbytes.IsOk());
  EXPECT_EQ(std::string(bigreadback.GetData().dptr, bigreadback.GetData().dsize), big);
  // For read tokens, a bad form faults only the source. The token built from it stays ok but holds
  // zero bytes.
  const Case readcases[] = {
      {"length over the rest", std::string("\xFF\xFF\xFF\x7F", 4) + "abc"},
      {"offset over the length", std::string("\x02\0\0\0ab\x03\0\0\0\x01", 11)},
      {"truncated", std::string("\x02\0\0\0ab\x01\0", 8)},
  };
  for (const Case& c : readcases) {
    ReadToken in(c.form.data(), (int)c.form.size());
    ReadToken t(static_cast<Readable&>(in));
    EXPECT_FALSE(in.IsOk()) << c.what;
    EXPECT_TRUE(t.IsOk()) << c.what;
    EXPECT_EQ(t.GetData().dsize, 0) << c.what;
    in.SetOk();
  }
}

TEST_F(TokenTest, StringsInStreams) {
  // Both lengths are followed by at least max + 1 real bytes, so the longer one is refused for the
  // limit alone, not for running short.
  const uint32_t max = String::MAXSTRINGLENGTH;
  std::string text(max, 's');
  for (uint32_t length : {max, max + 1}) {
    WriteToken w;
    w.Write(length);
    w.WriteMem(text.data(), (int)max);
    w.WriteMem("t", 1);
    ReadToken r(w.GetData().dptr, w.Length());
    String s(r);
    EXPECT_EQ(s.IsNull(), length > max);
    EXPECT_EQ(r.IsOk(), length <= max);
    if (length <= max) {
      EXPECT_EQ(s.Length(), max);
    }
    r.SetOk();
  }
  // The limit warning is logged exactly once and carries the rejected length.
  EXPECT_EQ(Warnings().find("l > MAXSTRINGLENGTH (32769)"), Warnings().rfind("l > MAXSTRINGLENGTH"));
  EXPECT_NE(Warnings().find(": l > MAXSTRINGLENGTH (32769)\n"), std::string::npos);

  WriteToken w;
  String("abc").Write(w);
  String().Write(w);
  // A default String writes the same zero length as an empty one.
  EXPECT_EQ(Bytes(w), std::string("\x03\0\0\0abc\0\0\0\0", 11));

  // A length the rest of the stream cannot hold gives no string.
  ReadToken shortstream(std::string("\x05\0\0\0abc", 7).data(), 7);
  EXPECT_TRUE(String(shortstream).IsNull());
  EXPECT_FALSE(shortstream.IsOk());
  shortstream.SetOk();
}

// A number just over LIMIT faults the stream but keeps the raw value read, so both values take the
// same DiskSize0.
TEST_F(TokenTest, NumbersInStreams) {
  WriteToken w;
  Number(Number::LIMIT, false).Write(w);
  Number(Number::LIMIT + 1, false).Write(w);
  EXPECT_EQ(w.Length(), 2 * Number::DiskSize0());
  ReadToken r(w.GetData().dptr, w.Length());
  Number valid(r);
  EXPECT_TRUE(r.IsOk());
  EXPECT_EQ(valid.Raw(), Number::LIMIT);
  Number out(r);
  EXPECT_FALSE(r.IsOk());
  EXPECT_EQ(out.Raw(), Number::LIMIT + 1);  // kept as read
  r.SetOk();
}

class TokenDeathTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    StartPools();
  }
};

// Each EXPECT_EXIT runs its statement in a child process, so the reader here is still at its start
// afterwards and can read its two bytes.
TEST_F(TokenDeathTest, FatalMisuses) {
  // Unlike the earlier tests, this fault is never cleared with SetOk before the token ends, and
  // that aborts.
  auto notok = [] {
    ReadToken r;
    char c;
    r.ReadMem(&c, 1);
  };
  EXPECT_EXIT(notok(), testing::KilledBySignal(SIGABRT), "Error #7re19");
  WriteToken w("ab", 2);
  EXPECT_EXIT(w.WriteMark('x'), testing::KilledBySignal(SIGABRT), "Error #7rw114");
  EXPECT_EXIT(w.RewriteMark('x'), testing::KilledBySignal(SIGABRT), "Error #7rw116");
  WriteToken_Reader reader(w);
  EXPECT_EXIT(reader.Exhausted(), testing::KilledBySignal(SIGABRT), "Error #7wr50");
  EXPECT_EXIT(reader.SetNotOk(), testing::KilledBySignal(SIGABRT), "Error #7rw24");
  // Asking for three bytes from a two-byte token aborts rather than faulting quietly.
  char bytes[3];
  EXPECT_EXIT(reader.ReadMem(bytes, 3), testing::KilledBySignal(SIGABRT), "Error #7wr60");
  reader.ReadMem(bytes, 2);
  EXPECT_EQ(std::string(bytes, 2), "ab");
  EXPECT_EQ(reader.Remaining(), 0);
}

}  // namespace
