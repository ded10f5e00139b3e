// Value changes: construction rules, copies, the disk and wire forms with
// their readers (round trips per type, malformed and hostile input), and the
// merge of two changes made to the same value.
#include "type/change.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "valuekinds.h"

namespace {

using namespace valuekinds;

class ChangeTest : public ValueTest {
 protected:
  void SetUp() override {
    ValueTest::SetUp();
    // Holders: naturals, strings, a variant (descendant 3: a natural, 8: a
    // string) and a pair of a string and that variant.
    varH.contexts = {{3, &natH}, {8, &strH}};
    varC.contexts = {{3, &natC}, {8, &strC}};
    pairC.head = &strC;
    pairC.tail = &varC;
  }
  Holder natH{RK_NATURAL};
  Holder strH{RK_STRING};
  Holder varH{RK_VIRTUAL};
  Holder pairH{&strH, &varH};
  Communicator natC{natH};
  Communicator strC{strH};
  Communicator varC{varH};
  Communicator pairC{pairH};
  Context context;
  Recno_CloneContext clone;
};

std::string RecordText(const Recno_Ref& r) {
  if (!r) return "-";
  switch (r->Kind()) {
    case RK_NATURAL:
      return std::to_string(r->GetNatural());
    case RK_STRING:
      return "'" + static_cast<const Str*>(r.ref)->value + "'";
    case RK_VIRTUAL:
      return std::to_string(r->GetDescendant()) + ":" + RecordText(r->GetContext());
    case RK_BUILD:
      return "(" + RecordText(r->GetHead()) + "," + RecordText(r->GetTail()) + ")";
    default:
      return "?";
  }
}

// A readable form: C, R<record>, V<d>{..}, B{head|tail}, and string chains as
// kN, dN, i<text>, ending with C.
std::string Describe(const Change& c) {
  std::string out;
  for (const Change* node = &c; node; node = node->GetSubchange()) {
    if (!out.empty()) out += " ";
    switch (node->GetType()) {
      case Change::COPY:
        return out + "C";
      case Change::REPLACE:
        return out + "R" + RecordText(node->GetValue());
      case Change::NESTVIRTUAL:
        return out + "V" + std::to_string(node->GetDescendantLength()) + "{" +
               Describe(*node->GetSubchange()) + "}";
      case Change::NESTBUILD:
        return out + "B{" + Describe(*node->GetSubchange()) + "|" + Describe(*node->GetSubchange2()) + "}";
      case Change::COPYSTR:
        out += "k" + std::to_string(node->GetDescendantLength());
        break;
      case Change::DELETESTR:
        out += "d" + std::to_string(node->GetDescendantLength());
        break;
      case Change::INSERTSTR:
        out += "i" + std::string(node->GetStr().Str() ? node->GetStr().Str() : "", node->GetStr().Length());
        break;
    }
  }
  return out;
}

// A string chain from its readable form ("k5 ix C").
Change Chain(const std::string& text) {
  std::vector<std::string> tokens;
  std::istringstream in(text);
  for (std::string t; in >> t;) tokens.push_back(t);
  Change* rest = new Change(Change::COPY);
  for (auto t = tokens.rbegin(); t != tokens.rend(); ++t) {
    if (*t == "C") continue;
    std::string operand = t->substr(1);
    if ((*t)[0] == 'k') rest = new Change(Change::COPYSTR, uint32_t(std::stoul(operand)), rest);
    if ((*t)[0] == 'd') rest = new Change(Change::DELETESTR, uint32_t(std::stoul(operand)), rest);
    if ((*t)[0] == 'i')
      rest = new Change(Change::INSERTSTR, String(operand.data(), uint32_t(operand.size())), rest);
  }
  Change chain(static_cast<Change&&>(*rest));
  delete rest;
  return chain;
}

// Applies a string change; false when it runs past the end of the string.
bool Apply(const Change& c, const std::string& s, std::string& out) {
  if (c.GetType() == Change::REPLACE) {
    out = c.GetValue() ? static_cast<const Str*>(c.GetValue().ref)->value : "";
    return true;
  }
  out.clear();
  size_t at = 0;
  for (const Change* node = &c; node; node = node->GetSubchange()) {
    uint32_t n = node->GetDescendantLength();
    switch (node->GetType()) {
      case Change::COPY:
        out += s.substr(at);
        return true;
      case Change::COPYSTR:
        if (at + n > s.size()) return false;
        out += s.substr(at, n);
        at += n;
        break;
      case Change::DELETESTR:
        if (at + n > s.size()) return false;
        at += n;
        break;
      case Change::INSERTSTR:
        out += std::string(node->GetStr().Str() ? node->GetStr().Str() : "", node->GetStr().Length());
        break;
      default:
        return false;
    }
  }
  return false;
}

std::string Applied(const Change& c, const std::string& s) {
  std::string out;
  EXPECT_TRUE(Apply(c, s, out)) << Describe(c) << " on " << s;
  return out;
}

Change* Node(Change c) { return new Change(static_cast<Change&&>(c)); }

TEST_F(ChangeTest, ConstructorsAndAccessors) {
  Change copy;
  EXPECT_EQ(copy.GetType(), Change::COPY);
  EXPECT_EQ(copy.GetDescendantLength(), Change::UNUSED);
  EXPECT_EQ(copy.GetSubchange(), nullptr);
  Change none(Change::REPLACE);
  EXPECT_EQ(Describe(none), "R-");
  Change seven(Change::REPLACE, Nat::Make(7));
  EXPECT_EQ(Describe(seven), "R7");
  Change nested(Change::NESTVIRTUAL, 3u, Node(Change(Change::REPLACE, Nat::Make(5))));
  EXPECT_EQ(nested.GetDescendantLength(), 3u);
  EXPECT_EQ(Describe(nested), "V3{R5}");
  Change pair(Change::NESTBUILD, Node(Chain("k1 ix C")), Node(Change()));
  EXPECT_EQ(Describe(pair), "B{k1 ix C|C}");
  Change text = Chain("k2 d3 iab C");
  EXPECT_EQ(Describe(text), "k2 d3 iab C");
}

TEST_F(ChangeTest, CopiesAreDeepAndIndependent) {
  Change original(Change::NESTBUILD, Node(Chain("k2 ix C")), Node(Change(Change::REPLACE, Nat::Make(4))));
  Change copy(original);
  EXPECT_EQ(Describe(copy), Describe(original));
  EXPECT_NE(copy.GetSubchange(), original.GetSubchange());
  EXPECT_EQ(copy.GetSubchange2()->GetValue().ref, original.GetSubchange2()->GetValue().ref);  // shared record
  copy = Change();
  EXPECT_EQ(Describe(original), "B{k2 ix C|R4}");
  copy = original;
  copy = copy;  // self-assignment keeps it
  EXPECT_EQ(Describe(copy), "B{k2 ix C|R4}");
  // Assigning a node its own part: the part is copied before the node lets go.
  copy = *copy.GetSubchange();
  EXPECT_EQ(Describe(copy), "k2 ix C");
  Change moved(static_cast<Change&&>(copy));
  EXPECT_EQ(Describe(moved), "k2 ix C");
  EXPECT_EQ(Describe(copy), "C");
}

// An inserted text outlives the frame that made it: the change holds a reference.
TEST_F(ChangeTest, InsertedTextIsHeld) {
  Change c;
  {
    AutoUnlocker<String> inner;
    c = Change(Change::INSERTSTR, String("kept"), new Change());
  }
  {
    AutoUnlocker<String> inner;
    String other("other");
    Change d(Change::INSERTSTR, String("x"), new Change());
    d.SetStr(other);
    c.SetStr(d.GetStr());
  }
  EXPECT_EQ(Describe(c), "iother C");
}

struct Case {
  const char* name;
  int holder;  // 0 naturals, 1 strings, 2 variant, 3 pair
  std::function<Change()> make;
  const char* text;
};

std::vector<Case> RoundTripCases() {
  return {
      {"copy", 0, [] { return Change(); }, "C"},
      {"replace", 0, [] { return Change(Change::REPLACE, Nat::Make(7)); }, "R7"},
      {"replace by none", 0, [] { return Change(Change::REPLACE); }, "R-"},
      {"string chain", 1, [] { return Chain("k2 d3 iab i k0 C"); }, "k2 d3 iab i k0 C"},
      {"string replace", 1, [] { return Change(Change::REPLACE, Str::Make("xyz")); }, "R'xyz'"},
      {"variant context", 2,
       [] { return Change(Change::NESTVIRTUAL, 3u, Node(Change(Change::REPLACE, Nat::Make(5)))); }, "V3{R5}"},
      {"variant string context", 2, [] { return Change(Change::NESTVIRTUAL, 8u, Node(Chain("k1 iz C"))); },
       "V8{k1 iz C}"},
      {"variant replace", 2, [] { return Change(Change::REPLACE, Variant::Make(3, Nat::Make(4))); }, "R3:4"},
      {"pair", 3,
       [] {
         return Change(Change::NESTBUILD, Node(Chain("k1 ix C")),
                       Node(Change(Change::NESTVIRTUAL, 3u, Node(Change(Change::REPLACE)))));
       },
       "B{k1 ix C|V3{R-}}"},
      {"pair replace", 3,
       [] { return Change(Change::REPLACE, Pair::Make(Str::Make("a"), Variant::Make(8, Str::Make("b")))); },
       "R('a',8:'b')"},
  };
}

TEST_F(ChangeTest, DiskFormRoundTrips) {
  Holder* holders[] = {&natH, &strH, &varH, &pairH};
  for (const Case& c : RoundTripCases()) {
    Change change = c.make();
    ASSERT_EQ(Describe(change), c.text) << c.name;
    Buffer disk;
    change.Write(disk);
    EXPECT_EQ(change.DiskSize(), disk.bytes.size()) << c.name;
    Change back = Change_Read(*holders[c.holder], disk);
    EXPECT_TRUE(disk.IsOk()) << c.name;
    EXPECT_TRUE(disk.Exhausted()) << c.name;
    EXPECT_EQ(Describe(back), c.text) << c.name;
  }
  // A replace by no record is the natural 0 alone.
  Buffer disk;
  Change(Change::REPLACE).Write(disk);
  EXPECT_EQ(disk.bytes, std::vector<uint8_t>({0, 0, 0, 0}));
}

TEST_F(ChangeTest, WireFormRoundTrips) {
  Communicator* communicators[] = {&natC, &strC, &varC, &pairC};
  for (bool compress : {false, true}) {
    for (const Case& c : RoundTripCases()) {
      Change change = c.make();
      Buffer wire;
      Context sending;
      change.Send(*communicators[c.holder], sending, compress, wire);
      Context receiving;
      Change back(*communicators[c.holder], receiving, compress, wire, clone);
      EXPECT_TRUE(wire.IsOk()) << c.name;
      EXPECT_TRUE(wire.Exhausted()) << c.name;
      EXPECT_EQ(Describe(back), c.text) << c.name << " compress " << compress;
      EXPECT_EQ(receiving.received, sending.sent) << c.name;
    }
  }
  // The disk and wire forms agree where records are sent plain.
  Change pair = RoundTripCases()[8].make();
  Buffer disk, wire;
  pair.Write(disk);
  pair.Send(pairC, context, false, wire);
  EXPECT_EQ(disk.bytes, wire.bytes);
}

TEST_F(ChangeTest, DiskReaderRefusesTypesTheHolderDoesNotHave) {
  struct Bad {
    Holder* holder;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {&natH, {4, 0, 0, 0}},               // a pair change for a natural
      {&natH, {3, 0, 0, 0, 3, 0, 0, 0}},   // a variant change for a natural
      {&natH, {5, 0, 0, 0, 1, 0, 0, 0}},   // a string change for a natural
      {&strH, {9, 0, 0, 0}},               // no such type
      {&strH, {5, 0, 0, 0}},               // cut off
      {&pairH, {4, 0, 0, 0, 1, 0, 0, 0}},  // the tail missing
  };
  for (Bad& c : cases) {
    Buffer in(c.bytes);
    Change back = Change_Read(*c.holder, in);
    EXPECT_FALSE(in.IsOk());
    Describe(back);  // whatever was read is a well-formed tree
  }
}

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) PutWord(b, w);
  return b;
}

TEST_F(ChangeTest, MalformedWireDataLeavesTheStreamNotOk) {
  Communicator onlythree(varH);  // knows descendant 8 in its holder but has no communicator for it
  onlythree.contexts = {{3, &natC}};
  struct Bad {
    const char* name;
    Communicator* communicator;
    std::vector<uint8_t> bytes;
    const char* warning;  // null: the stream alone says it
  } cases[] = {
      {"unknown type", &natC, Bytes({9}), "Change::Change - type not recognized"},
      {"unknown type in a chain", &strC, Bytes({5, 1, 8}), "Change::Change - type not recognized"},
      {"pair change for a natural", &natC, Bytes({4, 1, 1}), "Change::Change - NESTBUILD not expected"},
      {"pair change in a string chain", &strC, Bytes({5, 2, 4}), "Change::Change - NESTBUILD not expected"},
      {"variant change for a natural", &natC, Bytes({3, 3, 1}), "Change::Change - NESTVIRTUAL not expected"},
      {"descendant without communicator", &onlythree, Bytes({3, 8, 1}),
       "Change::Change - NESTVIRTUAL not expected"},
      {"unknown descendant", &varC, Bytes({3, 99, 1}), nullptr},
      {"empty", &natC, {}, nullptr},
      {"type cut off", &natC, {5, 0}, nullptr},
      {"count missing", &strC, Bytes({5}), nullptr},
      {"chain without end", &strC, Bytes({5, 1, 6, 1, 5, 2}), nullptr},
      {"record cut off", &natC, {2, 0, 0, 0, 7, 0}, nullptr},
      {"text cut off", &strC, Bytes({7, 10, 0x41414141}), nullptr},
      {"text too long", &strC, Bytes({7, 40000}), "l > MAXSTRINGLENGTH (40000)"},
      {"tail missing", &pairC, Bytes({4, 1}), nullptr},
  };
  for (Bad& c : cases) {
    std::string before = Warnings();
    Buffer in(c.bytes);
    Change back(*c.communicator, context, false, in, clone);
    EXPECT_FALSE(in.IsOk()) << c.name;
    std::string added = Warnings().substr(before.size());
    if (c.warning) {
      EXPECT_NE(added.find(c.warning), std::string::npos) << c.name << ": " << added;
    }
    Change copy(back);  // whatever was read is a well-formed tree
    Describe(copy);
  }
}

// A recursive variant: descendant 1 holds a pair of a natural and the variant
// itself, so changes may nest as deep as a sender likes.
struct Recursive {
  Holder nat{RK_NATURAL};
  Holder list{RK_VIRTUAL};
  Holder cell{&nat, &list};
  Communicator natC{nat};
  Communicator listC{list};
  Communicator cellC{cell};
  Recursive() {
    list.contexts = {{1, &cell}};
    listC.contexts = {{1, &cellC}};
    cellC.head = &natC;
    cellC.tail = &listC;
  }
  // A change n cells deep: each cell a NESTVIRTUAL and a NESTBUILD.
  static std::vector<uint8_t> Nested(int n) {
    std::vector<uint8_t> b;
    for (int i = 0; i < n; i++)
      for (uint32_t w : {3u, 1u, 4u, 1u}) PutWord(b, w);
    PutWord(b, 1);
    return b;
  }
};

TEST_F(ChangeTest, NestingIsCapped) {
  Recursive r;
  int deepest = int(Change::MAXNESTING) / 2;
  Buffer in(Recursive::Nested(deepest));
  Change deep(r.listC, context, false, in, clone);
  EXPECT_TRUE(in.IsOk());
  EXPECT_TRUE(in.Exhausted());
  Buffer out;
  deep.Send(r.listC, context, false, out);
  EXPECT_EQ(out.bytes, in.bytes);
  Buffer disk(in.bytes);
  Change_Read(r.list, disk);
  EXPECT_TRUE(disk.IsOk());

  Buffer deeper(Recursive::Nested(deepest + 1));
  Change refused(r.listC, context, false, deeper, clone);
  EXPECT_FALSE(deeper.IsOk());
  EXPECT_NE(Warnings().find("Change::Change - nesting too deep"), std::string::npos);
  Buffer diskdeeper(Recursive::Nested(deepest + 1));
  Change_Read(r.list, diskdeeper);
  EXPECT_FALSE(diskdeeper.IsOk());
}

// Chains of any length are read, copied, written, merged and freed without
// recursion: a recursive walk would overflow the stack here.
TEST_F(ChangeTest, LongChainsCostNoStack) {
  const int n = 300000;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; i++) {
    PutWord(bytes, i % 2 ? 5 : 6);
    PutWord(bytes, 1);
  }
  PutWord(bytes, 1);
  Buffer in(bytes);
  Change chain(strC, context, false, in, clone);
  ASSERT_TRUE(in.IsOk());
  Change copy(chain);
  Buffer out;
  copy.Write(out);
  EXPECT_EQ(out.bytes, bytes);
  EXPECT_EQ(copy.DiskSize(), bytes.size());
  Buffer wire;
  copy.Send(strC, context, false, wire);
  EXPECT_EQ(wire.bytes, bytes);
  Buffer disk(bytes);
  Change read = Change_Read(strH, disk);
  EXPECT_TRUE(disk.Exhausted());
  // Deleting every other byte against keeping every byte one by one.
  Change keep(Change::COPY);
  for (int i = 0; i < n; i++) keep = Change(Change::COPYSTR, 1u, Node(static_cast<Change&&>(keep)));
  // Keeping everything changes nothing; the deletions stay as they are.
  ASSERT_TRUE(Change_Merge(chain, keep));
  EXPECT_EQ(Describe(keep), "C");
  std::string merged = Describe(chain);
  EXPECT_EQ(merged.substr(0, 12), "d1 k1 d1 k1 ");
  EXPECT_EQ(merged.substr(merged.size() - 5), " d1 C");
}

TEST_F(ChangeTest, ConstructorsRefuseOtherTypes) {
  EXPECT_EXIT(Change(Change::NESTBUILD), testing::KilledBySignal(SIGABRT), "Internal Error 7ch15 - t=4");
  EXPECT_EXIT(Change(Change::COPY, Recno_Ref()), testing::KilledBySignal(SIGABRT), "Error #7ch24");
  EXPECT_EXIT(Change(Change::NESTBUILD, 3u, new Change()), testing::KilledBySignal(SIGABRT), "Error #7ch30");
  EXPECT_EXIT(Change(Change::COPYSTR, 3u, nullptr), testing::KilledBySignal(SIGABRT), "Error #7ch30");
  EXPECT_EXIT(Change(Change::COPYSTR, new Change(), new Change()), testing::KilledBySignal(SIGABRT),
              "Error #7ch37");
  EXPECT_EXIT(Change(Change::COPYSTR, String("x"), new Change()), testing::KilledBySignal(SIGABRT),
              "Error #7ch44");
}

TEST_F(ChangeTest, MergeOfReplacements) {
  struct MergeCase {
    Change c1, c2;
    const char* after1;
    const char* after2;
  };
  MergeCase cases[] = {
      {Change(Change::REPLACE, Nat::Make(1)), Change(Change::REPLACE, Nat::Make(2)), "R1", "C"},
      {Change(Change::REPLACE, Nat::Make(1)), Change(Change::REPLACE, Nat::Make(1)), "C", "C"},
      {Change(Change::REPLACE), Change(Change::REPLACE), "C", "C"},
      {Change(Change::REPLACE), Change(Change::REPLACE, Nat::Make(1)), "R-", "C"},
      {Change(Change::REPLACE, Nat::Make(1)), Change(), "R1", "C"},
      {Change(), Change(Change::REPLACE, Nat::Make(2)), "C", "R2"},
      {Chain("k1 d1 C"), Change(Change::REPLACE, Str::Make("x")), "C", "R'x'"},
      {Change(Change::REPLACE, Str::Make("x")), Chain("k1 d1 C"), "R'x'", "C"},
      {Chain("k1 d1 C"), Change(), "k1 d1 C", "C"},
  };
  for (MergeCase& c : cases) {
    EXPECT_TRUE(Change_Merge(c.c1, c.c2));
    EXPECT_EQ(Describe(c.c1), c.after1);
    EXPECT_EQ(Describe(c.c2), c.after2);
  }
}

TEST_F(ChangeTest, MergeOfStringEdits) {
  struct MergeCase {
    const char* start;
    const char* c1;
    const char* c2;
    const char* after1;
    const char* after2;
    const char* result;
  } cases[] = {
      // One inserts after five bytes, the other deletes the fourth.
      {"abcdef", "k5 ix C", "k3 d1 C", "k4 ix C", "k3 d1 C", "abcexf"},
      // Two inserts at the same point: the second change's text first.
      {"abcd", "k2 ix C", "k2 iy C", "k3 ix C", "k2 iy C", "abyxcd"},
      {"abcd", "ix C", "iy C", "k1 ix C", "iy C", "yxabcd"},
      // Both delete the same stretch: neither deletes it again.
      {"abcdef", "k1 d2 C", "k1 d2 C", "C", "C", "adef"},
      // Overlapping deletions.
      {"abcdef", "k1 d3 C", "k2 d3 C", "k1 d1 C", "k1 d1 C", "af"},
      // A deletion around an insertion keeps the insertion.
      {"abcde", "k1 d3 C", "k2 ix C", "k1 d1 k1 d2 C", "k1 ix C", "axe"},
      {"abcde", "k2 ix C", "k1 d3 C", "k1 ix C", "k1 d1 k1 d2 C", "axe"},
      // Edits at both ends.
      {"abc", "d1 C", "k3 iz C", "d1 C", "k2 iz C", "bcz"},
  };
  for (const MergeCase& c : cases) {
    Change c1 = Chain(c.c1);
    Change c2 = Chain(c.c2);
    std::string after1 = Applied(c1, c.start);
    std::string after2 = Applied(c2, c.start);
    ASSERT_TRUE(Change_Merge(c1, c2)) << c.c1 << " / " << c.c2;
    EXPECT_EQ(Describe(c1), c.after1) << c.c1 << " / " << c.c2;
    EXPECT_EQ(Describe(c2), c.after2) << c.c1 << " / " << c.c2;
    EXPECT_EQ(Applied(c1, after2), c.result) << c.c1 << " / " << c.c2;
    EXPECT_EQ(Applied(c2, after1), c.result) << c.c1 << " / " << c.c2;
  }
}

TEST_F(ChangeTest, MergeOfNestedChanges) {
  Change c1(Change::NESTBUILD, Node(Change(Change::REPLACE, Str::Make("a"))), Node(Change()));
  Change c2(Change::NESTBUILD, Node(Change()), Node(Change(Change::REPLACE, Nat::Make(9))));
  ASSERT_TRUE(Change_Merge(c1, c2));
  EXPECT_EQ(Describe(c1), "B{R'a'|C}");
  EXPECT_EQ(Describe(c2), "B{C|R9}");

  // The same head from both: nothing is left to do on either side.
  Change d1(Change::NESTBUILD, Node(Change(Change::REPLACE, Str::Make("a"))), Node(Change()));
  Change d2(Change::NESTBUILD, Node(Change(Change::REPLACE, Str::Make("a"))), Node(Change()));
  ASSERT_TRUE(Change_Merge(d1, d2));
  EXPECT_EQ(Describe(d1), "C");
  EXPECT_EQ(Describe(d2), "C");

  // Different heads: the first change wins.
  Change e1(Change::NESTBUILD, Node(Change(Change::REPLACE, Str::Make("a"))), Node(Chain("k1 ix C")));
  Change e2(Change::NESTBUILD, Node(Change(Change::REPLACE, Str::Make("b"))), Node(Chain("iy C")));
  ASSERT_TRUE(Change_Merge(e1, e2));
  EXPECT_EQ(Describe(e1), "B{R'a'|k2 ix C}");
  EXPECT_EQ(Describe(e2), "B{C|iy C}");

  Change v1(Change::NESTVIRTUAL, 8u, Node(Chain("k1 d1 C")));
  Change v2(Change::NESTVIRTUAL, 8u, Node(Chain("k1 d1 C")));
  ASSERT_TRUE(Change_Merge(v1, v2));
  EXPECT_EQ(Describe(v1), "C");
  EXPECT_EQ(Describe(v2), "C");
}

TEST_F(ChangeTest, MergeOfIncompatibleChangesFails) {
  struct Bad {
    Change c1, c2;
    const char* warning;
  };
  Bad cases[] = {
      {Change(Change::NESTVIRTUAL, 3u, Node(Change(Change::REPLACE))),
       Change(Change::NESTVIRTUAL, 8u, Node(Change(Change::REPLACE))),
       "Change_Merge - NESTVIRTUAL - incompatible"},
      {Change(Change::NESTVIRTUAL, 3u, Node(Change(Change::REPLACE))), Chain("k1 C"),
       "Change_Merge - NESTVIRTUAL - incompatible"},
      {Change(Change::NESTBUILD, Node(Change()), Node(Change(Change::REPLACE))), Chain("d1 C"),
       "Change_Merge - NESTBUILD - incompatible"},
      {Chain("d1 C"), Change(Change::NESTBUILD, Node(Change()), Node(Change(Change::REPLACE))),
       "Change_Merge - ...STR - incompatible"},
      // A failure deep inside is the failure of the whole.
      {Change(Change::NESTBUILD, Node(Chain("k1 C")),
              Node(Change(Change::NESTVIRTUAL, 3u, Node(Chain("d1 C"))))),
       Change(Change::NESTBUILD, Node(Chain("d1 C")),
              Node(Change(Change::NESTVIRTUAL, 3u,
                          Node(Change(Change::NESTBUILD, Node(Change()), Node(Change(Change::REPLACE))))))),
       "Change_Merge - ...STR - incompatible"},
  };
  for (Bad& c : cases) {
    std::string before = Warnings();
    EXPECT_FALSE(Change_Merge(c.c1, c.c2)) << c.warning;
    EXPECT_NE(Warnings().substr(before.size()).find(c.warning), std::string::npos) << c.warning;
  }
}

// A random string edit: keeps, deletes and inserts over a prefix of s.
Change RandomEdit(std::mt19937& random, const std::string& s) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (random() % 6 != 0) {
    int what = int(random() % 3);
    if (what == 2 || at == s.size()) {
      std::string text(1 + random() % 3, char('A' + random() % 26));
      tokens.push_back("i" + text);
    } else {
      size_t n = 1 + random() % (s.size() - at);
      tokens.push_back((what == 0 ? "k" : "d") + std::to_string(n));
      at += n;
    }
  }
  std::string text;
  for (const std::string& t : tokens) text += t + " ";
  return Chain(text + "C");
}

// Two concurrent edits of one string, merged: applying the first and then
// the merged second gives the same text as the second and then the merged
// first, and each merged edit fits the text it is applied to.
TEST_F(ChangeTest, MergedStringEditsConverge) {
  std::mt19937 random(2024);
  for (int round = 0; round < 3000; round++) {
    std::string s;
    for (size_t n = random() % 12; n > 0; n--) s.push_back(char('a' + random() % 26));
    Change c1 = RandomEdit(random, s);
    Change c2 = RandomEdit(random, s);
    std::string start1 = Describe(c1), start2 = Describe(c2);
    std::string after1 = Applied(c1, s);
    std::string after2 = Applied(c2, s);
    ASSERT_TRUE(Change_Merge(c1, c2));
    std::string one, two;
    ASSERT_TRUE(Apply(c2, after1, one)) << s << ": " << start1 << " / " << start2 << " -> " << Describe(c2);
    ASSERT_TRUE(Apply(c1, after2, two)) << s << ": " << start1 << " / " << start2 << " -> " << Describe(c1);
    ASSERT_EQ(one, two) << s << ": " << start1 << " / " << start2;
  }
}

}  // namespace
