// Test support for imported columns and methods: a natural record holder, a
// string value holder and a default column, imported columns and methods
// built by their objects' Run, the protocol engine with one live connection
// on a recording channel, and the server's end of that connection: its own
// compression lists to read the client's messages and write answers, and
// the delivery of answers through the engine's read path.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "connect/compress.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "holderfix.h"
#include "objects/concolum.h"
#include "objects/importco.h"
#include "objects/importmt.h"
#include "protbagfix.h"
#include "runtime/importco.h"
#include "runtime/importmt.h"
#include "runtime/methhook.h"
#include "support/recchannel.h"
#include "support/warnlog.h"

namespace importtest {

typedef holdertest::Bytes Body;

using Wire = RecordedWire;

// One client message as the server reads it.
struct Sent {
  quint32 id;
  std::string endpoint;
  Body body;
};

typedef ImportedColumn_State State;

class ImportTest : public ProtocolBagTest {
 protected:
  void SetUp() override {
    PerBagTest::SetUp();
    StartProtocol();
    s = &Make<StringHolder>();
    dflt = &Own(new ConstantColumn<String>(Re<Holder>(*n), Re<Holder>(*s), StdString("dflt"), "Dflt"));
    server = Compressable_Context::Create(pool, 1, 0);
    MethodRunTime_hooks = MethodRunTime_Hooks::Defaults();
    wire.tokens.clear();
    taken = 0;
    serverid = 0;
    unconfirmed.clear();
  }
  void TearDown() override {
    server->Destroy();
    StopProtocol();
    MethodRunTime_hooks = MethodRunTime_Hooks::Defaults();
    PerBagTest::TearDown();
  }

  // The connection of origin 1; the server's lists start afresh with it,
  // its message ids go on.
  void Connect() {
    Protocol_::Insert(new RecordingChannel(wire), 1, 0, "server", 1, 0, 0, false, false, false, 100);
    server->Destroy();
    server = Compressable_Context::Create(pool, 1, 0);
    unconfirmed.clear();
  }
  void Disconnect() { Protocol_::Delete(1); }
  bool Suspended() {
    Protocol_Connection* c = Protocol_::engine->Live(1);
    return c && c->suspended;
  }

  // An imported column of origin 1 built by its object's Run.
  ImportedColumn& Column(bool changable, const char* name = "Col") {
    return Own(new ImportedColumn(Re<::Column>(*dflt), changable, "SERVER", 1, name));
  }
  ImportedColumn_Base& Base(ImportedColumn& column) {
    ColumnRunTime& rt = Rt(column);
    if (column.changable)
      return static_cast<ColumnRunTime_ChangableAdaptor<ImportedColumn_Changable<-1>>&>(rt).evaluator;
    return static_cast<ColumnRunTime_Adaptor<ImportedColumn_RunTime<-1>>&>(rt).evaluator;
  }
  // A clean stop after a commit and a new run on the same data file: the
  // engine keeps its queue, and a changeable column made again as in the
  // first run (tables and endpoints in the same order) its states. The old
  // column's run-time goes; the new column is returned.
  ImportedColumn& Restarted(ImportedColumn& old) {
    Protocol_::FlushAllMessages();
    Protocol_::Flush();
    Commit();
    Protocol_::Written();
    Free(&Rt(old));
    RestartProtocol();
    ImportedColumn& column = Column(true);
    Base(column);
    return column;
  }
  ImportedColumn_BaseChangable& Changable(ImportedColumn& column) {
    return static_cast<ColumnRunTime_ChangableAdaptor<ImportedColumn_Changable<-1>>&>(Rt(column)).evaluator;
  }

  Recno_Ref S(const std::string& text) { return Str(*s, text); }
  std::string Value(ImportedColumn& column, Natural record, bool* pending = nullptr) {
    Recno_Level got = Rt(column).Get(N(record));
    if (pending) *pending = got.second.Pending();
    return got.first ? Bytes(got.first) : "<null>";
  }
  // The record's state; 0 without an entry.
  uint32_t StateOf(ImportedColumn& column, Natural record, Natural* version = nullptr,
                   Change* pending = nullptr) {
    bool found = false;
    State state = Base(column).StateOf(N(record), found);
    if (version) *version = state.version;
    if (pending) *pending = state.pendingchange;
    return found ? uint32_t(state.state) : 0;
  }
  // Applies a change to the record as an edit does.
  Change Edit(ImportedColumn& column, Natural record, Change change) {
    Natural version = PermanentColumn::NOVERSION;
    Rt(column).Apply(N(record), version, change);
    return change;
  }
  // Sets the record as an assignment does.
  Change Assign(ImportedColumn& column, Natural record, const Recno_Ref& value) {
    return Edit(column, record, Change(Change::REPLACE, value));
  }

  // The client's messages since the last call.
  std::vector<Sent> Take() {
    std::vector<Sent> out;
    for (; taken < wire.tokens.size(); taken++) {
      const QByteArray& t = wire.tokens[taken];
      if (t.size() < 8) continue;
      quint32 id = WordAt(t, 0);
      quint32 length = WordAt(t, 4);
      Sent sent{id, t.mid(8, int(length)).toStdString(), Body()};
      QByteArray body = t.mid(8 + int(length));
      sent.body.bytes.assign(body.begin(), body.end());
      out.push_back(sent);
      unconfirmed.push_back(id);
    }
    return out;
  }
  Recno_Ref ReadRecord(Body& in) {
    Recno_CloneContext clone;
    return Nh()->GetCommunicator().ReceiveRecno(*server, true, in, clone);
  }
  Recno_Ref ReadValue(Body& in) {
    Recno_CloneContext clone;
    return H(*s).GetCommunicator().ReceiveRecno(*server, true, in, clone);
  }
  Change ReadChange(Body& in) {
    Recno_CloneContext clone;
    return Change(H(*s).GetCommunicator(), *server, true, in, clone);
  }

  // Answer bodies as the server writes them.
  // No numbers by default: the change-notice consumer (tested on its own)
  // then files nothing and sends no question of its own.
  void Dependencies(Body& out, const std::vector<quint32>& deps = {}) {
    for (quint32 d : deps) out.Write(d);
    out.Write(0u);
  }
  void Record(Body& out, const Recno_Ref& record) {
    Nh()->GetCommunicator().SendRecno(*server, true, record, out);
  }
  void Val(Body& out, const Recno_Ref& value) {
    H(*s).GetCommunicator().SendRecno(*server, true, value, out);
  }
  void ChangeOut(Body& out, const Change& change) {
    change.Send(H(*s).GetCommunicator(), *server, true, out);
  }
  // An answer body of bare words, for answers the server gets wrong: the
  // dependency numbers (with or without their closing 0), the record's word
  // and the rest.
  static Body Words(const std::vector<quint32>& deps, quint32 record, const std::vector<quint32>& rest) {
    Body out;
    for (quint32 d : deps) out.Write(d);
    out.Write(record);
    for (quint32 w : rest) out.Write(w);
    return out;
  }
  // A read answer: valuetype 0 carries text, 3 the change, the version only
  // for a changeable column (version < 0 leaves it out).
  Body ReadAnswer(Natural record, uint32_t valuetype, const std::string& text, int64_t version,
                  const Change* change = nullptr) {
    Body out;
    Dependencies(out);
    Record(out, N(record));
    out.Write(valuetype);
    if (valuetype == 0) Val(out, S(text));
    if (valuetype == 3) ChangeOut(out, *change);
    if (version >= 0) out.Write(quint32(version));
    return out;
  }
  Body SetAnswer(Natural record, Natural version, const Change& change) {
    Body out;
    Dependencies(out);
    Record(out, N(record));
    out.Write(version);
    ChangeOut(out, change);
    return out;
  }

  // Delivers a server message through the read path, released by the
  // confirmation of the oldest client message not confirmed yet.
  void Deliver(const std::string& endpoint, const Body& body) {
    Take();
    quint32 confirm = 0;
    if (!unconfirmed.empty()) {
      confirm = unconfirmed.front();
      unconfirmed.pop_front();
    }
    Feed(Token(++serverid, endpoint, body));
    Feed(W(0x80000000u + confirm));
  }
  // Delivers the message again with its old id: the engine hands it over
  // read-only.
  void Repeat(const std::string& endpoint, const Body& body, quint32 id) { Feed(Token(id, endpoint, body)); }
  // A server message as the wire carries it.
  static QByteArray Token(quint32 id, const std::string& endpoint, const Body& body) {
    return W(id) + W(quint32(endpoint.size())) + QByteArray::fromStdString(endpoint) +
           QByteArray(reinterpret_cast<const char*>(body.bytes.data()), int(body.bytes.size()));
  }
  void Feed(QByteArray token) {
    Protocol_Connection* c = Protocol_::engine->Live(1);
    if (!c) return;
    Protocol_::ProcessRead(1, c->magic, token.data(), size_t(token.size()));
  }

  Holder* s = nullptr;
  ConstantColumn<String>* dflt = nullptr;
  FastMemory_Pool pool;
  Compressable_Context* server = nullptr;
  Wire wire;
  size_t taken = 0;
  quint32 serverid = 0;
  std::deque<quint32> unconfirmed;
};

}  // namespace importtest
