// The protocol engine's stored side: connection states with their working
// copies, the stored queue of each connection id as a chain of records,
// loading and saving queues, and the owed confirmations a save writes.
// The records are kept in the engine's own memory behind these calls.
#include <cstring>
#include <set>
#include <vector>

#include "connect/protengine.h"
#include "error/errors.h"
#include "util/fastmem.h"

namespace {

// Growth of the message pool in one load that is reported.
constexpr uint32_t LOADREPORT = 10000000;

}  // namespace

Protocol_ConnectionState& Protocol_Engine::Connection(Natural cid, bool maybenew) {
  auto cached = connectionstatescache.find(cid);
  if (cached != connectionstatescache.end()) return cached->second;
  auto stored = connectionstates.find(cid);
  if (stored != connectionstates.end())
    return connectionstatescache.emplace(cid, stored->second).first->second;
  if (!maybenew) AssertFail(ERROR_INTERNAL, "connect/protstore", 19);
  return connectionstatescache.emplace(cid, Protocol_ConnectionState()).first->second;
}

void Protocol_Engine::PushMessageGlobal(Protocol_ConnectionState& connectionstate,
                                        const Protocol_Message& message) {
  Natural address = nextaddress++;
  Protocol_Message& record = messagestore[address];
  record = message;
  record.next = 0;
  if (connectionstate.lastmessage == 0) {
    connectionstate.firstmessage = address;
  } else {
    auto previous = messagestore.find(connectionstate.lastmessage);
    if (previous == messagestore.end()) AssertFail(ERROR_INTERNAL, "connect/protstore", 32);
    previous->second.next = address;
  }
  connectionstate.lastmessage = address;
}

void Protocol_Engine::LoadMessages(Natural cid, Protocol_Connection& connection) {
  if (connection.inmemory) return;
  connection.inmemory = true;
  connection.messages = connection.lastsent = connection.lastmessage = nullptr;
  connection.usedcount = 1;
  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  Natural nodes = 0;
  uint32_t before = FastMemory<200>::Used();
  if (connectionstate.firstmessage != 0) {
    MarkChanged(cid);
    Natural address = connectionstate.firstmessage;
    connectionstate.firstmessage = connectionstate.lastmessage = 0;
    while (address != 0) {
      auto it = messagestore.find(address);
      if (it == messagestore.end()) AssertFail(ERROR_INTERNAL, "connect/protstore", 51);
      Protocol_Message& record = it->second;
      Append(connection, record.base, record.hasbody ? record.body.data() : nullptr,
             Natural(record.body.size()));
      if (record.base.usedcountchange) connection.usedcount++;
      nodes++;
      address = record.next;
      messagestore.erase(it);
    }
  }
  uint32_t grown = FastMemory<200>::Used() - before;
  if (grown > LOADREPORT)
    DoWriteError(true, "LoadMessages consumed %u bytes of MSGMEMORY after loading %u messages", grown, nodes);
  if (connection.unsent < nodes) {
    Protocol_TempMessage* node = connection.messages;
    for (Natural i = 1; i < nodes - connection.unsent; i++) node = node->next;
    connection.lastsent = node;
  } else {
    connection.unsent = nodes;
  }
}

void Protocol_Engine::FreeNodes(Protocol_Connection& connection) {
  for (Protocol_TempMessage* node = connection.messages; node;) {
    Protocol_TempMessage* next = node->next;
    if (node->body) connection.pool.Deallocate(node->body, node->length);
    node->~Protocol_TempMessage();
    FastMemory<200>::Deallocate(node, sizeof(Protocol_TempMessage));
    node = next;
  }
  connection.messages = connection.lastsent = connection.lastmessage = nullptr;
  connection.inmemory = false;
}

void Protocol_Engine::FlushMessages(Natural cid, Protocol_Connection& connection) {
  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  // The confirmations this client owes go out first.
  Natural confirmations = 0;
  for (int backend = 0; backend < 256; backend++) {
    if (connectionstate.lastconfirmed[backend] == connectionstate.lastreceived[backend]) continue;
    LoadMessages(cid, connection);
    while (connectionstate.lastconfirmed[backend] != connectionstate.lastreceived[backend]) {
      MarkChanged(cid);
      connectionstate.pendingsent = false;
      Natural id = ++connectionstate.lastconfirmed[backend];
      Protocol_MessageBase control;
      control.messageid = id;
      control.backend = uint8_t(backend);
      Append(connection, control, nullptr, 0);
      connection.unsent++;
      ProcessWrites(cid);
      confirmations++;
    }
  }
  if (confirmations > 1000) WriteWarning("Written %u delayed confirmations for %u", confirmations, cid);

  if (connection.inmemory && connection.messages) {
    MarkChanged(cid);
    Natural count = 0, position = 0;
    for (Protocol_TempMessage* node = connection.messages; node; node = node->next) {
      Protocol_Message message;
      message.base = *node;
      message.hasbody = node->body != nullptr;
      if (message.hasbody) message.body.assign(node->body, node->length);
      PushMessageGlobal(connectionstate, message);
      count++;
      if (node == connection.lastsent) position = count;
    }
    if (connection.unsent != count - position) {
      WriteWarning("WRONG UNSENT cid=%u, unsent=%u, count=%u, unconfirmed=%u", cid, connection.unsent, count,
                   position);
      connection.unsent = count - position;
    }
    if (count > 1000) WriteWarning("Flushed %u messages for %u", count, cid);
  } else if (connection.inmemory && connection.unsent != 0) {
    // A queue still in the store keeps its count of unsent messages.
    WriteWarning("WRONG UNSENT cid=%u, unsent=%u", cid, connection.unsent);
    connection.unsent = 0;
  }
  FreeNodes(connection);
}

void Protocol_Engine::FlushConnectionStatesCache() {
  for (Natural cid : dirtyconnectionstates) {
    auto cached = connectionstatescache.find(cid);
    if (cached != connectionstatescache.end()) connectionstates[cid] = cached->second;
  }
  connectionstatescache.clear();
  dirtyconnectionstates.clear();
  statedirty = false;
}

void Protocol_Engine::FlushAllMessages() {
  for (auto& [cid, connection] : connections) FlushMessages(cid, *connection);
  FastMemory<200>::Stop();
  FastMemory<200>::Start();
}

std::vector<Protocol_Message> Protocol_Engine::StoredChain(Natural cid) {
  std::vector<Protocol_Message> chain;
  if (!connectionstatescache.count(cid) && !connectionstates.count(cid)) return chain;
  for (Natural address = Connection(cid, false).firstmessage; address != 0;) {
    auto it = messagestore.find(address);
    if (it == messagestore.end()) AssertFail(ERROR_INTERNAL, "connect/protstore", 139);
    chain.push_back(it->second);
    address = it->second.next;
  }
  return chain;
}
