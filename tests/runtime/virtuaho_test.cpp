// The variant holder: ranks by name, markers, stored bytes, order, prefix
// coding, text, export and import, nested changes with their warnings, the
// wire forms with descendants by name or list position, recursive types,
// and property tests over random nested values.
#include "objects/virtuaho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "holderfix.h"
#include "objects/bldholdr.h"
#include "objects/conholdr.h"
#include "objects/gloholdr.h"
#include "objects/stringho.h"
#include "persist/store_tables.h"
#include "runtime/bldholdr.h"
#include "runtime/virtuaho.h"
#include "type/recnolock.h"

namespace {

using namespace holdertest;

int clashes = 0;
void CountClash() { clashes++; }

// Holders built from objects: naturals, strings, the variant "T" with the
// descendants declared b (natural), a (string), ab (pair of a string and T
// itself), so the ranks are a 0, ab 1, b 2 and T is recursive.
class VirtualHolderTest : public HolderTest {
 protected:
  // Builds the holders, then declares T's descendants in the order b, a, ab. The pair was made
  // from the string holder and T itself, so ab makes T recursive.
  void SetUp() override {
    HolderTest::SetUp();
    nat = std::make_unique<ConstantHolder>();
    str = std::make_unique<StringHolder>();
    t = std::make_unique<VirtualHolder>("T");
    pair = std::make_unique<BuildHolder>(Re<Holder>(*str), Re<Holder>(*t));
    t->Inherit("b", Re<Holder>(*nat));
    t->Inherit("a", Re<Holder>(*str));
    t->Inherit("ab", Re<Holder>(*pair));
    // v and p come from RunTime(). TearDown deletes each holder's run-time object, so both
    // pointers are only good inside a test body.
    v = dynamic_cast<VirtualHolder_Adaptor*>(t->RunTime().Get());
    p = dynamic_cast<BuildHolder_Adaptor*>(pair->RunTime().Get());
    clashes = 0;
    // Every test starts with a zero clash count and this counter as the hook. A test can then
    // check how many times the receiver reported a clash.
    VirtualHolder_Communicator::versionclash = CountClash;
  }
  // The hook is cleared first. Then the run-time object of each of the four holders is deleted
  // before the base fixture ends.
  void TearDown() override {
    VirtualHolder_Communicator::versionclash = nullptr;
    for (Holder* h : std::initializer_list<Holder*>{nat.get(), str.get(), t.get(), pair.get()})
      delete h->RunTime().Get();
    HolderTest::TearDown();
  }

  // A, B and AB build values by rank rather than declaration order: a is 0, ab 1, b 2. Each wraps
  // a context made by that rank's context holder.
  Recno_Ref A(const std::string& s) { return v->CreateVirtual(0, SR(s)); }
  Recno_Ref B(Natural n) { return v->CreateVirtual(2, v->ContextHolder(2)->CreateNatural(n)); }
  // AB pairs a string head with any variant value, including another AB. The random generator
  // relies on this to nest values.
  Recno_Ref AB(const std::string& s, const Recno_Ref& inner) {
    return v->CreateVirtual(1, p->CreateBuild(SR(s), inner));
  }
  // Rank 0's context holder is the string holder, so SR makes plain string records for heads and
  // for A.
  Recno_Ref SR(const std::string& s) {
    return v->ContextHolder(0)->CreateString(String(s.data(), uint32_t(s.size())));
  }
  // Gives readable failure messages. A null reference prints as "<null>" instead of being
  // dereferenced.
  std::string T(const Recno_Ref& r) { return r ? Text(r->ToString()) : "<null>"; }

  std::unique_ptr<ConstantHolder> nat;
  std::unique_ptr<StringHolder> str;
  std::unique_ptr<VirtualHolder> t;
  std::unique_ptr<BuildHolder> pair;
  VirtualHolder_Adaptor* v = nullptr;
  BuildHolder_Adaptor* p = nullptr;
};

// DescendantOrder maps declaration index to rank. b was declared first but ranks 2, a second ranks
// 0, ab third ranks 1.
TEST_F(VirtualHolderTest, RanksFollowTheNamesInBytewiseOrder) {
  EXPECT_EQ(t->DescendantOrder(0), 2u);
  EXPECT_EQ(t->DescendantOrder(1), 0u);
  EXPECT_EQ(t->DescendantOrder(2), 1u);
  EXPECT_EQ(Text(v->evaluator.descendants[1]), "ab");
  EXPECT_EQ(v->ContextHolder(0)->Kind(), RK_STRING);
  EXPECT_EQ(v->ContextHolder(1), p);
  // Rank 3 is past the three declared descendants, so there is no context holder.
  EXPECT_EQ(v->ContextHolder(3), nullptr);
  EXPECT_FALSE(v->HasGlobalContext(0));
  EXPECT_TRUE(t->IsRecursive());
  // Every value of a sorts below every value of ab, whatever the contexts.
  EXPECT_LT(A("zzz")->FullCompare(*AB("", A(""))), 0);
  // AB("zz", ...) has rank 1 and B(1) has rank 2. The rank decides before any context is compared.
  EXPECT_LT(AB("zz", A("z"))->FullCompare(*B(1)), 0);
}

// The lowest and highest markers must bracket values of every rank. This includes the largest
// natural, 4294967295, under b and a nested pair under ab.
TEST_F(VirtualHolderTest, MarkersBoundTheOrderAndCarryNoContext) {
  Recno_Ref low = v->LowestRecno(), high = v->HighestRecno();
  for (const Recno_Ref& x : {A(""), B(4294967295u), AB("x", B(1))}) {
    EXPECT_LT(low->FullCompare(*x), 0);
    EXPECT_GT(high->FullCompare(*x), 0);
    EXPECT_GT(x->FullCompare(*low), 0);
  }
  // The markers print and export under their own names. Importing the MAXNATURAL field gives null,
  // so a marker does not come back through text.
  EXPECT_EQ(T(low), "-1");
  EXPECT_EQ(T(high), "-2147483648");
  EXPECT_EQ(Exported(*v, low), "MAXNATURAL");
  EXPECT_EQ(Exported(*v, high), "LOCALSTART");
  // Rank 0 with a null context gives null. The other rank shown here still yields a value.
  EXPECT_TRUE(v->CreateVirtual(0, Recno_Ref()).IsNull());
  EXPECT_FALSE(v->CreateVirtual(0xFFFFFFFFu, Recno_Ref()).IsNull());
  ImportText marker("; MAXNATURAL");
  EXPECT_TRUE(v->ImportRecno(marker.Line()).IsNull());
  // Comparing the heads of the two markers ends the process with this error.
  EXPECT_DEATH(low->HeadCompare(*high), "Error #7vi47");
}

TEST_F(VirtualHolderTest, StoredBytes) {
  struct Case {
    Recno_Ref value;
    const char* hex;
  } cases[] = {
      {A("x"), "01 01 00 00 00 78"},
      {B(7), "03 07 00 00 00"},
      {v->LowestRecno(), "00"},
      {v->HighestRecno(), "FF 01 00 00 80"},
      {AB("", A("")), "02 00 00 00 00 01 00 00 00 00"},
  };
  // For each case, the written bytes are checked first. DiskSize0 must predict their count, and
  // ReadRecno must rebuild an equal value and consume every byte.
  for (Case& c : cases) {
    Bytes disk;
    c.value->Write(disk);
    EXPECT_EQ(disk.Hex(), c.hex) << T(c.value);
    EXPECT_EQ(c.value->DiskSize0(), disk.bytes.size());
    Recno_Ref back = v->ReadRecno(disk);
    ASSERT_FALSE(back.IsNull()) << c.hex;
    EXPECT_TRUE(back->Equal(*c.value)) << c.hex;
    EXPECT_TRUE(disk.AtEnd());
  }
  // Bytes that start unlike any case above give null and clear ok rather than yielding a value.
  Bytes unknown(FromHex("04 07 00 00 00"));
  EXPECT_TRUE(v->ReadRecno(unknown).IsNull());
  EXPECT_FALSE(unknown.ok);
}

// DiffPos counts the shared leading parts: the descendant first, then the context's parts. x and y
// share rank, head "k" and inner descendant a, giving 3. x and z share only the rank, giving 1. A
// and B share nothing, giving 0. A marker against itself gives 1.
TEST_F(VirtualHolderTest, PrefixCodingCountsTheDescendantThenTheContext) {
  Recno_Ref x = AB("k", A("1")), y = AB("k", A("2")), z = AB("j", A("2"));
  EXPECT_EQ(y->DiffPos(*x), 3u);  // descendant, head, inner descendant
  EXPECT_EQ(z->DiffPos(*x), 1u);
  EXPECT_EQ(v->LowestRecno()->DiffPos(*v->LowestRecno()), 1u);
  EXPECT_EQ(A("q")->DiffPos(*B(1)), 0u);
  // The position is reset before each of size, write and read because each call moves it.
  // ReadRecnoFrom rebuilds next from the previous value x plus the bytes, leaving the position at
  // 0.
  for (unsigned shared : {1u, 3u}) {
    Recno_Ref next = shared == 3 ? y : z;
    Bytes disk;
    unsigned position = shared;
    unsigned size = next->DiskSize0From(position);
    position = shared;
    next->WriteFrom(position, disk);
    EXPECT_EQ(disk.bytes.size(), size);
    position = shared;
    EXPECT_TRUE(v->ReadRecnoFrom(position, x, disk)->Equal(*next)) << shared;
    EXPECT_EQ(position, 0u);
    EXPECT_TRUE(disk.AtEnd());
  }
}

TEST_F(VirtualHolderTest, LiteralsExportAndImport) {
  const char* text = "0[\"abc\"])";
  // ReadFromCString advances the pointer past what it consumed, leaving ")" here, and logs a
  // warning naming the rank.
  Recno_Ref r = v->ReadFromCString(text);
  EXPECT_TRUE(r->Equal(*A("abc")));
  EXPECT_STREQ(text, ")");
  EXPECT_EQ(LoggedWarnings().back(), "Virtual 0");
  text = "1[(\"k\"x2[7])]";
  EXPECT_TRUE(v->ReadFromCString(text)->Equal(*AB("k", B(7))));
  // The rank goes before the bracket. The string inside a pair prints without quotes, unlike the
  // literal that was read.
  EXPECT_EQ(T(AB("k", B(7))), "1[(kx2[7])]");
  // Malformed literals end the process. An unknown rank or a non-digit start cannot be
  // interpreted, a missing "[" gives one error, and a missing "]" gives another.
  for (const char* bad : {"0\"abc\"]", "0[\"abc\"", "9[\"abc\"]", "x"}) {
    const char* c = bad;
    const char* expected = bad[0] == '9' || bad[0] == 'x' ? "Cannot interpret"
                           : bad[1] == '"'                ? "Error #7vi266"
                                                          : "Error #7vi269";
    EXPECT_DEATH(v->ReadFromCString(c), expected) << bad;
  }
  Recno_Ref value = AB("k", B(7));
  // Export writes the descendant name, then the head, then the inner value's name and context,
  // each as its own field. Import reads the same fields back, and an unknown name gives null.
  EXPECT_EQ(Exported(*v, value), "ab; k; b; 7");
  ImportText line("; ab; k; b; 7");
  EXPECT_TRUE(v->ImportRecno(line.Line())->Equal(*value));
  ImportText unknown("; zz; 1");
  EXPECT_TRUE(v->ImportRecno(unknown.Line()).IsNull());
}

TEST_F(VirtualHolderTest, Changes) {
  Change c;
  // Within one rank, the diff nests the string edit under NESTVIRTUAL with that rank. Across ranks
  // it is a whole REPLACE. Equal markers give COPY, and marker to value gives REPLACE.
  v->Diff(A("abc"), A("abd"), c);
  EXPECT_EQ(Text(v->ChangeToString(c)), "NESTVIRTUAL:0/COPYSTR:2/DELETESTR:1/INSERTSTR:(d)/COPY");
  Recno_Ref value = A("abc");
  ASSERT_TRUE(v->ApplyChange(c, value));
  EXPECT_TRUE(value->Equal(*A("abd")));
  v->Diff(A("abc"), B(3), c);
  EXPECT_EQ(Text(v->ChangeToString(c)), "REPLACE:2[3]");
  v->Diff(v->LowestRecno(), v->LowestRecno(), c);
  EXPECT_EQ(c.GetType(), Change::COPY);
  v->Diff(v->LowestRecno(), A("x"), c);
  EXPECT_EQ(c.GetType(), Change::REPLACE);

  // other nests a replace under rank 2 but the value has rank 0. Applying it fails, warns, and
  // leaves the value untouched. Applying it to null fails with a different warning.
  Change other(Change::NESTVIRTUAL, 2, new Change(Change::REPLACE, v->ContextHolder(2)->CreateNatural(1)));
  value = A("abc");
  EXPECT_FALSE(v->ApplyChange(other, value));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NESTVIRTUAL - recno incompatible");
  EXPECT_TRUE(value->Equal(*A("abc")));
  Recno_Ref none;
  EXPECT_FALSE(v->ApplyChange(other, none));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NESTVIRTUAL on null");
  // A nested replace by null is refused as well.
  Change tonull(Change::NESTVIRTUAL, 0u, new Change(Change::REPLACE, Recno_Ref()));
  EXPECT_FALSE(v->ApplyChange(tonull, value));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NESTVIRTUAL - nested null");

  // MergeChanges puts its result in the second argument. It fails on a different rank, on a first
  // change that is NESTBUILD, and on a null replace. Two rank-0 replaces merge, and the later one
  // wins.
  Change first(Change::NESTVIRTUAL, 0u, new Change(Change::REPLACE, SR("x")));
  Change second(Change::NESTVIRTUAL, 2, new Change());
  EXPECT_FALSE(v->MergeChanges(first, second));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NESTVIRTUAL - incompatible descendant");
  Change nestbuild(Change::NESTBUILD, new Change(), new Change());
  EXPECT_FALSE(v->MergeChanges(nestbuild, second));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NESTVIRTUAL on something else");
  Change nullreplace(Change::REPLACE, Recno_Ref());
  EXPECT_FALSE(v->MergeChanges(nullreplace, second));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NEST.../...STR on null");
  Change third(Change::NESTVIRTUAL, 0u, new Change(Change::REPLACE, SR("y")));
  ASSERT_TRUE(v->MergeChanges(first, third));
  EXPECT_EQ(Text(v->ChangeToString(third)), "NESTVIRTUAL:0/REPLACE:y");
}

TEST_F(VirtualHolderTest, ReadChange) {
  Bytes disk;
  // Four changes are written back to back and must read back in order. The default Change reads as
  // COPY.
  Change(Change::NESTVIRTUAL, 0u, new Change(Change::REPLACE, SR("q"))).Write(disk);
  Change(Change::REPLACE, B(5)).Write(disk);
  Change(Change::REPLACE, Recno_Ref()).Write(disk);
  Change().Write(disk);
  EXPECT_EQ(Text(v->ChangeToString(v->ReadChange(disk))), "NESTVIRTUAL:0/REPLACE:q");
  EXPECT_EQ(Text(v->ChangeToString(v->ReadChange(disk))), "REPLACE:2[5]");
  EXPECT_EQ(Text(v->ChangeToString(v->ReadChange(disk))), "REPLACE:null");
  EXPECT_EQ(v->ReadChange(disk).GetType(), Change::COPY);
  EXPECT_TRUE(disk.ok && disk.AtEnd());
  // These bytes cannot be read as a whole change, so reading clears ok.
  Bytes beyond(FromHex("03 00 00 00 07 00 00 00 01 00 00 00"));
  v->ReadChange(beyond);
  EXPECT_FALSE(beyond.ok);
}

TEST_F(VirtualHolderTest, WireFormsAndTheDescendantList) {
  Context sender, receiver;
  Recno_CloneContext clone;
  HolderRunTime_Communicator& c = v->GetCommunicator();
  // A recursive type shares one communicator.
  EXPECT_EQ(c.GetContext(1)->GetTail(), &c);
  Bytes out;
  // In plain form the descendant goes by name, followed by its context.
  c.SendRecno(*sender, false, A("x"), out);
  EXPECT_EQ(out.Hex(), "01 00 00 00 61 01 00 00 00 78");
  EXPECT_TRUE(c.ReceiveRecno(*receiver, false, out, clone)->Equal(*A("x")));
  out.Clear();
  // All three compressed sends share one buffer and are received in the same order. Both sides
  // keep lists of what already went, so the repeat of A("x") is received from those lists.
  c.SendRecno(*sender, true, A("x"), out);
  c.SendRecno(*sender, true, A("y"), out);
  c.SendRecno(*sender, true, A("x"), out);
  EXPECT_EQ(out.Hex(), "FF FF 01 00 00 00 61 FF 01 00 00 00 78 FF 00 FF 01 00 00 00 79 01");
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, out, clone)->Equal(*A("x")));
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, out, clone)->Equal(*A("y")));
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, out, clone)->Equal(*A("x")));
  out.Clear();
  // A lone descendant goes by name in both forms and reads back as rank 2.
  c.SendDescendant(*sender, true, 2, out);
  c.SendDescendant(*sender, false, 2, out);
  EXPECT_EQ(out.Hex(), "FF 01 00 00 00 62 01 00 00 00 62");
  EXPECT_EQ(c.ReceiveDescendant(*receiver, true, out), 2u);
  EXPECT_EQ(c.ReceiveDescendant(*receiver, false, out), 2u);
  // Markers cannot be sent. Each form ends the process with its own error.
  EXPECT_DEATH(c.SendRecno(*sender, true, v->LowestRecno(), out), "Error #7vi429");
  EXPECT_DEATH(c.SendRecno(*sender, false, v->HighestRecno(), out), "Error #7vi455");
}

TEST_F(VirtualHolderTest, SidesThatNumberDescendantsDifferentlyAgreeByName) {
  // The peer knows "a", "b" and "c" (a 0, b 1, c 2); this side has a, ab, b.
  StringHolder pstr;
  ConstantHolder pnat;
  VirtualHolder peer("T");
  peer.Inherit("c", Re<Holder>(pnat));
  peer.Inherit("b", Re<Holder>(pnat));
  peer.Inherit("a", Re<Holder>(pstr));
  auto* pv = dynamic_cast<VirtualHolder_Adaptor*>(peer.RunTime().Get());
  {
    Context sender, receiver;
    Recno_CloneContext clone;
    HolderRunTime_Communicator& pc = pv->GetCommunicator();
    HolderRunTime_Communicator& c = v->GetCommunicator();
    Bytes wire;
    // The peer's b is its rank 1. It travels by name and arrives as this side's B(5), at rank 2.
    pc.SendRecno(*sender, true, pv->CreateVirtual(1, pv->ContextHolder(1)->CreateNatural(5)), wire);   // b
    pc.SendRecno(*sender, false, pv->CreateVirtual(2, pv->ContextHolder(2)->CreateNatural(6)), wire);  // c
    EXPECT_TRUE(c.ReceiveRecno(*receiver, true, wire, clone)->Equal(*B(5)));
    // c is unknown here. Its context cannot be skipped, so the value reads as null and the stream
    // is no longer ok.
    EXPECT_TRUE(c.ReceiveRecno(*receiver, false, wire, clone).IsNull());
    EXPECT_FALSE(wire.ok);  // the context of an unknown descendant cannot be skipped
    EXPECT_EQ(LoggedWarnings().back(), "VirtualHolder - descendant not identified");

    // Lone descendants: an unknown name counts one clash and keeps its list
    // position, so later positions stay in step.
    Bytes lone;
    // The sends are b, c, b, c. The second round goes by list position, not by name.
    for (Natural d : {1u, 2u, 1u, 2u}) pc.SendDescendant(*sender, true, d, lone);
    clashes = 0;
    EXPECT_EQ(c.ReceiveDescendant(*receiver, true, lone), 2u);  // "b" is rank 2 here
    EXPECT_EQ(c.ReceiveDescendant(*receiver, true, lone), 0xFFFFFFFFu);
    std::vector<std::string> w = LoggedWarnings();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[w.size() - 2], "VirtualHolder::ReadUncompressedDescendant - descendant'c' not found");
    EXPECT_EQ(w[w.size() - 1], "VirtualHolder_Communicator::ReceiveDescendant - not recognized");
    EXPECT_EQ(clashes, 1);
    // The repeated c still reads as not recognized but adds no clash, because its list position
    // was kept.
    EXPECT_EQ(c.ReceiveDescendant(*receiver, true, lone), 2u);
    EXPECT_EQ(c.ReceiveDescendant(*receiver, true, lone), 0xFFFFFFFFu);
    EXPECT_EQ(clashes, 1);
    EXPECT_TRUE(lone.ok && lone.AtEnd());
  }  // the contexts end before the peer's communicators
  // Only the fixture's four holders are cleaned up by TearDown, so the peer's run-time objects are
  // deleted here.
  for (Holder* h : std::initializer_list<Holder*>{&pstr, &pnat, &peer}) delete h->RunTime().Get();
}

// A pair of a string and the variant without its tail: the variant's null
// goes as the first descendant whose context has a null (b, a natural), so
// that the receiver makes no pair and keeps reading in step; a variant whose
// contexts have none goes as a descendant the receiver cannot identify, and
// it refuses the message.
TEST_F(VirtualHolderTest, AMissingVariantKeepsTheCompressedListsInStep) {
  Recno_CloneContext clone;
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    // Fresh contexts for each form, so the sent and read lists start empty in both.
    Context sender, receiver;
    HolderRunTime_Communicator& pc = p->GetCommunicator();
    HolderRunTime_Communicator& vc = v->GetCommunicator();
    auto pair = [&](const std::string& s, const Recno_Ref& t) { return p->CreateBuild(SR(s), t); };
    struct Sent {
      HolderRunTime_Communicator* by;
      Recno_Ref value;
      Recno_Ref expected;  // null: no value
    } sends[] = {
        {&pc, pair("k", A("x")), pair("k", A("x"))},
        {&pc, pair("k", Recno_Ref()), Recno_Ref()},
        {&vc, A("x"), A("x")},
        {&vc, AB("y", Recno_Ref()), Recno_Ref()},  // a variant whose context reads as none
        {&vc, B(4), B(4)},
        {&pc, pair("k", A("x")), pair("k", A("x"))},
        {&vc, AB("y", B(4)), AB("y", B(4))},
        {&pc, pair("m", Recno_Ref()), Recno_Ref()},
        {&vc, AB("y", B(4)), AB("y", B(4))},
        {&pc, pair("m", AB("z", A("x"))), pair("m", AB("z", A("x")))},
    };
    // Each value is received right after it is sent. The list lengths gathered from sender and
    // receiver must match after every send, so a send that yields no value must still grow both
    // sides' lists alike.
    for (size_t i = 0; i < std::size(sends); i++) {
      SCOPED_TRACE(i);
      Bytes message;
      sends[i].by->SendRecno(*sender, compress, sends[i].value, message);
      Recno_Ref got = sends[i].by->ReceiveRecno(*receiver, compress, message, clone);
      if (sends[i].expected) {
        EXPECT_TRUE(got && got->Equal(*sends[i].expected)) << T(got);
      } else {
        EXPECT_TRUE(got.IsNull()) << T(got);
      }
      EXPECT_TRUE(message.ok && message.AtEnd());
      std::vector<uint64_t> sent, read;
      ListLengths(&pc, *sender, *receiver, sent, read);
      EXPECT_EQ(sent, read);
    }
    // No send in either form may count a clash.
    EXPECT_EQ(clashes, 0);
  }

  // Descendants with global contexts only: no variant reads as none, so a
  // pair of a natural and no variant goes as the natural's none, which the
  // receiver reads as no pair.
  GlobalHolder g;
  VirtualHolder e("E");
  e.Inherit("x", Re<Holder>(g));
  e.Inherit("y", Re<Holder>(g));
  // natenum pairs a natural with E. Both of E's descendants have only global contexts.
  BuildHolder_Adaptor natenum(natural, *e.RunTime());
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    Context sender, receiver;  // ended before the pair's communicator
    HolderRunTime_Communicator& c = natenum.GetCommunicator();
    Recno_Ref x = e.RunTime()->CreateVirtual(0, g.RunTime()->CreateGlobal());
    Bytes message;
    // A pair whose variant is null must log the warning, read as null, and leave nothing unread in
    // the message.
    c.SendRecno(*sender, compress, natenum.CreateBuild(Nat(1), Recno_Ref()), message);
    EXPECT_TRUE(c.ReceiveRecno(*receiver, compress, message, clone).IsNull());
    EXPECT_TRUE(message.ok && message.AtEnd());
    EXPECT_EQ(clashes, 0);
    std::vector<std::string> w = LoggedWarnings();
    EXPECT_NE(std::find(w.begin(), w.end(), "BuildHolder - pair without tail sent as no value - no endpoint"),
              w.end());
    std::vector<uint64_t> sent, read;
    ListLengths(&c, *sender, *receiver, sent, read);
    EXPECT_EQ(sent, read);
    // The descendants' list kept its positions: a name sent before goes as
    // its position and reads back.
    for (int round = 0; round < 2; round++) {
      Bytes next;
      c.SendRecno(*sender, compress, natenum.CreateBuild(Nat(2), x), next);
      Recno_Ref got = c.ReceiveRecno(*receiver, compress, next, clone);
      EXPECT_TRUE(got && got->Equal(*natenum.CreateBuild(Nat(2), x))) << T(got);
      EXPECT_TRUE(next.ok && next.AtEnd());
    }
  }
  // natenum is a local adaptor. Only the run-time objects of g and e are deleted here.
  for (Holder* h : std::initializer_list<Holder*>{&g, &e}) delete h->RunTime().Get();
}

// Random nested values: strings, pairs of a string and a value, variants.
class RandomValues {
 public:
  RandomValues(VirtualHolderTest& test, std::mt19937& rng) : test(test), rng(rng) {}
  // Past depth 3 only strings are made, which ends the nesting through AB. Otherwise rng() % 3
  // picks string, natural or pair.
  Recno_Ref Make(int depth) {
    int pick = depth > 3 ? 0 : int(rng() % 3);
    if (pick == 0) return test_A(Word());
    // Naturals 1 to 3 keep collisions between random values frequent.
    if (pick == 1) return test_B(rng() % 3 + 1);
    return test_AB(Word(), Make(depth + 1));
  }

 private:
  // Words of 0 to 4 letters from "ab" make repeated and shared prefixes common. That exercises
  // DiffPos, merges and the compressed lists.
  std::string Word() {
    std::string s(rng() % 5, 'a');
    for (char& c : s) c = "ab"[rng() % 2];
    return s;
  }
  // These forward to VirtualPropertyTest's public makers, defined after that class, because A, B
  // and AB are protected in the fixture.
  Recno_Ref test_A(const std::string& s);
  Recno_Ref test_B(Natural n);
  Recno_Ref test_AB(const std::string& s, const Recno_Ref& inner);
  VirtualHolderTest& test;
  std::mt19937& rng;
};

class VirtualPropertyTest : public VirtualHolderTest {
 public:
  Recno_Ref MakeA(const std::string& s) { return A(s); }
  Recno_Ref MakeB(Natural n) { return B(n); }
  Recno_Ref MakeAB(const std::string& s, const Recno_Ref& inner) { return AB(s, inner); }
};

Recno_Ref RandomValues::test_A(const std::string& s) {
  return static_cast<VirtualPropertyTest&>(test).MakeA(s);
}
Recno_Ref RandomValues::test_B(Natural n) { return static_cast<VirtualPropertyTest&>(test).MakeB(n); }
Recno_Ref RandomValues::test_AB(const std::string& s, const Recno_Ref& inner) {
  return static_cast<VirtualPropertyTest&>(test).MakeAB(s, inner);
}

TEST_F(VirtualPropertyTest, RandomNestedValuesRoundTripDiffAndMerge) {
  // A fixed seed makes every run produce the same 1500 rounds.
  std::mt19937 rng(77);
  RandomValues values(*this, rng);
  Context sender, receiver;
  HolderRunTime_Communicator& c = v->GetCommunicator();
  int merged = 0;
  for (int i = 0; i < 1500; i++) {
    // Each round: the diff from a to b must turn a into b. If ab merges into a copy of bd, the
    // result must take a straight to d.
    Recno_Ref a = values.Make(0), b = values.Make(0), d = values.Make(0);
    Change ab, bd;
    v->Diff(a, b, ab);
    v->Diff(b, d, bd);
    Recno_Ref x = a;
    ASSERT_TRUE(v->ApplyChange(ab, x)) << T(a) << " -> " << T(b);
    ASSERT_TRUE(x->Equal(*b)) << T(a) << " -> " << T(b) << " gave " << T(x);
    // both starts as a copy of bd because MergeChanges writes its result into its second argument.
    Change both(bd);
    if (v->MergeChanges(ab, both)) {
      merged++;
      Recno_Ref once = a;
      ASSERT_TRUE(v->ApplyChange(both, once)) << Text(v->ChangeToString(both));
      EXPECT_TRUE(once->Equal(*d)) << T(a) << " -> " << T(b) << " -> " << T(d);
    }
    // Export and import.
    Exim_Value fields;
    // Every exported field goes onto one line, and importing that line must rebuild a.
    v->ExportRecno(a, fields);
    StdString text;
    Export line(stdout);
    while (!fields.Empty()) fields.Get().Put(line);
    ImportText in(Text(line.GetLine()));
    Recno_Ref imported = v->ImportRecno(in.Line());
    ASSERT_FALSE(imported.IsNull()) << T(a) << " " << Text(line.GetLine());
    EXPECT_TRUE(imported->Equal(*a)) << T(a) << " " << Text(line.GetLine());
    // Disk form and changes on disk.
    Bytes disk;
    // The value and then the change share one buffer and must read back in that order.
    a->Write(disk);
    ab.Write(disk);
    EXPECT_TRUE(v->ReadRecno(disk)->Equal(*a));
    Change readback = v->ReadChange(disk);
    EXPECT_EQ(Text(v->ChangeToString(readback)), Text(v->ChangeToString(ab)));
    // Wire, compressed and plain, values and changes.
    Bytes wire;
    Recno_CloneContext clone;
    // One pair of contexts serves all rounds, so the compressed lists keep growing across rounds.
    // Plain and compressed sends mix in one buffer.
    c.SendRecno(*sender, true, a, wire);
    c.SendRecno(*sender, false, b, wire);
    ab.Send(c, *sender, true, wire);
    EXPECT_TRUE(c.ReceiveRecno(*receiver, true, wire, clone)->Equal(*a));
    EXPECT_TRUE(c.ReceiveRecno(*receiver, false, wire, clone)->Equal(*b));
    Change received(c, *receiver, true, wire, clone);
    EXPECT_EQ(Text(v->ChangeToString(received)), Text(v->ChangeToString(ab)));
    EXPECT_TRUE(wire.ok && wire.AtEnd());
  }
  // More than two thirds of rounds are expected to merge.
  EXPECT_GT(merged, 1000);
}

}  // namespace

namespace {

using namespace holdertest;

// Variant records as keys of a table in the data file, read back through the
// holder after the data file was closed and opened again.
class VirtualStoreTest : public VirtualHolderTest {
 protected:
  void SetUp() override {
    VirtualHolderTest::SetUp();
    // The version and persistence are set before each test. TearDown shuts down only if the
    // primary store is still attached.
    Run::PutVersion(1234);
    Persistent::Setup();
  }
  void TearDown() override {
    if (Store_primary.Attached()) Persistent::Shutdown(true);
    VirtualHolderTest::TearDown();
  }
  // The keys are non-null variant records and the data is a natural.
  typedef Store_Primary<Record_RecnoNotNull, Record_Natural> Table;

  // Returns the first natural stored for the key, or 0 when it is absent. The item is released
  // either way. Inserted values start at 1, so 0 only means absent.
  static Natural Get(Table& table, const Recno_Ref& key) {
    Store_Item item;
    table.Lookup(item, Record_RecnoNotNull(key));
    Natural n = table.Exists(item) ? table.GetData(item).n[0] : 0;
    table.Release(item);
    return n;
  }
};

TEST_F(VirtualStoreTest, VariantKeysSurviveARestart) {
  // Both markers are stored as keys even though they cannot be sent on the wire.
  std::vector<Recno_Ref> keys = {A("x"),           B(3), AB("k", A("q")), AB("k", B(9)), v->LowestRecno(),
                                 v->HighestRecno()};
  {
    Table table("variants", true, true, v);
    for (size_t i = 0; i < keys.size(); i++) {
      Store_Item item;
      table.Lookup(item, Record_RecnoNotNull(keys[i]));
      table.Insert(item, Record_Natural(Natural(i + 1)));
      table.Release(item);
    }
    // Syncs, shuts down and sets up again inside the scope. The second table can only see what
    // reached the data file.
    Store_Flushable::SyncAll();
    Persistent::Shutdown(false);
    Persistent::Setup();
  }
  Table again("variants", true, true, v);
  for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(Get(again, keys[i]), Natural(i + 1)) << T(keys[i]);
  // A key that was never stored reads as 0.
  EXPECT_EQ(Get(again, A("y")), 0u);
}

}  // namespace
