// Test support for imported bags: a bag over naturals (groups and elements)
// on a live protocol connection whose channel records what the client
// sends, the test playing the server by feeding answers and confirmations
// through the engine's read path, and a strategy that records what the bag
// files for change notices.
#pragma once

#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "connect/protengine.h"
#include "connect/protocol.h"
#include "objects/importba.h"
#include "persist/store.h"
#include "protbagfix.h"
#include "runtime/importba.h"
#include "runtime/secbag.h"
#include "support/recchannel.h"
#include "support/testbytes.h"
#include "support/warnlog.h"

inline std::string Hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

// An in-memory stream both ways over the wire's bytes.
class ByteStream : public TestBytes {
 public:
  ByteStream() = default;
  explicit ByteStream(const QByteArray& b) : TestBytes(std::vector<uint8_t>(b.begin(), b.end())) {}
  bool Exhausted() override { return AtEnd(); }
  QByteArray Bytes() const {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
  }
};

// One message the client sent: its id, endpoint name and body.
struct Sent {
  Natural id = 0;
  std::string endpoint;
  QByteArray body;
};

// Records what the bag files for change notices and how often it drops the
// tier's filings, in place of the change-notice consumer (tested on its
// own), which would send questions of its own.
template <class S>
class Spied : public S {
 public:
  using S::S;
  std::vector<std::string> filed;  // "group/start/backend", start 0 for none
  int dropped = 0;
  void FileAnswer(const Recno_Ref& instance, uint8_t backend) override {
    const ImportedBag_PartRecno& part = Recno_Generic<ImportedBag_PartRecno>::Get(instance);
    filed.push_back(std::to_string(part.group->GetNatural()) + "/" +
                    std::to_string(part.start ? part.start->GetNatural() : 0) + "/" +
                    std::to_string(backend));
  }
  void DropFiled() override { dropped++; }
};

typedef BagRunTime_Adaptor<Spied<ImportedBag_RunTime<-1>>> ReadOnlyImport;
typedef BagRunTime_ChangableAdaptor<Spied<ImportedBag_Changable<-1>>> ChangableImport;

// What a read of a group gave.
struct ImportRead {
  std::vector<Natural> elements;
  bool pending = false;
  bool operator==(const ImportRead& o) const { return elements == o.elements && pending == o.pending; }
};

inline void PrintTo(const ImportRead& r, std::ostream* os) {
  *os << "{";
  for (size_t i = 0; i < r.elements.size(); i++) *os << (i ? " " : "") << r.elements[i];
  *os << "}" << (r.pending ? " pending" : "");
}

class ImportTest : public ProtocolBagTest {
 protected:
  static constexpr Natural TIER = 1;

  void SetUp() override {
    PerBagTest::SetUp();
    StartProtocol();
    std::remove(PathOf("warnings.log").c_str());
  }
  void TearDown() override {
    DropBag();
    StopProtocol();
    ImportedBag_toreport = 1000;
    PerBagTest::TearDown();
  }

  // The bag "Stock" of tier 1, read-only or changeable.
  void MakeBag(bool changable) {
    changeable = changable;
    object = new ImportedBag(Re<Holder>(*n), Re<Holder>(*n), changable, "tier", TIER, "Stock");
    if (changable)
      rt = new ChangableImport(*object);
    else
      rt = new ReadOnlyImport(*object);
  }
  void DropBag() {
    delete rt;
    delete object;
    rt = nullptr;
    object = nullptr;
  }
  // A clean stop with the connection gone and what the engine holds written
  // out, then a new run on the same data file with the changeable bag made
  // again.
  void RestartBag() {
    Protocol_::Delete(TIER);
    Protocol_::FlushAllMessages();
    Protocol_::Flush();
    Store_Flushable::SyncAll();
    Protocol_::Written();
    DropBag();
    RestartProtocol();
    MakeBag(true);
  }
  ImportedBag_RunTimeBase& B() {
    if (changeable) return static_cast<ChangableImport*>(rt)->evaluator;
    return static_cast<ReadOnlyImport*>(rt)->evaluator;
  }
  std::vector<std::string>& Filed() {
    if (changeable) return static_cast<ChangableImport*>(rt)->evaluator.filed;
    return static_cast<ReadOnlyImport*>(rt)->evaluator.filed;
  }
  int Dropped() {
    if (changeable) return static_cast<ChangableImport*>(rt)->evaluator.dropped;
    return static_cast<ReadOnlyImport*>(rt)->evaluator.dropped;
  }

  void Connect() {
    Protocol_::Insert(new RecordingChannel(wire), TIER, 0, "server", 1, 0, 0, true, false, false, 100);
  }
  // The bag made and connected.
  void Start(bool changable) {
    MakeBag(changable);
    Connect();
  }
  // The live connection with its queue loaded (a commit frees it).
  Protocol_Connection* Live() {
    Protocol_Connection* connection = Protocol_::engine->Live(TIER);
    if (connection) Protocol_::engine->LoadMessages(TIER, *connection);
    return connection;
  }
  bool Suspended() { return Live() && Live()->suspended; }

  // The messages sent since the last call.
  std::vector<Sent> TakeSent() {
    std::vector<Sent> out;
    for (; seen < wire.tokens.size(); seen++) {
      const QByteArray& t = wire.tokens[seen];
      Sent s;
      s.id = WordAt(t, 0);
      if (s.id & 0x80000000u) continue;  // a confirmation the client owes
      const uint32_t length = WordAt(t, 4);
      s.endpoint = t.mid(8, int(length)).toStdString();
      s.body = t.mid(8 + int(length));
      out.push_back(s);
    }
    return out;
  }
  // The ids of the queued messages, oldest first.
  std::vector<Natural> Queue() {
    std::vector<Natural> ids;
    if (!Live()) return ids;
    for (Protocol_TempMessage* node = Live()->messages; node; node = node->next)
      if (node->object) ids.push_back(node->messageid);
    return ids;
  }

  void Feed(QByteArray token) {
    Protocol_Connection* connection = Live();
    if (!connection) return;
    Protocol_::ProcessRead(TIER, connection->magic, token.data(), size_t(token.size()));
  }
  // A server message with the next id, held until the next confirmation.
  void Message(const std::string& endpoint, const QByteArray& body) {
    Natural id = Protocol_::engine->Connection(TIER, true).lastreceived[0] + 1;
    Feed(W(id) + W(uint32_t(endpoint.size())) + QByteArray::fromStdString(endpoint) + body);
  }
  void Confirm(Natural id) { Feed(W(0x80000000u + id)); }
  // Answers the client's message id (delivered by the confirmation).
  void Reply(Natural id, const std::string& endpoint, const QByteArray& body) {
    Message(endpoint, body);
    Confirm(id);
  }

  // A part answer body: dependency numbers, start (0: none), group, count
  // word and records.
  static QByteArray PartBody(const std::vector<Natural>& deps, Natural start, Natural group,
                             uint32_t countword, const std::vector<Natural>& records) {
    QByteArray body;
    for (Natural d : deps) body += W(d);
    body += W(0);
    body += W(start ? 1 : 0);
    if (start) body += W(start);
    body += W(group);
    body += W(countword);
    for (Natural r : records) body += W(r);
    return body;
  }
  static QByteArray Records(Natural start, Natural group, const std::vector<Natural>& records,
                            bool continued = false) {
    return PartBody({7}, start, group, uint32_t(records.size()) | (continued ? 0x80000000u : 0), records);
  }

  // Every element of a group by Find and StepNext, pending when any step was.
  ImportRead Read(Natural group, Natural from = 0) {
    ImportRead out;
    BagRunTime_Found found = rt->Find(N(group), from ? N(from) : Recno_Ref());
    out.pending = found.first.second.Pending();
    Recno_Ref r = found.first.first;
    while (r) {
      out.elements.push_back(r->GetNatural());
      Recno_Level next = found.second->StepNext(Recno_Ref());
      if (next.second.Pending()) out.pending = true;
      r = next.first;
    }
    delete found.second;
    return out;
  }
  // The stored part table of a group: "ends | state,size state,size ...";
  // "none" without one.
  std::string Table(Natural group) {
    Store_Item item;
    B().received.Lookup(item, Record_RecnoOrNull(N(group)));
    std::string out = "none";
    if (B().received.Exists(item)) {
      const ImportedBag_State& t = B().received.GetData(item);
      out.clear();
      for (size_t i = 0; i < t.Ends(); i++)
        out += (i ? " " : "") + std::to_string(t.endswith[i]->GetNatural());
      out += " |";
      static const char* names[] = {"?", "I", "Q", "V"};
      for (size_t i = 0; i <= t.Ends(); i++)
        out += std::string(" ") + (t.state[i] <= 3 ? names[t.state[i]] : "?") + std::to_string(t.maxs[i]);
    }
    B().received.Release(item);
    return out;
  }
  // The segment of part pi of a group (0 when none).
  Depend_PrimarySegment SegmentOf(Natural group, size_t pi) {
    Store_Item item;
    B().received.Lookup(item, Record_RecnoOrNull(N(group)));
    Depend_PrimarySegment s = 0;
    if (B().received.Exists(item)) s = B().received.GetData(item).segments.at(pi);
    B().received.Release(item);
    return s;
  }
  // The lock count of (group, record), the group's total (0 when none).
  Natural LockOf(Natural group, Natural record) {
    Store_Item item;
    B().locked.Lookup(item, ImportedBag_LockKey(N(group), N(record)));
    Natural c = B().locked.Exists(item) ? B().locked.GetData(item).n[0] : 0;
    B().locked.Release(item);
    return c;
  }
  Natural TotalOf(Natural group) {
    Store_Item item;
    B().totaled.Lookup(item, Record_RecnoNotNull(N(group)));
    Natural c = B().totaled.Exists(item) ? B().totaled.GetData(item).n[0] : 0;
    B().totaled.Release(item);
    return c;
  }
  // The local copy as stored.
  std::vector<Natural> Copy(Natural group) {
    std::vector<Natural> out;
    Sorted00 all = B().LocalStretch(N(group), Recno_Ref(), Recno_Ref());
    for (size_t i = 0; i < all.size(); i++) out.push_back(all[i]->GetNatural());
    return out;
  }
  // Local changes through the changeable run-time.
  void Insert(Natural group, Natural record) {
    static_cast<ChangableImport*>(rt)->Insert(N(record), N(group));
  }
  void Remove(Natural group, Natural record) {
    static_cast<ChangableImport*>(rt)->Remove(N(record), N(group));
  }
  // The endpoint name of a queued message.
  static std::string Name(const Protocol_TempMessage* node) {
    return std::string(node->object->GetName().data(), node->object->GetName().size());
  }
  // The queued messages as "endpoint body", oldest first.
  std::vector<std::string> Queued() {
    std::vector<std::string> out;
    if (!Live()) return out;
    for (Protocol_TempMessage* node = Live()->messages; node; node = node->next)
      if (node->object) out.push_back(Name(node) + " " + Hex(QByteArray(node->body, int(node->length))));
    return out;
  }
  // The queued form of a part question.
  static std::string Q(Natural group, uint32_t size, Natural start = 0) {
    QByteArray b = W(group) + W(start ? size + 0x80000000u : size);
    if (start) b += W(start);
    return "Stock-CONNECT-NEXT-PART-QUESTION " + Hex(b);
  }
  static constexpr const char* ANSWER = "Stock-CONNECT-NEXT-PART-ANSWER";
  // Answers the oldest queued message (a part question unless told).
  void Answer(const QByteArray& body, const char* endpoint = ANSWER) { Reply(Queue().at(0), endpoint, body); }
  Recno_Ref Part(Natural group, Natural start) {
    return ImportedBag_PartRecno::Make(N(group), start ? N(start) : Recno_Ref());
  }
  // Group 9: part 0 valid up to 5 (1 to 5), the open rest asked from 5
  // (8192); the engine stepped after when `settled`. The warnings so far
  // are dropped.
  void TwoParts(bool settled = false) {
    Read(9);
    Answer(Records(0, 9, {1, 2, 3, 4, 5}, true));
    Read(9);
    ASSERT_EQ(Table(9), "5 | V16384 Q8192");
    if (settled) StepEngine();
    std::remove(PathOf("warnings.log").c_str());
  }
  // Sets the local copy of a group directly (a batch of import lines).
  void Fill(Natural group, const std::vector<Natural>& elements) {
    for (Natural e : elements) B().SetValue(N(group), N(e), false);
    B().FlushIt(false);
  }
  static std::vector<Natural> Range(Natural from, Natural to, Natural step = 1) {
    std::vector<Natural> out;
    for (Natural v = from; v <= to; v += step) out.push_back(v);
    return out;
  }

  ImportedBag* object = nullptr;
  BagRunTime* rt = nullptr;
  bool changeable = false;
  RecordedWire wire;
  size_t seen = 0;
};
