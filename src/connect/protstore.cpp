// The protocol engine's stored side: the record forms of "M", "P" and "A",
// connection states with their working copies, the stored queue of each
// connection id as a chain of records of "M", loading and saving queues,
// and the owed confirmations a save writes.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protmark.h"
#include "error/errors.h"
#include "util/autounlo.h"
#include "util/fastmem.h"

namespace {

// Growth of the message pool in one load that is reported.
constexpr uint32_t LOADREPORT = 10000000;
// The flag of pendingevents in the fourth word of "P".
constexpr Natural EVENTSBIT = 0x80000000;

// Stored type codes: AUX is 1, WRITE 3 and every other type 2. TypeOf reads them back and takes
// any code but 1 or 3 as READ, so a READ survives a save and a load unchanged.
Natural TypeCode(Protocol_::MessageType type) {
  switch (type) {
    case Protocol_::AUX:
      return 1;
    case Protocol_::WRITE:
      return 3;
    default:
      return 2;
  }
}

Protocol_::MessageType TypeOf(Natural code) {
  if (code == 1) return Protocol_::AUX;
  if (code == 3) return Protocol_::WRITE;
  return Protocol_::READ;
}

}  // namespace

// Record forms.

Protocol_Message::Protocol_Message(Readable& in, const Structure*) {
  // Fields come in the order Write puts them, and the endpoint id stays raw until LoadMessages
  // turns it into an object. A zero capacity leaves the body empty without reading a length. A
  // length above the capacity, or above the bytes left when Remaining is not negative, marks the
  // stream not ok and returns before next is read: capacity 8 with length 10 fails.
  Natural code = 0;
  in.Read(endpointid);
  in.Read(base.messageid);
  in.Read(code);
  base.type = TypeOf(code);
  in.ReadMem(&base.backend, 1);
  in.Read(base.usedcountchange);
  bool nobody = true;
  in.Read(nobody);
  hasbody = !nobody;
  if (hasbody) {
    Natural capacity = 0, length = 0;
    in.Read(capacity);
    if (capacity != 0) {
      in.Read(length);
      int64_t remaining = in.Remaining();
      if (length > capacity || (remaining >= 0 && int64_t(length) > remaining)) {
        in.SetNotOk();
        return;
      }
      body.resize(length);
      if (length) in.ReadMem(body.data(), int(length));
    }
  }
  in.Read(next);
}

void Protocol_Message::Write(Writable& out) const {
  // A message with a live object stores that object's current id. One without an object stores the
  // id it was loaded with.
  out.Write(unsigned(base.object ? base.object->GetId() : endpointid));
  out.Write(unsigned(base.messageid));
  out.Write(unsigned(TypeCode(base.type)));
  out.WriteMem(&base.backend, 1);
  out.Write(base.usedcountchange);
  out.Write(!hasbody);
  if (hasbody) {
    // A stored token: its capacity, then its length and bytes.
    out.Write(unsigned(body.size()));
    out.Write(unsigned(body.size()));
    if (!body.empty()) out.WriteMem(body.data(), int(body.size()));
  }
  out.Write(unsigned(next));
}

Protocol_State::Protocol_State(Readable& in, const Structure*) {
  Natural withoutfiler = 0;
  in.Read(pendingreads);
  in.Read(pendingwrites);
  in.Read(pendingservers);
  in.Read(withoutfiler);
  // The fourth word packs two fields: the low 31 bits hold pendingreads_without_filer and the top
  // bit pendingevents, so 0x80000005 reads as 5 and true. Write masks the count the same way.
  pendingreads_without_filer = withoutfiler & ~EVENTSBIT;
  pendingevents = (withoutfiler & EVENTSBIT) != 0;
  in.Read(messagecount);
  in.ReadLL(silentimportpos);
}

void Protocol_State::Write(Writable& out) const {
  out.Write(unsigned(pendingreads));
  out.Write(unsigned(pendingwrites));
  out.Write(unsigned(pendingservers));
  out.Write(unsigned((pendingreads_without_filer & ~EVENTSBIT) | (pendingevents ? EVENTSBIT : 0)));
  out.Write(unsigned(messagecount));
  out.WriteLL(silentimportpos);
}

Protocol_ConnectionState::Protocol_ConnectionState(Readable& in, const Structure*) {
  in.Read(firstmessage);
  in.Read(lastmessage);
  // The 256 per-backend entries are read four at a time, in the interleaved order Write uses;
  // changing the order on one side alone misreads every stored state.
  for (int i = 0; i < 256; i++) {
    in.Read(lastreceived[i]);
    in.Read(lastconfirmed[i]);
    in.Read(pendingreceived[i]);
    in.Read(pendingreceivedcount[i]);
  }
  in.Read(lastcreated);
  in.Read(pendingsent);
  in.Read(invalidstart);
  in.Read(invalidend);
}

void Protocol_ConnectionState::Write(Writable& out) const {
  out.Write(unsigned(firstmessage));
  out.Write(unsigned(lastmessage));
  for (int i = 0; i < 256; i++) {
    out.Write(unsigned(lastreceived[i]));
    out.Write(unsigned(lastconfirmed[i]));
    out.Write(pendingreceived[i]);
    out.Write(unsigned(pendingreceivedcount[i]));
  }
  out.Write(unsigned(lastcreated));
  out.Write(pendingsent);
  out.Write(unsigned(invalidstart));
  out.Write(unsigned(invalidend));
}

// Connection states.

Protocol_ConnectionState& Protocol_Engine::Connection(Natural cid, bool maybenew) {
  // The cache holds the working copy. The first call for a cid copies the stored state in and
  // releases the store item at once, so later edits reach the store only through
  // FlushConnectionStatesCache. An unknown cid is a fatal internal report unless maybenew is set;
  // then a default state is cached instead.
  auto cached = connectionstatescache.find(cid);
  if (cached != connectionstatescache.end()) return cached->second;
  Store_Item item;
  connectionstates.Lookup(item, Record_Natural(cid));
  if (connectionstates.Exists(item)) {
    Protocol_ConnectionState& copy =
        connectionstatescache.emplace(cid, connectionstates.GetData(item)).first->second;
    connectionstates.Release(item);
    return copy;
  }
  connectionstates.Release(item);
  if (!maybenew) AssertFail(ERROR_INTERNAL, "connect/protstore", 19);
  return connectionstatescache.emplace(cid, Protocol_ConnectionState()).first->second;
}

bool Protocol_Engine::Known(Natural cid) {
  if (connectionstatescache.count(cid)) return true;
  Store_Item item;
  connectionstates.Lookup(item, Record_Natural(cid));
  bool exists = connectionstates.Exists(item);
  connectionstates.Release(item);
  return exists;
}

// Rebuilds the snapshot from the store as it stands: for each stored cid, its lastreceived on
// every backend goes into written and its lastcreated into writtencreated. Copies that are still
// only in the cache are not read.
void Protocol_Engine::TakeWritten() {
  written.clear();
  writtencreated.clear();
  Store_Item item;
  Record_Natural key;
  for (bool found = connectionstates.First(item, key); found; found = connectionstates.Next(item, key)) {
    const Protocol_ConnectionState& stored = connectionstates.GetData(item);
    std::copy(std::begin(stored.lastreceived), std::end(stored.lastreceived), written[key.GetRef()].begin());
    writtencreated[key.GetRef()] = stored.lastcreated;
  }
  connectionstates.Release(item);
}

bool Protocol_Engine::Held(Natural cid, const Protocol_TempMessage& node) const {
  // Only WRITE messages with an endpoint object are held, and only while holdwrites is set. With a
  // snapshotted lastcreated of 40, message 41 is held and message 40 goes. A cid with no snapshot
  // holds all its writes.
  if (!holdwrites || !node.object || node.type != Protocol_::WRITE) return false;
  auto it = writtencreated.find(cid);
  return it == writtencreated.end() || node.messageid > it->second;
}

void Protocol_Engine::ReleaseHeld() {
  // Sending reads the queued bodies back, which makes strings.
  AutoUnlocker<String> frame;
  held = false;
  std::vector<Natural> live;
  for (auto& [cid, connection] : connections) live.push_back(cid);
  for (Natural cid : live) ProcessWrites(cid);
}

void Protocol_Engine::DurableReceived(Natural cid, Natural (&received)[256]) {
  auto it = written.find(cid);
  // A cid absent from the snapshot reads as zero on every backend, so FlushMessages confirms
  // nothing for it.
  if (it == written.end())
    std::fill(std::begin(received), std::end(received), 0);
  else
    std::copy(it->second.begin(), it->second.end(), std::begin(received));
}

// Stored chains.

void Protocol_Engine::PushMessageGlobal(Protocol_ConnectionState& connectionstate,
                                        const Protocol_Message& message) {
  // The new record ends the chain with next 0 and becomes the tail. Address 0 marks an empty
  // chain, so the first push also sets firstmessage. A later push reads the old tail, links it to
  // the new address and puts it back.
  Protocol_Message record = message;
  record.next = 0;
  Natural address = messagestore.Push(0, record);
  if (connectionstate.lastmessage == 0) {
    connectionstate.firstmessage = address;
  } else {
    Protocol_Message previous = messagestore.Get(0, connectionstate.lastmessage);
    previous.next = address;
    messagestore.Put(0, connectionstate.lastmessage, previous);
  }
  connectionstate.lastmessage = address;
}

void Protocol_Engine::LoadMessages(Natural cid, Protocol_Connection& connection) {
  // A queue already in memory is left alone, so a second load keeps its nodes. usedcount restarts
  // at 1 and rises by one for each loaded message with usedcountchange.
  if (connection.inmemory) return;
  connection.inmemory = true;
  connection.messages = connection.lastsent = connection.lastmessage = nullptr;
  connection.usedcount = 1;
  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  Natural nodes = 0, records = 0;
  std::vector<Natural> dropped;  // positions (from 0) of records no endpoint takes
  uint32_t before = FastMemory<200>::Used();
  if (connectionstate.firstmessage != 0) {
    // Each record is popped as it is read and the state's chain is emptied, so the stored queue
    // lives only in memory until FlushMessages pushes it back.
    MarkChanged(cid);
    Natural address = connectionstate.firstmessage;
    connectionstate.firstmessage = connectionstate.lastmessage = 0;
    std::set<uint32_t> seen;
    while (address != 0) {
      messagestore.Visit(seen, address);
      Protocol_Message record = messagestore.Pop(0, address);
      address = record.next;
      if (record.endpointid != 0) {
        if (!Communicable_Writable::ExistsId(record.endpointid)) {
          // The run that stored it had other endpoints: nothing can send it.
          WriteWarning("Dropping stored message %u of endpoint %u for cid=%u", record.base.messageid,
                       record.endpointid, cid);
          CountDrop(cid, record.base.type);
          // A dropped record still counts in records, which numbers every stored record, but not
          // in nodes, which counts only the queued ones.
          dropped.push_back(records++);
          continue;
        }
        record.base.object = &Communicable_Writable::ConvertId(record.endpointid);
      }
      records++;
      Append(connection, record.base, record.hasbody ? record.body.data() : nullptr,
             Natural(record.body.size()));
      if (record.base.usedcountchange) connection.usedcount++;
      nodes++;
    }
  }
  uint32_t grown = FastMemory<200>::Used() - before;
  if (grown > LOADREPORT)
    DoWriteError(true, "LoadMessages consumed %u bytes of MSGMEMORY after loading %u messages", grown, nodes);
  // unsent still counts the stored records after the last sent one. Take 5 records with unsent 2
  // and the records at positions 1 and 4 dropped. sentrecords is 3 and only position 1 lies before
  // it, so sent is 2, nodes is 3, unsent becomes 1 and lastsent is the second node.
  if (connection.unsent < records) {
    // The sent part is the records before the unsent tail, less those dropped.
    Natural sentrecords = records - connection.unsent, sent = sentrecords;
    for (Natural position : dropped)
      if (position < sentrecords) sent--;
    connection.unsent = nodes - sent;
    Protocol_TempMessage* node = nullptr;
    // Steps to the sent-th node; a sent of 0 leaves lastsent null, with nothing sent.
    for (Natural i = 0; i < sent; i++) node = node ? node->next : connection.messages;
    connection.lastsent = node;
  } else {
    connection.unsent = nodes;
  }
}

void Protocol_Engine::FlushMessages(Natural cid, Protocol_Connection& connection) {
  AutoUnlocker<String> frame;
  // Confirmations go first, then the whole queue, sent and unsent, is pushed back as the stored
  // chain and the nodes are freed. The id confirmed per backend goes up to the lower of the
  // snapshot and lastreceived. With written 10, lastreceived 12 and lastconfirmed 7, controls 8, 9
  // and 10 are queued and sent one at a time.
  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  // The confirmations this client owes go out first, but only of messages a
  // completed write of the data file holds: after a crash the server must
  // not have been told of messages the client has forgotten.
  Natural confirmations = 0;
  Natural written[256];
  DurableReceived(cid, written);
  for (int backend = 0; backend < 256; backend++) {
    Natural durable = written[backend];
    if (durable > connectionstate.lastreceived[backend]) durable = connectionstate.lastreceived[backend];
    if (connectionstate.lastconfirmed[backend] >= durable) continue;
    // The queue is loaded before a control is appended, because LoadMessages resets the queue
    // pointers and would lose nodes appended to a queue still in the store.
    LoadMessages(cid, connection);
    while (connectionstate.lastconfirmed[backend] < durable) {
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
      // Sending may have deleted the connection, which saved its queue.
      if (Live(cid) != &connection) return;
    }
  }
  if (confirmations > 1000) WriteWarning("Written %u delayed confirmations for %u", confirmations, cid);

  // A queue made by LoadMessages left the stored chain empty, so pushing each node rebuilds the
  // chain as exactly the queue. position ends as the number of nodes up to lastsent, so 5 nodes
  // with the second one sent give unsent 3. Any other count is warned of and set right.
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
  connection.FreeNodes();
}

void Protocol_Engine::FlushConnectionStatesCache() {
  // Only cids that are both dirty and still cached are written back, either updated in place or
  // inserted. The whole cache is then cleared, so untouched copies are dropped and the next
  // Connection call rereads the store. The engine state is written only when statedirty is set.
  AutoUnlocker<String> frame;
  for (Natural cid : dirtyconnectionstates) {
    auto cached = connectionstatescache.find(cid);
    if (cached == connectionstatescache.end()) continue;
    Store_Item item;
    connectionstates.Lookup(item, Record_Natural(cid));
    if (connectionstates.Exists(item))
      connectionstates.GetDirtyData(item) = cached->second;
    else
      connectionstates.Insert(item, cached->second);
    connectionstates.Release(item);
  }
  connectionstatescache.clear();
  dirtyconnectionstates.clear();
  if (statedirty) statestore.GetDirty() = state;
  statedirty = false;
}

void Protocol_Engine::FlushAllMessages() {
  AutoUnlocker<String> frame;
  // The cids are copied and each is checked again with Live, because flushing one connection can
  // delete connections. The message pool restarts only after every live queue has gone through
  // FlushMessages.
  std::vector<Natural> live;
  for (auto& [cid, connection] : connections) live.push_back(cid);
  for (Natural cid : live)
    if (Protocol_Connection* connection = Live(cid)) FlushMessages(cid, *connection);
  FastMemory<200>::Stop();
  FastMemory<200>::Start();
}

std::vector<Protocol_Message> Protocol_Engine::StoredChain(Natural cid) {
  std::vector<Protocol_Message> chain;
  // Reads without popping, so the store keeps the chain. An unknown cid returns an empty vector
  // before Connection(cid, false) could fail. A queue that LoadMessages moved into memory shows an
  // empty chain here.
  if (!Known(cid)) return chain;
  std::set<uint32_t> seen;
  for (Natural address = Connection(cid, false).firstmessage; address != 0;) {
    messagestore.Visit(seen, address);
    chain.push_back(messagestore.Get(0, address));
    address = chain.back().next;
  }
  return chain;
}

void Protocol_Engine::DropChain(Protocol_ConnectionState& connectionstate, Natural cid) {
  std::set<uint32_t> seen;
  // Pops every record and counts a drop only for records with an endpoint, then empties the given
  // state; that state is not marked changed here.
  for (Natural address = connectionstate.firstmessage; address != 0;) {
    messagestore.Visit(seen, address);
    Protocol_Message record = messagestore.Pop(0, address);
    address = record.next;
    if (record.endpointid != 0) CountDrop(cid, record.base.type);
  }
  connectionstate.firstmessage = connectionstate.lastmessage = 0;
}
