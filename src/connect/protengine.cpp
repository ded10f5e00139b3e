// The protocol engine's work: numbering and queueing messages, binding them
// to backends, sending them as tokens, creating, saving and deleting
// connections, the soft reset, the alarm and the pending-work counters.
#include "connect/protengine.h"

#include <QCoreApplication>
#include <new>
#include <vector>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/endpoint.h"
#include "connect/protmark.h"
#include "error/errors.h"
#include "events/depend.h"
#include "persist/lowfile.h"
#include "persist/readtok.h"
#include "persist/writetok.h"
#include "util/crypting.h"
#include "util/setup.h"

// Whether the cached sum of PendingServerCounts is current; each change to a pending slot clears
// it.
bool Protocol_pendingcountok = false;

namespace {

// Raised for each new connection, so a channel's magic tells which connection under a cid it
// served and reports from an older one are ignored.
uint64_t Protocol_connection_magic = 0;
Natural Protocol_pendingcount = 0;

// Message ids stay below this limit, so a confirmation word, whose top bit CONFIRMATION sets,
// never reads as an id.
constexpr Natural FIRSTWORDLIMIT = 0x40000000;
constexpr Natural CONFIRMATION = 0x80000000;

void Transmit(Protocol_Connection& connection, const WriteToken& token) {
  (void)Files_Fault(FILES_SEND);  // a test build may end the process here
  const Token::Data& data = token.GetData();
  // A null body becomes an empty array; encryption works in place on this copy before it goes to
  // the channel.
  QByteArray bytes(data.dptr ? data.dptr : "", data.dsize);
  if (connection.crypting) connection.crypting->Encrypt(size_t(bytes.size()), bytes.data());
  connection.duplex->Write(bytes);
}

}  // namespace

// Connections.

Protocol_Connection* Protocol_Connection::Create() {
  // Built in a FastMemory block, so a connection ends through Destroy, which runs the destructor
  // and returns the block.
  void* block = FastMemory<100>::Allocate(sizeof(Protocol_Connection));
  return new (block) Protocol_Connection();
}

void Protocol_Connection::Destroy() {
  this->~Protocol_Connection();
  FastMemory<100>::Deallocate(this, sizeof(Protocol_Connection));
}

Protocol_Connection::~Protocol_Connection() {
  delete duplex;
  FreeNodes();
  for (Compressable_Context*& context : compressor)
    if (context) context->Destroy();
  for (Protocol_DelayedMessage& held : delayed)
    if (held.msg) {
      held.msg->SetOk();
      delete held.msg;
    }
  delete crypting;
}

// Bodies go back to the connection's pool with their lengths and nodes to their blocks before the
// list pointers are cleared.
void Protocol_Connection::FreeNodes() {
  for (Protocol_TempMessage* node = messages; node;) {
    Protocol_TempMessage* next = node->next;
    if (node->body) pool.Deallocate(node->body, node->length);
    node->~Protocol_TempMessage();
    FastMemory<200>::Deallocate(node, sizeof(Protocol_TempMessage));
    node = next;
  }
  messages = lastsent = lastmessage = nullptr;
  inmemory = false;
}

Compressable_Context& Protocol_Connection::Compressor(uint8_t backend) {
  // Each backend, 0 to 255, gets its compression context on first use.
  if (!compressor[backend]) compressor[backend] = Compressable_Context::Create(pool, cid, backend);
  return *compressor[backend];
}

// The endpoint reference.

void Protocol_WriteCompress::Write(Writable& out) const {
  const StdString& name = object->GetName();
  // An endpoint is referred to on the wire by its name.
  out.Write(name.data(), unsigned(name.size()));
}

Protocol_ReadCompress::Protocol_ReadCompress(Readable& in) {
  Natural length = 0;
  in.Read(length);
  std::vector<char> bytes;
  if (!in.IsOk() || !Readable_ReadPieces(in, bytes, length)) return;
  std::string_view name(bytes.data(), bytes.size());
  // An unknown name leaves object null after the warning.
  object = Communicable_Readable::ConvertName2(name);
  if (!object)
    UnprotectedWriteWarning("Cannot find communicable object %s",
                            Protocol_WireText(name.data(), name.size()).c_str());
}

// The engine.

Protocol_Engine::Protocol_Engine() { state = statestore.Get(); }

Protocol_Engine::~Protocol_Engine() {
  for (auto& [cid, connection] : connections) connection->Destroy();
  connections.clear();
}

void Protocol_Engine::ChangeState() {
  statedirty = true;
  activity = true;
}

Natural Protocol_Engine::Decrement(Natural& counter) {
  // A counter at 0 means a drop with no matching count: it stops with an internal error instead of
  // wrapping.
  if (counter == 0) AssertFail(ERROR_INTERNAL, "connect/protengine", 115);
  return --counter;
}

Protocol_Connection* Protocol_Engine::Live(Natural cid) {
  auto it = connections.find(cid);
  return it == connections.end() ? nullptr : it->second;
}

// Gathers every cid from stored states, the cache and the id marks, then moves lastcreated past
// any id that may have gone out unrecorded. With lastcreated 50 and mark 0, ids 51 to 10050 are
// skipped; with mark 20000, 51 to 20000.
void Protocol_Engine::Setup() {
  TakeWritten();
  std::set<Natural> ids;
  {
    Store_Item item;
    Record_Natural key;
    for (bool found = connectionstates.First(item, key); found; found = connectionstates.Next(item, key))
      ids.insert(key.GetRef());
    connectionstates.Release(item);
  }
  for (auto& [cid, copy] : connectionstatescache) ids.insert(cid);
  for (auto [cid, mark] : Protocol_IdMarks::All()) ids.insert(cid);
  for (Natural cid : ids) {
    Protocol_ConnectionState& state = Connection(cid, true);
    Natural mark = Protocol_IdMarks::Mark(cid);
    if (state.lastcreated == 0 && mark == 0) continue;
    // Ids handed out after the last write of the data file lie below the
    // mark: they are skipped too.
    Natural end = state.lastcreated + 10000;
    if (mark > end) end = mark;
    WriteWarning("Skipping messages %u to %u for cid=%u", state.lastcreated + 1, end, cid);
    MarkChanged(cid);
    state.invalidstart = state.lastcreated + 1;
    state.invalidend = end;
    state.lastcreated = end;
  }
}

void Protocol_Engine::Write(Communicable_Writable* endpoint, WriteToken* token, Protocol_::MessageType type,
                            Natural cid, uint8_t backend) {
  Protocol_Watch watch(*this);
  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  MarkChanged(cid);
  // Ids count up per cid; the mark is reserved before the message is queued.
  Natural id = ++connectionstate.lastcreated;
  if (id >= FIRSTWORDLIMIT) AssertFail(ERROR_INTERNAL, "connect/protengine", 143);
  Protocol_IdMarks::Reserve(cid, id);
  Protocol_MessageBase base;
  base.messageid = id;
  base.object = endpoint;
  base.type = type;
  base.backend = backend;
  Token::Data data;
  if (token) data = token->GetData();
  // A live connection takes the message in memory as one more unsent node; otherwise it is stored
  // in the connection's global chain.
  if (Protocol_Connection* connection = Live(cid)) {
    LoadMessages(cid, *connection);
    Append(*connection, base, data.dptr, Natural(data.dsize));
    connection->unsent++;
  } else {
    Protocol_Message message;
    message.base = base;
    message.hasbody = data.dsize > 0;
    if (message.hasbody) message.body.assign(data.dptr, size_t(data.dsize));
    PushMessageGlobal(connectionstate, message);
  }
  // The body has been copied, so the token the engine took is freed here.
  delete token;
  ChangeState();
  state.messagecount++;
  // AUX messages change no pending counter, only messagecount.
  if (type == Protocol_::READ) {
    state.pendingreads++;
    if (cid != Tiers_Filer()) state.pendingreads_without_filer++;
  } else if (type == Protocol_::WRITE) {
    state.pendingwrites++;
  }
  ProcessWrites(cid);
  if (Protocol_shellhooks.speedup) Protocol_shellhooks.speedup();
}

void Protocol_Engine::Append(Protocol_Connection& connection, const Protocol_MessageBase& base,
                             const char* body, Natural length) {
  // Node and body live in a fast block and the connection's pool; an empty body allocates nothing.
  void* block = FastMemory<200>::Allocate(sizeof(Protocol_TempMessage));
  auto* node = new (block) Protocol_TempMessage();
  static_cast<Protocol_MessageBase&>(*node) = base;
  node->pool = &connection.pool;
  if (body && length > 0) {
    node->body = static_cast<char*>(connection.pool.Allocate(length));
    std::memcpy(node->body, body, length);
    node->length = length;
  }
  // Appended at the tail; an empty list gets the node as its head.
  if (connection.lastmessage)
    connection.lastmessage->next = node;
  else
    connection.messages = node;
  connection.lastmessage = node;
}

void Protocol_Engine::Bind(Protocol_Connection& connection, Protocol_TempMessage& node) {
  // With no preferred backend the node stays unbound and sending waits for the proxy's answer.
  if (connection.preferredbackend == 0) {
    connection.waitingforproxy = true;
    return;
  }
  node.backend = connection.preferredbackend;
  // Backends are taken in turn, wrapping from LastBackend to 1: with LastBackend 3 and preferred
  // 3, the node gets 3 and the next one 1.
  connection.preferredbackend =
      connection.preferredbackend >= connection.LastBackend() ? 1 : uint8_t(connection.preferredbackend + 1);
  connection.preferredmsgcount++;
  // After usecount messages, or on the last unsent one, the node is marked, usedcount rises, and
  // the preference is dropped so the next message asks the proxy again.
  if (connection.preferredmsgcount == connection.usecount || connection.unsent == 1) {
    node.usedcountchange = true;
    connection.usedcount++;
    connection.preferredbackend = 0;
    connection.preferredmsgcount = 0;
  }
}

void Protocol_Engine::Send(Protocol_Connection& connection, Protocol_TempMessage& node, WriteToken& token) {
  // A node without an endpoint sends only its confirmation word.
  if (!node.object) {
    token.Write(unsigned(CONFIRMATION + node.messageid));
    return;
  }
  // Id, then the endpoint reference, compressed when the connection compresses, then the body as
  // the endpoint writes it.
  token.Write(unsigned(node.messageid));
  Compressable_Context& context = connection.Compressor(node.backend);
  Protocol_WriteCompress reference;
  reference.object = node.object;
  if (connection.compress)
    CompressWrite(context, reference, token);
  else
    reference.Write(token);
  WriteToken body;
  if (node.length > 0) body.WriteMem(node.body, int(node.length));
  node.object->Compress(body, context, connection.compress, token);
}

void Protocol_Engine::ProcessWrites(Natural cid) {
  Protocol_Connection* connection = Live(cid);
  if (!connection || connection->waitingforproxy) return;
  if (!connection->inmemory && connection->unsent == 0) return;
  LoadMessages(cid, *connection);
  uint64_t magic = connection->magic;
  // Sending resumes after the last sent node.
  Protocol_TempMessage* node = connection->lastsent ? connection->lastsent->next : connection->messages;
  for (; node; node = node->next) {
    // It and everything after it wait: ids go out in order.
    if (Held(cid, *node)) {
      held = true;
      return;
    }
    WriteToken token;
    // With more than one backend each token begins with a backend byte; a lone byte 0 asks the
    // proxy for one, and sending stops until ProxyAnswer.
    if (connection->backendcount != 1) {
      if (node->backend == 0) Bind(*connection, *node);
      if (connection->waitingforproxy) {
        uint8_t request = 0;
        token.WriteMem(&request, 1);
        Transmit(*connection, token);
        return;
      }
      token.WriteMem(&node->backend, 1);
    }
    // Every node past lastsent is unsent, so the count must be positive here.
    if (connection->unsent == 0) AssertFail(ERROR_INTERNAL, "connect/protengine", 244);
    connection->lastsent = node;
    connection->unsent--;
    Send(*connection, *node, token);
    Transmit(*connection, token);
    // A channel reports a break from the event loop; should one come through
    // all the same, the connection may be gone.
    if (Live(cid) != connection || connection->magic != magic) return;
  }
}

void Protocol_Engine::ProxyAnswer(Natural cid, uint8_t backend) {
  Protocol_Connection* connection = Live(cid);
  if (!connection) return;
  // Sets the backend the proxy chose and sends what waited.
  connection->preferredbackend = backend;
  connection->waitingforproxy = false;
  connection->preferredmsgcount = 0;
  ProcessWrites(cid);
}

void Protocol_Engine::Insert(Channel* channel, Natural cid, const char* name, Natural backendcount,
                             bool compress, bool foldpending, Natural usecount, Crypting* crypting) {
  Protocol_Watch watch(*this);
  Protocol_Connection* connection = Protocol_Connection::Create();
  connection->crypting = crypting;
  connection->isclient = true;
  connection->duplex = channel;
  connection->name = name ? name : "";
  connection->compress = compress;
  connection->foldpending = foldpending;
  connection->backendcount = backendcount;
  // A backend beyond the server's count would bind messages to a backend
  // the server lacks: the proxy is asked instead.
  uint8_t preferred = Setup::PreferredBackend();
  connection->preferredbackend = preferred <= backendcount ? preferred : 0;
  connection->usecount = usecount;
  connection->cid = cid;
  connection->magic = ++Protocol_connection_magic;
  // A connection already live under the cid is saved and deleted before the new one takes its
  // place.
  if (Live(cid)) SaveAndDelete(cid);
  connections[cid] = connection;

  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  MarkChanged(cid);
  Natural first = 0, last = 0;
  // With one backend, or when pending is folded, only slot 0 is used; else slots 1 to LastBackend.
  // Each newly marked slot adds one pending server, and each slot's count starts at 1.
  if (backendcount != 1 && !foldpending) {
    first = 1;
    last = connection->LastBackend();
  }
  for (Natural slot = first; slot <= last; slot++) {
    if (!connectionstate.pendingreceived[slot]) {
      connectionstate.pendingreceived[slot] = true;
      ChangeState();
      state.pendingservers++;
    }
    connectionstate.pendingreceivedcount[slot] = 1;
  }
  // The slots changed, so the cached sum is stale.
  Protocol_pendingcountok = false;
  Alarm::Force(-1);

  channel->cid = cid;
  // The channel carries cid and magic so its break report can be matched in ProcessBroken.
  channel->magic = size_t(connection->magic);
  channel->Associate(QCoreApplication::instance());
  ProcessWrites(cid);
}

void Protocol_Engine::DeleteConnection(Natural cid) {
  auto it = connections.find(cid);
  if (it == connections.end()) return;
  Protocol_Connection* connection = it->second;
  // Erased from the map before it is destroyed, so Live never returns a connection being torn
  // down.
  connections.erase(it);
  connection->Destroy();
}

void Protocol_Engine::SaveAndDelete(Natural cid) {
  Protocol_Watch watch(*this);
  Protocol_Connection* connection = Live(cid);
  if (!connection) return;
  FlushMessages(cid, *connection);
  Protocol_pendingcountok = false;
  Alarm::Force(-1);
  DeleteConnection(cid);
}

void Protocol_Engine::Suspend(Natural cid) {
  Protocol_Connection* connection = Live(cid);
  if (!connection || connection->suspended) return;
  // Only flagged here; WakeUp saves and deletes it later.
  connection->suspended = true;
  Alarm::Force(-1);
}

void Protocol_Engine::WakeUp() {
  // Cids are gathered first, as SaveAndDelete erases from the map being walked.
  std::vector<Natural> suspended;
  for (auto& [cid, connection] : connections)
    if (connection->suspended) suspended.push_back(cid);
  for (Natural cid : suspended) SaveAndDelete(cid);
}

void Protocol_Engine::CountDrop(Natural cid, Protocol_::MessageType type) {
  ChangeState();
  state.messagecount++;
  if (type == Protocol_::READ) {
    Decrement(state.pendingreads);
    if (cid != Tiers_Filer()) Decrement(state.pendingreads_without_filer);
  } else if (type == Protocol_::WRITE) {
    Decrement(state.pendingwrites);
  }
}

void Protocol_Engine::SoftReset(Natural cid) {
  Depend::Empty();
  Protocol_Watch watch(*this);
  if (Protocol_Connection* connection = Live(cid)) {
    // Each node with an endpoint is counted off as a dropped message of its type.
    for (Protocol_TempMessage* node = connection->messages; node; node = node->next)
      if (node->object) CountDrop(cid, node->type);
    DeleteConnection(cid);
  }
  DropStored(cid);
  Protocol_IdMarks::Clear(cid);
  MarkChanged(cid);
  // The cid starts over with a fresh state and no id marks.
  connectionstatescache[cid] = Protocol_ConnectionState();
  // Ids start again at 1: none of them is in the data file yet.
  writtencreated[cid] = 0;
  Alarm::Force(-1);
}

void Protocol_Engine::DropStored(Natural cid) {
  // A cid with no stored state has nothing to drop.
  if (!Known(cid)) return;
  Protocol_ConnectionState& connectionstate = Connection(cid, false);
  DropChain(connectionstate, cid);
  // Every marked slot of the 256 is cleared and removes one pending server.
  for (int slot = 0; slot < 256; slot++) {
    if (!connectionstate.pendingreceived[slot]) continue;
    ChangeState();
    Decrement(state.pendingservers);
    connectionstate.pendingreceived[slot] = false;
    connectionstate.pendingreceivedcount[slot] = 0;
    Protocol_pendingcountok = false;
  }
}

void Protocol_Engine::ResetAtStart(Natural cid) {
  // Only for a cid with no live connection.
  if (Live(cid)) AssertFail(ERROR_INTERNAL, "connect/protengine", 402);
  DropStored(cid);
  // The ids go on above every one the reset run may have used.
  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  Protocol_ConnectionState fresh;
  fresh.lastcreated = connectionstate.lastcreated;
  fresh.invalidstart = connectionstate.invalidstart;
  fresh.invalidend = connectionstate.invalidend;
  MarkChanged(cid);
  connectionstate = fresh;
  Alarm::Force(-1);
}

void Protocol_Engine::ProcessBroken(Natural cid, size_t magic) {
  Protocol_Connection* connection = Live(cid);
  // A report from an older connection under the same cid is ignored.
  if (!connection || connection->magic != magic) return;
  SaveAndDelete(cid);
}

Natural Protocol_Engine::PendingServerCounts() {
  // The sum is kept until a slot change clears Protocol_pendingcountok.
  if (Protocol_pendingcountok) return Protocol_pendingcount;
  Natural sum = 0;
  for (auto& [cid, connection] : connections) {
    // Only client connections count, each marked slot adding its count.
    if (!connection->isclient) continue;
    Protocol_ConnectionState& connectionstate = Connection(cid, true);
    for (int slot = 0; slot < 256; slot++)
      if (connectionstate.pendingreceived[slot]) sum += connectionstate.pendingreceivedcount[slot];
  }
  Protocol_pendingcount = sum;
  Protocol_pendingcountok = true;
  return sum;
}
