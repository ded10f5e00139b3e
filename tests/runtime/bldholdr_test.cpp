// The pair holder: records componentwise, prefix coding across nesting,
// text, export and import, nested changes and the wire forms.
#include "runtime/bldholdr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "holderfix.h"

namespace {

using namespace holdertest;

// Fixture with four pair holders. nested takes natnat as its tail, so its records flatten to three
// naturals.
class PairHolderTest : public HolderTest {
 protected:
  BuildHolder_Adaptor natnat{natural, natural};
  BuildHolder_Adaptor natbool{natural, boolean};
  BuildHolder_Adaptor nested{natural, natnat};  // (n x (n x n))
  BuildHolder_Adaptor strnum{string, number};

  Recno_Ref P(Natural a, Natural b) { return natnat.CreateBuild(Nat(a), Nat(b)); }
  // A null record is rendered as <null> so that comparisons of text never dereference it.
  std::string T(const Recno_Ref& r) { return r ? Text(r->ToString()) : "<null>"; }
};

TEST_F(PairHolderTest, CreationAndComponents) {
  // A null head makes no pair at all.
  EXPECT_TRUE(natnat.CreateBuild(Recno_Ref(), Nat(1)).IsNull());
  Recno_Ref p = P(5, 7);
  EXPECT_EQ(natnat.GetHead(p)->GetNatural(), 5u);
  EXPECT_EQ(natnat.GetTail(p)->GetNatural(), 7u);
  EXPECT_EQ(natnat.HeadHolder(), &natural);
  EXPECT_EQ(natnat.Kind(), RK_BUILD);
  EXPECT_EQ(T(natnat.LowestRecno()), "(1x1)");
  // The highest pair takes the highest natural, 4294967295, in each component.
  EXPECT_EQ(T(natnat.HighestRecno()), "(4294967295x4294967295)");
  // A pair has no natural value of its own, so asking for one dies with this error.
  EXPECT_DEATH(p->GetNatural(), "Error #7re42");
}

TEST_F(PairHolderTest, OrderEqualityAndHash) {
  // Pairs order by head first, then by tail: (5x9) comes before (6x1) even though its tail is
  // larger.
  EXPECT_LT(P(5, 7)->FullCompare(*P(5, 9)), 0);
  EXPECT_LT(P(5, 9)->FullCompare(*P(6, 1)), 0);
  EXPECT_EQ(P(5, 9)->HeadCompare(*P(5, 1)), 0);
  EXPECT_TRUE(P(5, 7)->Equal(*P(5, 7)));
  EXPECT_FALSE(P(5, 7)->Equal(*P(5, 8)));
  // The hash combines the two component hashes with Recno_Hash.
  EXPECT_EQ(P(5, 7)->Hash0(), Recno_Hash(Nat(5).Hash(), Nat(7).Hash()));
}

TEST_F(PairHolderTest, DiskFormAndPrefixCodingAcrossNesting) {
  Bytes disk;
  P(5, 7)->Write(disk);
  // The disk form is the head's four bytes followed by the tail's, with each natural stored low
  // byte first.
  EXPECT_EQ(disk.Hex(), "05 00 00 00 07 00 00 00");
  Recno_Ref a = P(5, 7), b = P(5, 9);
  // DiffPos counts the leading components that two pairs share. (5x9) and (5x7) share only the
  // head, so it is 1.
  EXPECT_EQ(b->DiffPos(*a), 1u);
  disk.Clear();
  unsigned position = 1;
  // WriteFrom skips the components before the position, here the head, writes only 9, and counts
  // the position down to 0.
  b->WriteFrom(position, disk);
  EXPECT_EQ(disk.Hex(), "09 00 00 00");
  EXPECT_EQ(position, 0u);
  position = 1;
  EXPECT_EQ(b->DiskSize0From(position), 4u);
  position = 1;
  // ReadRecnoFrom takes the skipped head from a and reads only the tail from disk.
  Recno_Ref back = natnat.ReadRecnoFrom(position, a, disk);
  EXPECT_TRUE(back->Equal(*b));
  EXPECT_EQ(position, 0u);

  // (1 x (2 x 3)) after (1 x (2 x 4)): two leading components shared.
  Recno_Ref x = nested.CreateBuild(Nat(1), P(2, 4)), y = nested.CreateBuild(Nat(1), P(2, 3));
  // Components flatten across nesting: (1,2,3) against (1,2,4) share 2. A pair compared with
  // itself gives 3, its full component count.
  EXPECT_EQ(y->DiffPos(*x), 2u);
  EXPECT_EQ(y->DiffPos(*y), 3u);
  disk.Clear();
  position = 2;
  y->WriteFrom(position, disk);
  EXPECT_EQ(disk.Hex(), "03 00 00 00");
  position = 2;
  EXPECT_TRUE(nested.ReadRecnoFrom(position, x, disk)->Equal(*y));
}

TEST_F(PairHolderTest, TextForms) {
  Recno_Ref p = nested.CreateBuild(Nat(12), P(3, 4));
  EXPECT_EQ(T(p), "(12x(3x4))");
  std::string text = T(p);
  const char* cursor = text.c_str();
  EXPECT_TRUE(nested.ReadFromCString(cursor)->Equal(*p));
  // Reading consumes the whole text, leaving the cursor on the terminating zero.
  EXPECT_EQ(*cursor, '\0');
  cursor = "(12xtrue)";
  EXPECT_EQ(T(natbool.ReadFromCString(cursor)), "(12xtrue)");
  // The three bad texts lack, in turn, the opening bracket, the x and the closing bracket. Each
  // one dies with the same error prefix.
  for (const char* bad : {"12xtrue)", "(12true)", "(12xtrue"}) {
    const char* c = bad;
    EXPECT_DEATH(natbool.ReadFromCString(c), "Error #7bl");
  }
}

TEST_F(PairHolderTest, ExportImportAndRecnoToString) {
  Recno_Ref p = natbool.CreateBuild(Nat(12), Bool(true));
  // In the export form, fields are separated by "; " and a boolean is written as Y or N.
  EXPECT_EQ(Text(natbool.RecnoToString(p, false)), "12; Y");
  ImportText line("; 12; N");
  EXPECT_EQ(T(natbool.ImportRecno(line.Line())), "(12xfalse)");
  // The tail's fields are read even when the head gave no record.
  ImportText bad("; 0; N");
  EXPECT_TRUE(natbool.ImportRecno(bad.Line()).IsNull());
  EXPECT_TRUE(bad.Line().LineEnd());
}

// RecnoToString without the full flag ends with " ..." once a record has 80 or more fields. For 81
// fields the text stops after the 80th. With the full flag, the last field is always present.
TEST_F(PairHolderTest, RecnoToStringStopsAtEightyFields) {
  // A holder of n naturals nested as (n x (n x ...)).
  std::vector<std::unique_ptr<BuildHolder_Adaptor>> holders;
  // make builds a right-nested holder and value whose fields run from 1 to fields. For fields 3:
  // the value starts as 3, then becomes (2x3), then (1x(2x3)). holders keeps the inner holders
  // alive and is cleared when the next size is made.
  auto make = [&](unsigned fields) {
    holders.clear();
    HolderRunTime_Base* tail = &natural;
    Recno_Ref value = Nat(fields);
    for (unsigned i = 1; i < fields; i++) {
      holders.push_back(std::make_unique<BuildHolder_Adaptor>(natural, *tail));
      tail = holders.back().get();
      value = tail->CreateBuild(Nat(fields - i), value);
    }
    return std::make_pair(tail, value);
  };
  for (unsigned fields : {79u, 80u, 81u}) {
    auto [holder, value] = make(fields);
    std::string text = Text(holder->RecnoToString(value, false));
    EXPECT_EQ(text.size() >= 4 && text.substr(text.size() - 4) == " ...", fields >= 80) << fields;
    std::string full = Text(holder->RecnoToString(value, true));
    EXPECT_EQ(full.substr(full.size() - 4), fields == 79 ? "; 79" : fields == 80 ? "; 80" : "; 81");
    if (fields == 81) {
      EXPECT_EQ(text.substr(text.size() - 8), "; 80 ...");
    }
  }
}

TEST_F(PairHolderTest, Changes) {
  Change c;
  // Same head with a new tail gives NESTBUILD, with COPY for the head and REPLACE for the tail. A
  // changed head makes the whole change one REPLACE, and equal pairs give COPY.
  natnat.Diff(P(5, 7), P(5, 9), c);
  EXPECT_EQ(Text(natnat.ChangeToString(c)), "NESTBUILD:(COPY)x(REPLACE:9)");
  natnat.Diff(P(5, 7), P(6, 9), c);
  EXPECT_EQ(Text(natnat.ChangeToString(c)), "REPLACE:(6x9)");
  natnat.Diff(P(5, 7), P(5, 7), c);
  EXPECT_EQ(c.GetType(), Change::COPY);

  natnat.Diff(P(5, 7), P(5, 9), c);
  Recno_Ref value = P(5, 7);
  ASSERT_TRUE(natnat.ApplyChange(c, value));
  EXPECT_EQ(T(value), "(5x9)");
  Recno_Ref none;
  // A NESTBUILD cannot apply to a null record. It fails and logs the "recno incompatible" warning.
  EXPECT_FALSE(natnat.ApplyChange(c, none));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NESTBUILD - recno incompatible");
  Change tonull(Change::NESTBUILD, new Change(), new Change(Change::REPLACE, Recno_Ref()));
  value = P(5, 7);
  // A tail replaced by null is refused. The value stays (5x7), and the "nested null" warning is
  // logged.
  EXPECT_FALSE(natnat.ApplyChange(tonull, value));
  EXPECT_EQ(T(value), "(5x7)");
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NESTBUILD - nested null");

  Change booltail(Change::NESTBUILD, new Change(), new Change(Change::REPLACE, Bool(true)));
  EXPECT_EQ(Text(natbool.ChangeToString(booltail)), "NESTBUILD:(COPY)x(REPLACE:true)");
}

TEST_F(PairHolderTest, Merges) {
  Change earlier(Change::NESTBUILD, new Change(Change::REPLACE, Nat(6)), new Change());
  Change later(Change::NESTBUILD, new Change(), new Change(Change::REPLACE, Nat(9)));
  // Merging works component by component: the head's REPLACE from earlier and the tail's REPLACE
  // from later both end up in later.
  ASSERT_TRUE(natnat.MergeChanges(earlier, later));
  EXPECT_EQ(Text(natnat.ChangeToString(later)), "NESTBUILD:(REPLACE:6)x(REPLACE:9)");

  Change replaced(Change::REPLACE, P(1, 2));
  Change nest(Change::NESTBUILD, new Change(), new Change(Change::REPLACE, Nat(3)));
  // A REPLACE followed by a NESTBUILD folds into one REPLACE. The new tail is applied to the
  // replaced pair, giving (1x3).
  ASSERT_TRUE(natnat.MergeChanges(replaced, nest));
  EXPECT_EQ(Text(natnat.ChangeToString(nest)), "REPLACE:(1x3)");

  Change copies(Change::NESTBUILD, new Change(), new Change());
  Change undo(Change::NESTBUILD, new Change(), new Change());
  // Two nests of COPY merge into a plain COPY.
  ASSERT_TRUE(natnat.MergeChanges(copies, undo));
  EXPECT_EQ(undo.GetType(), Change::COPY);

  Change nullreplace(Change::REPLACE, Recno_Ref());
  Change more(Change::NESTBUILD, new Change(), new Change(Change::REPLACE, Nat(3)));
  // A NESTBUILD cannot follow a REPLACE by null. The merge fails with a warning.
  EXPECT_FALSE(natnat.MergeChanges(nullreplace, more));
  EXPECT_EQ(LoggedWarnings().back(), "Change::ApplyOn - NEST.../...STR on null");
}

TEST_F(PairHolderTest, ReadChange) {
  Change c(Change::NESTBUILD, new Change(), new Change(Change::REPLACE, Nat(9)));
  Bytes disk;
  c.Write(disk);
  Change(Change::REPLACE, P(1, 2)).Write(disk);
  Change(Change::REPLACE, Recno_Ref()).Write(disk);
  // Changes are read back in the order they were written from one buffer, and afterwards the
  // buffer is exactly used up.
  EXPECT_EQ(Text(natnat.ChangeToString(natnat.ReadChange(disk))), "NESTBUILD:(COPY)x(REPLACE:9)");
  EXPECT_EQ(Text(natnat.ChangeToString(natnat.ReadChange(disk))), "REPLACE:(1x2)");
  EXPECT_EQ(Text(natnat.ChangeToString(natnat.ReadChange(disk))), "REPLACE:null");
  EXPECT_TRUE(disk.ok && disk.AtEnd());
}

TEST_F(PairHolderTest, WireForms) {
  Context sender, receiver;
  Recno_CloneContext clone;
  HolderRunTime_Communicator& c = natbool.GetCommunicator();
  // The pair's communicator uses natural's communicator for the head.
  EXPECT_EQ(c.GetHead(), &natural.GetCommunicator());
  Recno_Ref p = natbool.CreateBuild(Nat(7), Bool(true));
  Bytes out;
  c.SendRecno(*sender, false, p, out);
  // The plain wire form is the head's bytes followed by the tail's, here 7 and then true as 1.
  EXPECT_EQ(out.Hex(), "07 00 00 00 01 00 00 00");
  EXPECT_TRUE(c.ReceiveRecno(*receiver, false, out, clone)->Equal(*p));
  out.Clear();
  c.SendRecno(*sender, true, p, out);
  // The compressed form puts FF before a value that has not been sent yet.
  EXPECT_EQ(out.Hex(), "FF 07 00 00 00 01 00 00 00");
  c.SendRecno(*sender, true, natbool.CreateBuild(Nat(7), Bool(true)), out);
  // A second, equal pair adds only the single byte 00. The receiver, which keeps the same list,
  // reads both messages back as p.
  EXPECT_EQ(out.Hex(), "FF 07 00 00 00 01 00 00 00 00");
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, out, clone)->Equal(*p));
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, out, clone)->Equal(*p));

  Bytes badtail(FromHex("07 00 00 00 05 00 00 00"));
  // 5 is not a boolean, so the tail is not identified. The pair is null and the warning is
  // numbered (2).
  EXPECT_TRUE(c.ReceiveUncompressedRecno(badtail).IsNull());
  EXPECT_EQ(LoggedWarnings().back(), "BuildHolder - recno not identified (2)");
  Bytes badhead(FromHex("FF 00 00 00 00 01 00 00 00"));
  EXPECT_TRUE(c.ReceiveRecno(*receiver, true, badhead, clone).IsNull());
  std::vector<std::string> w = LoggedWarnings();
  // A head of 0 reads no natural, so the pair is null. Later warnings follow this one, so it sits
  // third from the end.
  EXPECT_EQ(w[w.size() - 3], "BuildHolder - recno not identified");
}

TEST_F(PairHolderTest, NullTailIsKept) {
  Recno_Ref p = natnat.CreateBuild(Nat(4), Recno_Ref());
  ASSERT_FALSE(p.IsNull());
  EXPECT_TRUE(natnat.GetTail(p).IsNull());
  // The pair with a null tail is kept. It sorts before (4x1) and is not equal to it.
  EXPECT_LT(p->FullCompare(*P(4, 1)), 0);
  EXPECT_FALSE(p->Equal(*P(4, 1)));
  Bytes disk;
  p->Write(disk);
  // The null tail is written as a natural 0. Reading it back gives a pair equal to the one
  // written.
  EXPECT_EQ(disk.Hex(), "04 00 00 00 00 00 00 00");
  Recno_Ref back = natnat.ReadRecno(disk);
  ASSERT_FALSE(back.IsNull());
  EXPECT_TRUE(back->Equal(*p));
  Change c;
  natnat.Diff(p, P(4, 2), c);
  EXPECT_EQ(Text(natnat.ChangeToString(c)), "NESTBUILD:(COPY)x(REPLACE:2)");
}

// Every row of a table with either wire form.
template <class Row, size_t N>
std::vector<std::pair<const Row&, bool>> Cases(const Row (&rows)[N]) {
  // Cases returns compressed cases first, then plain ones. It holds references, so the rows must
  // outlive the vector.
  std::vector<std::pair<const Row&, bool>> cases;
  for (bool compress : {true, false})
    for (const Row& row : rows) cases.emplace_back(row, compress);
  return cases;
}

// A pair whose tail is missing has no wire form of its own. What is sent in
// its place leaves the receiver no pair (where the tail's kind has no null
// the receiver reads, the pair holder's own null; a global tail is the one
// global record), and keeps the bytes and both sides' lists in step, so that
// every later value of any of the holders reads back as sent.
TEST_F(PairHolderTest, AMissingTailKeepsTheWireInStep) {
  BuildHolder_Adaptor natstr{natural, string};
  BuildHolder_Adaptor natnum{natural, number};
  BuildHolder_Adaptor natglobal{natural, global};
  BuildHolder_Adaptor numstr{number, string};
  BuildHolder_Adaptor natnumstr{natural, numstr};
  BuildHolder_Adaptor globnat{global, natural};  // a nested null read past its head
  BuildHolder_Adaptor natglobnat{natural, globnat};
  BuildHolder_Adaptor globglob{global, global};
  BuildHolder_Adaptor natglobglob{natural, globglob};
  // NOPAIR: the message reads fine but gives no record. REFUSED: no record, and the message is
  // marked not ok. PAIR: the receiver gets a pair with the sent head.
  enum Read { NOPAIR, REFUSED, PAIR };  // what the receiver makes of the pair without a tail
  struct Row {
    const char* name;
    BuildHolder_Adaptor* pair;
    std::function<Recno_Ref(int)> tail;  // distinct values of the tail's kind
    Read read;
  } rows[] = {
      {"natural", &natnat, [&](int i) { return Nat(Natural(i + 1)); }, NOPAIR},
      {"boolean", &natbool, [&](int i) { return Bool(i % 2 == 0); }, NOPAIR},
      {"string", &natstr, [&](int i) { return Str("s" + std::to_string(i)); }, NOPAIR},
      {"number", &natnum, [&](int i) { return Num(i + 0.5); }, NOPAIR},
      {"global", &natglobal, [&](int) { return global.CreateGlobal(); }, PAIR},
      {"pair of naturals", &nested, [&](int i) { return P(Natural(i + 1), Natural(i + 2)); }, NOPAIR},
      {"pair of a number and a string", &natnumstr,
       [&](int i) { return numstr.CreateBuild(Num(i), Str("t" + std::to_string(i))); }, NOPAIR},
      {"pair of a global and a natural", &natglobnat,
       [&](int i) { return globnat.CreateBuild(global.CreateGlobal(), Nat(Natural(i + 7))); }, NOPAIR},
      {"pair of globals", &natglobglob,
       [&](int) { return globglob.CreateBuild(global.CreateGlobal(), global.CreateGlobal()); }, PAIR},
  };
  {
    // A miss, the head and the tail's null: the natural 0. A string tail
    // has no null the receiver reads: the pair's own null, a miss and the
    // head's null, with the warning naming what was sent.
    Context sender;
    Bytes out;
    natnat.GetCommunicator().SendRecno(*sender, true, natnat.CreateBuild(Nat(2), Recno_Ref()), out);
    // After FF, the natural 2 is sent as the head and a natural 0 in place of the missing tail,
    // and a warning is logged.
    EXPECT_EQ(out.Hex(), "FF 02 00 00 00 00 00 00 00");
    EXPECT_EQ(LoggedWarnings().back(), "BuildHolder - pair without tail sent");
    out.Clear();
    Recno_Ref notail = natstr.CreateBuild(Nat(2), Recno_Ref());
    {
      // While this object exists, the warning names the question and the record. Without it, the
      // warning names no endpoint, as the plain send below shows.
      HolderComm_Sending sending("X-QUESTION", &natstr, notail);
      natstr.GetCommunicator().SendRecno(*sender, true, notail, out);
    }
    // A string tail has nothing the receiver reads as null. The pair goes out as a miss, FF,
    // followed only by the head's null, a natural 0.
    EXPECT_EQ(out.Hex(), "FF 00 00 00 00");
    EXPECT_EQ(LoggedWarnings().back(),
              "BuildHolder - pair without tail sent as no value - X-QUESTION, record 2");
    out.Clear();
    natstr.GetCommunicator().SendRecno(*sender, false, notail, out);
    EXPECT_EQ(out.Hex(), "00 00 00 00");
    EXPECT_EQ(LoggedWarnings().back(), "BuildHolder - pair without tail sent as no value - no endpoint");
  }
  for (const auto& [row, compress] : Cases(rows)) {
    SCOPED_TRACE(std::string(row.name) + (compress ? ", compressed" : ", plain"));
    Context sender, receiver;
    Recno_CloneContext clone;
    BuildHolder_Adaptor& pair = *row.pair;
    HolderRunTime_Communicator& c = pair.GetCommunicator();
    HolderRunTime_Communicator& tail = *c.GetTail();
    auto with = [&](Natural head, const Recno_Ref& t) { return pair.CreateBuild(Nat(head), t); };
    // One message each, through the pair's or the tail's communicator; no
    // value stands for the pair of the head and no tail.
    struct Sent {
      HolderRunTime_Communicator* by;
      Recno_Ref value;
      Natural head;
    };
    // Messages from the pair's and the tail's communicators interleave over one sender and one
    // receiver. (1, tail 0) recurs after missing-tail sends, so a compressed repeat still has to
    // resolve against lists that those sends touched.
    std::vector<Sent> sends = {
        {&c, with(1, row.tail(0))}, {&c, Recno_Ref(), 2}, {&c, with(1, row.tail(0))},
        {&c, with(3, row.tail(0))}, {&tail, row.tail(1)}, {&c, Recno_Ref(), 2},
        {&c, with(4, row.tail(1))}, {&tail, row.tail(2)}, {&c, Recno_Ref(), 5},
        {&c, with(5, row.tail(2))}, {&tail, row.tail(0)}, {&c, with(1, row.tail(0))},
        {&c, with(6, row.tail(3))}, {&tail, row.tail(3)}, {&c, with(2, row.tail(1))},
    };
    for (size_t i = 0; i < sends.size(); i++) {
      SCOPED_TRACE(i);
      const Sent& s = sends[i];
      Bytes message;
      // An entry with no value sends its head paired with a null tail.
      s.by->SendRecno(*sender, compress, s.value ? s.value : pair.CreateBuild(Nat(s.head), Recno_Ref()),
                      message);
      Recno_Ref got = s.by->ReceiveRecno(*receiver, compress, message, clone);
      // Without a tail, a NOPAIR or REFUSED row reads no record, and only NOPAIR leaves the
      // message ok. A PAIR row falls through and must return the head.
      if (!s.value && row.read != PAIR) {
        EXPECT_TRUE(got.IsNull()) << T(got);
        EXPECT_EQ(message.ok, row.read == NOPAIR);
      } else if (got.IsNull()) {
        ADD_FAILURE() << "no value";
      } else if (s.value) {
        EXPECT_TRUE(got->Equal(*s.value)) << T(got);
      } else {
        EXPECT_EQ(pair.GetHead(got)->GetNatural(), s.head);
      }
      // Each message is used up exactly, except a refused one, whose remaining bytes are not
      // checked.
      if (s.value || row.read != REFUSED) EXPECT_TRUE(message.ok && message.AtEnd());
      std::vector<uint64_t> sent, read;
      // The list lengths of sender and receiver must match after every message; otherwise later
      // compressed values would read back wrong.
      ListLengths(&c, *sender, *receiver, sent, read);
      EXPECT_EQ(sent, read);
    }
  }
}

// A head the receiver reads no pair from ends its reading of the outer pair:
// the outer tail is not sent after it.
TEST_F(PairHolderTest, AHeadWithoutItsTailEndsTheOuterPair) {
  // outer has a pair as its head. The middle value's head is (1, null), so the receiver reads no
  // pair from it.
  BuildHolder_Adaptor outer{natnat, natural};
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    Context sender, receiver;
    Recno_CloneContext clone;
    HolderRunTime_Communicator& c = outer.GetCommunicator();
    Recno_Ref whole = outer.CreateBuild(P(1, 2), Nat(3));
    for (const Recno_Ref& value :
         {whole, outer.CreateBuild(natnat.CreateBuild(Nat(1), Recno_Ref()), Nat(3)), whole}) {
      Bytes message;
      c.SendRecno(*sender, compress, value, message);
      Recno_Ref got = c.ReceiveRecno(*receiver, compress, message, clone);
      // Comparing refs picks out the first and third values, the two copies of whole. The third
      // must still read back equal, which shows the missing-tail message in between left both
      // sides in step.
      if (value.ref == whole.ref) {
        EXPECT_TRUE(got && got->Equal(*whole)) << T(got);
      } else {
        EXPECT_TRUE(got.IsNull()) << T(got);
      }
      EXPECT_TRUE(message.ok && message.AtEnd()) << message.Hex();
      std::vector<uint64_t> sent, read;
      ListLengths(&c, *sender, *receiver, sent, read);
      EXPECT_EQ(sent, read);
    }
  }
}

}  // namespace
