// The string holder: records, literals, export and import, the wire form,
// and edit chains: diff, application, merge and text, with a property test
// over random strings.
#include <gtest/gtest.h>

#include <random>

#include "holderfix.h"

namespace {

using namespace holdertest;

class StringHolderTest : public HolderTest {
 protected:
  // Runs the holder's Diff from a to b into a fresh Change and renders the chain as text; for
  // "abc" to "abcde" that text is "COPYSTR:3/INSERTSTR:(de)/COPY".
  std::string Diff(const std::string& a, const std::string& b) {
    Change c;
    string.Diff(Str(a), Str(b), c);
    return Text(string.ChangeToString(c));
  }
  // A null record prints as "<null>", which keeps a missing value apart from the empty string in
  // every expectation.
  std::string Value(const Recno_Ref& r) { return r ? Text(r->GetString()) : "<null>"; }
};

// Every value comes from one `string` holder and `Str` helper of the holdertest fixture, so
// records made in different steps of a test compare and diff against each other directly.
TEST_F(StringHolderTest, Records) {
  // An empty std::string still makes a record, while a default-constructed String makes none; the
  // two are checked side by side.
  Recno_Ref empty = Str("");
  EXPECT_FALSE(empty.IsNull());
  EXPECT_TRUE(string.CreateString(String()).IsNull());
  // Order is bytewise from the left: "ab" is below its extension "abc", and "b" is above "abc"
  // because the first byte already differs.
  EXPECT_LT(Str("ab")->FullCompare(*Str("abc")), 0);
  EXPECT_GT(Str("b")->FullCompare(*Str("abc")), 0);
  EXPECT_GT(Str("\xC3")->FullCompare(*Str("z")), 0);
  // The highest record has the maximum length and is above a long run of 0xFF bytes; the lowest
  // compares equal to the empty string.
  Recno_Ref high = string.HighestRecno(), low = string.LowestRecno();
  EXPECT_EQ(high->GetString().Length(), String::MAXSTRINGLENGTH);
  EXPECT_GT(high->FullCompare(*Str(std::string(32767, '\xFF'))), 0);
  EXPECT_LT(low->FullCompare(*Str("\x01")), 0);
  EXPECT_EQ(low->FullCompare(*empty), 0);
  // Round trip through the disk form: Write gives the expected bytes, DiskSize0 agrees with their
  // count, and ReadRecno gives back "ab".
  Bytes disk;
  Str("ab")->Write(disk);
  EXPECT_EQ(disk.Hex(), "02 00 00 00 61 62");
  EXPECT_EQ(Str("ab")->DiskSize0(), 6u);
  EXPECT_EQ(Value(string.ReadRecno(disk)), "ab");
  // The printed form of a string record is what Export::PrepareString makes of the same text,
  // space and semicolon included.
  EXPECT_EQ(Text(Str("a b;c")->ToString()), Text(Export::PrepareString(String("a b;c"))));
  Recno_CloneContext clone;
  Recno_Ref copy = Str("xyz")->Clone(clone);
  EXPECT_EQ(Value(copy), "xyz");
  EXPECT_DEATH(copy->HeadCompare(*empty), "Error #7st52");
}

TEST_F(StringHolderTest, TooLongAStoredStringIsRefused) {
  // ReadRecno refuses this header as too long: it returns null, clears disk.ok and logs the length
  // it read.
  Bytes disk(FromHex("01 80 00 00"));
  EXPECT_TRUE(string.ReadRecno(disk).IsNull());
  EXPECT_FALSE(disk.ok);
  EXPECT_EQ(LoggedWarnings().back(), "l > MAXSTRINGLENGTH (32769)");
}

TEST_F(StringHolderTest, Literals) {
  const char* text = "\"abc\"x";
  // ReadFromCString advances the pointer past the closing quote, so only the trailing "x" is left
  // in `text`.
  EXPECT_EQ(Value(string.ReadFromCString(text)), "abc");
  EXPECT_STREQ(text, "x");
  text = "\"\"";
  Recno_Ref empty = string.ReadFromCString(text);
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(empty->GetString().Length(), 0u);
  // A literal with no opening quote, and one with no closing quote, are each fatal, with a report
  // of its own.
  text = "abc";
  EXPECT_DEATH(string.ReadFromCString(text), "Error #7st278");
  text = "\"abc";
  EXPECT_DEATH(string.ReadFromCString(text), "Error #7st281");
}

TEST_F(StringHolderTest, ExportAndImport) {
  EXPECT_EQ(Exported(string, Str("plain")), "plain");
  // "; hello" imports as "hello", without the separator or the space after it.
  ImportText line("; hello");
  EXPECT_EQ(Value(string.ImportRecno(line.Line())), "hello");
  // An empty last field is the empty string, not no string.
  ImportText empty("; ");
  Recno_Ref r = string.ImportRecno(empty.Line());
  ASSERT_FALSE(r.IsNull());
  EXPECT_EQ(r->GetString().Length(), 0u);
  // A line with no field at all imports as no string, unlike "; " above.
  ImportText none("");
  EXPECT_TRUE(string.ImportRecno(none.Line()).IsNull());
}

// Where the strings share neither a prefix nor a suffix, or one is empty, the chain is a single
// REPLACE; otherwise it copies the longest common prefix, deletes and inserts the middle, and ends
// in COPY for the rest. For "aa" to "aaa" the prefix is both bytes, so one "a" is inserted after
// them.
TEST_F(StringHolderTest, DiffTable) {
  struct Case {
    const char *a, *b, *text;
  } cases[] = {
      {"abcdef", "abXYef", "COPYSTR:2/DELETESTR:2/INSERTSTR:(XY)/COPY"},
      {"abc", "abcde", "COPYSTR:3/INSERTSTR:(de)/COPY"},
      {"abcde", "abc", "COPYSTR:3/DELETESTR:2/COPY"},
      {"abc", "xyz", "REPLACE:xyz"},
      {"aXa", "aYa", "COPYSTR:1/DELETESTR:1/INSERTSTR:(Y)/COPY"},
      {"aa", "aaa", "COPYSTR:2/INSERTSTR:(a)/COPY"},
      {"", "a", "REPLACE:a"},
      {"a", "", "REPLACE:"},
      {"same", "same", "COPY"},
      {"xbc", "ybc", "DELETESTR:1/INSERTSTR:(y)/COPY"},
  };
  for (const Case& c : cases) EXPECT_EQ(Diff(c.a, c.b), c.text) << c.a << " -> " << c.b;
}

TEST_F(StringHolderTest, ApplyRefusals) {
  Recno_Ref value = Str("abc");
  // COPYSTR of 5 on "abc" runs past the end: ApplyChange returns false and leaves the value as it
  // was.
  Change copy5(Change::COPYSTR, 5, new Change());
  EXPECT_FALSE(string.ApplyChange(copy5, value));
  EXPECT_EQ(Value(value), "abc");
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - STR - unexpected end of string");
  Recno_Ref none;
  EXPECT_FALSE(string.ApplyChange(copy5, none));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - STR - unexpected null value");
  // A string step followed by a REPLACE mixes the two kinds, which ApplyChange refuses.
  Change mixed(Change::COPYSTR, 1, new Change(Change::REPLACE, Str("q")));
  EXPECT_FALSE(string.ApplyChange(mixed, value));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - STR - combined with non STR");
  // A result past the string limit leaves the value.
  Recno_Ref big = Str(std::string(32000, 'a'));
  Change grow(Change::INSERTSTR, String(std::string(1000, 'b').c_str()), new Change());
  EXPECT_FALSE(string.ApplyChange(grow, big));
  EXPECT_EQ(big->GetString().Length(), 32000u);
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - STR - result too long");
}

TEST_F(StringHolderTest, MergeExample) {
  // ab -> aXYb, then aXYb -> aXb: together ab -> aXb.
  Change f(Change::COPYSTR, 1, new Change(Change::INSERTSTR, String("XY"), new Change()));
  Change s(Change::COPYSTR, 2, new Change(Change::DELETESTR, 1, new Change()));
  // MergeChanges rewrites its second argument into the combined chain. Trace: f copies "a" and
  // inserts "XY", giving "aXYb"; s copies "aX" and deletes "Y"; merged, one byte is copied, "X"
  // inserted and the rest kept.
  ASSERT_TRUE(string.MergeChanges(f, s));
  EXPECT_EQ(Text(string.ChangeToString(s)), "COPYSTR:1/INSERTSTR:(X)/COPY");
  Recno_Ref value = Str("ab");
  ASSERT_TRUE(string.ApplyChange(s, value));
  EXPECT_EQ(Value(value), "aXb");
}

TEST_F(StringHolderTest, MergeRefusals) {
  // A string step after a REPLACE by a null record would act on null, so the merge fails.
  Change nullreplace(Change::REPLACE, Recno_Ref());
  Change s(Change::COPYSTR, 1, new Change());
  EXPECT_FALSE(string.MergeChanges(nullreplace, s));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NEST.../...STR on null");
  // This pair fails as well, but with a different warning from the null case above.
  Change f(Change::COPYSTR, 1, new Change(Change::REPLACE, Str("x")));
  Change s2(Change::COPYSTR, 3, new Change());
  EXPECT_FALSE(string.MergeChanges(f, s2));
  EXPECT_EQ(LoggedWarnings().back(), "ApplyOn - STR other type expected");
}

TEST_F(StringHolderTest, ReadChangeOfAChain) {
  Change c;
  string.Diff(Str("abcdef"), Str("abXYef"), c);
  Bytes disk;
  // The written chain reads back whole, using up the buffer exactly, and renders as the chain that
  // was written.
  c.Write(disk);
  Change back = string.ReadChange(disk);
  EXPECT_TRUE(disk.ok && disk.AtEnd());
  EXPECT_EQ(Text(string.ChangeToString(back)), "COPYSTR:2/DELETESTR:2/INSERTSTR:(XY)/COPY");
}

// Random strings over a small alphabet, so that prefixes and suffixes meet.
std::string RandomString(std::mt19937& rng) {
  // Length 0 to 8 over "abc"; empty strings occur, so the REPLACE forms of Diff are reached too.
  std::string s(rng() % 9, 'a');
  for (char& ch : s) ch = "abc"[rng() % 3];
  return s;
}

TEST_F(StringHolderTest, PropertyDiffAppliesAndMergesCompose) {
  std::mt19937 rng(1234);
  int merged = 0;
  // Over 3000 random triples, Diff(a, b) applied to a must always give b; where the merge of ab
  // and bc succeeds, the merge applied to a must give c.
  for (int i = 0; i < 3000; i++) {
    std::string a = RandomString(rng), b = RandomString(rng), c = RandomString(rng);
    Change ab, bc;
    string.Diff(Str(a), Str(b), ab);
    string.Diff(Str(b), Str(c), bc);
    Recno_Ref value = Str(a);
    ASSERT_TRUE(string.ApplyChange(ab, value)) << a << " -> " << b;
    ASSERT_EQ(Value(value), b) << a << " -> " << b;
    // bc is copied because MergeChanges overwrites its second argument.
    Change both(bc);
    if (!string.MergeChanges(ab, both)) continue;
    merged++;
    Recno_Ref once = Str(a);
    ASSERT_TRUE(string.ApplyChange(both, once)) << a << " " << b << " " << c;
    EXPECT_EQ(Value(once), c) << a << " -> " << b << " -> " << c << ": " << Text(string.ChangeToString(both));
  }
  // Refused merges are skipped, but more than 2900 must succeed so that the composition check is
  // not left almost empty.
  EXPECT_GT(merged, 2900);
}

TEST_F(StringHolderTest, CompressedAndPlainWire) {
  Context sender, receiver;
  Recno_CloneContext clone;
  HolderRunTime_Communicator& c = string.GetCommunicator();
  Bytes out;
  // Both sends go through one sender context and both receives through one receiver context, and
  // the receives must give "hi" in the same order as the sends.
  c.SendRecno(*sender, true, Str("hi"), out);
  c.SendRecno(*sender, true, Str("hi"), out);
  EXPECT_EQ(out.Hex(), "FF 02 00 00 00 68 69 00");
  EXPECT_EQ(Value(c.ReceiveRecno(*receiver, true, out, clone)), "hi");
  EXPECT_EQ(Value(c.ReceiveRecno(*receiver, true, out, clone)), "hi");
  // ReceiveRecno returns null for this buffer, and the last three warnings come, in order, from
  // the string holder and then from two communicator layers.
  Bytes cut(FromHex("FF 05 00 00 00 61"));
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, cut, clone).IsNull());
  std::vector<std::string> w = LoggedWarnings();
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[w.size() - 3], "StringHolder - recno not identified");
  EXPECT_EQ(w[w.size() - 2], "CommunicableHolder: ReceiveRecno2 not successful");
  EXPECT_EQ(w[w.size() - 1], "CommunicableHolder: cannot ReadUncompress recno");
}

}  // namespace
