// The protocol engine's read path: one received token deciphered, checked
// for order per backend, held until the server's next confirmation or
// delivered to its readable endpoint; confirmations retire queued messages
// and carry the servers' pending-work reports. Any malformed or
// out-of-order token suspends the connection; nothing from the wire reaches
// a fatal report.
#include <cstring>
#include <string>

#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "error/errors.h"
#include "events/depend.h"
#include "persist/readtok.h"
#include "persist/writetok.h"
#include "runtime/methhook.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/crypting.h"

namespace {

// The first word's top two bits give the token's kind. Below 0x40000000 it is an ordinary message
// id, from 0x40000000 an invalidation, and from 0x80000000 a confirmation. From 0xC0000000 it is a
// confirmation followed by a pending count. For example, 0x40000007 is an invalidation of id 7.
constexpr Natural INVALIDATION = 0x40000000;
constexpr Natural CONFIRMATION = 0x80000000;
constexpr Natural CONFIRMATIONPENDING = 0xC0000000;

// Releases a read token, whatever its reads left.
void Drop(ReadToken*& msg) {
  if (!msg) return;
  msg->SetOk();
  delete msg;
  msg = nullptr;
}

bool IsChangesAnswer(Communicable_Readable* endpoint) { return endpoint->GetName() == "CHANGES-ANSWER"; }

}  // namespace

// Shows at most 200 bytes. Control bytes and DEL become \xHH (byte 0x0A gives "\x0A"), while every
// other byte, including those above 0x7F, passes as it is.
std::string Protocol_WireText(const char* bytes, size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  size_t shown = length < 200 ? length : 200;
  for (size_t i = 0; i < shown; i++) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

void Protocol_Engine::SuspendRead(Natural cid) {
  // A reader may have replaced the connection: it is looked up again.
  Protocol_Connection* connection = Live(cid);
  if (!connection) return;
  UnprotectedWriteWarning("CommunicationError: Suspending ip=%s",
                          Protocol_WireText(connection->name.data(), connection->name.size()).c_str());
  Suspend(cid);
}

// A token for an unknown connection, one whose magic differs from the connection's, or one for a
// suspended connection is dropped unread. Otherwise it is deciphered in place before either reader
// sees it.
void Protocol_Engine::ProcessRead(Natural cid, size_t magic, char* data, size_t size) {
  // A commit may empty the message pool: no queue pointer is kept across it.
  if (MethodRunTime_hooks.considerflush) MethodRunTime_hooks.considerflush();
  Protocol_Connection* connection = Live(cid);
  if (!connection || connection->magic != magic || connection->suspended) return;
  if (connection->crypting) connection->crypting->Decrypt(size, data);
  if (Protocol_::tokenreader) {
    Protocol_::tokenreader(cid, data, size);
    return;
  }
  Depend::Empty();
  Protocol_Watch watch(*this);
  Alarm::Force(-1);
  Connection(cid, true);
  ReadToken* msg = new ReadToken(data, int(size));

  // With any backend count other than one, the token starts with a backend byte. Byte 0 is a proxy
  // answer that must hold exactly one more byte, naming a backend from 1 to LastBackend; bytes 00
  // 02 with LastBackend 3 route to backend 2. A backend byte above LastBackend fails the token.
  uint8_t backend = 0;
  if (connection->backendcount != 1) {
    msg->ReadMem(&backend, 1);
    if (msg->IsOk() && backend == 0) {
      uint8_t preferred = 0;
      msg->ReadMem(&preferred, 1);
      if (!msg->IsOk() || !msg->Exhausted() || preferred == 0 || preferred > connection->LastBackend()) {
        UnprotectedWriteWarning("! msg.IsOk() || ! msg.Exhausted() (0)");
        SuspendRead(cid);
      } else {
        ProxyAnswer(cid, preferred);
      }
      Drop(msg);
      return;
    }
    if (msg->IsOk() && backend > connection->LastBackend()) msg->SetNotOk();
  }
  Natural word = 0;
  msg->Read(word);
  if (!msg->IsOk()) {
    UnprotectedWriteWarning("! msg.IsOk()");
    SuspendRead(cid);
  } else if (word >= CONFIRMATION) {
    ReadConfirmation(cid, *connection, *msg, word, backend);
  } else {
    Natural id = word >= INVALIDATION ? word - INVALIDATION : word;
    LoadMessages(cid, *connection);
    // lr is the last id received from this backend. An id that skips ahead suspends; a repeat or
    // exactly lr+1 passes. With lr 4, ids 3 and 5 pass and 6 suspends.
    Natural lr = Connection(cid, true).lastreceived[backend];
    if (lr < id && id != lr + 1) {
      UnprotectedWriteWarning("mid=%u lr=%u cid=%u backend=%u", id, lr, cid, unsigned(backend));
      SuspendRead(cid);
    } else if (word >= INVALIDATION) {
      ReadInvalidation(cid, *connection, *msg, id, backend);
    } else {
      ReadOrdinary(cid, *connection, msg, id, backend);
    }
  }
  // msg is null here when ReadOrdinary kept it as the held message, so the held token survives.
  Drop(msg);
}

// A repeat (id ≤ lr) is processed at once, read-only. The next id for the CHANGES-ANSWER endpoint
// is recorded and processed at once. Any other message is held until this backend's next
// confirmation processes it. At most one message is held per backend; a second suspends.
void Protocol_Engine::ReadOrdinary(Natural cid, Protocol_Connection& connection, ReadToken*& msg, Natural id,
                                   uint8_t backend) {
  AutoUnlocker<String> frame;
  Compressable_Context& context = connection.Compressor(backend);
  Protocol_ReadCompress reference =
      connection.compress ? ReadUncompress(context, *msg) : Protocol_ReadCompress(*msg);
  Communicable_Readable* endpoint = reference.object;
  if (!endpoint || !msg->IsOk()) {
    UnprotectedWriteWarning("oid2 == NATURALNULL");
    SuspendRead(cid);
    return;
  }
  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  Natural lr = connectionstate.lastreceived[backend];
  Protocol_DelayedMessage& held = connection.delayed[backend];
  // While a message is held, a repeat read now would take the compression
  // lists' entries out of wire order: the server must not send one.
  if (id <= lr && !held.msg) {
    if (ProcessMessage(cid, connection, id, *msg, backend, endpoint, true)) SuspendRead(cid);
    return;
  }
  if (id == lr + 1 && IsChangesAnswer(endpoint) && !held.msg) {
    MarkChanged(cid);
    connectionstate.lastreceived[backend] = id;
    if (ProcessMessage(cid, connection, id, *msg, backend, endpoint, false)) SuspendRead(cid);
    return;
  }
  if (held.msg) {
    UnprotectedWriteWarning("Duplicate delayed messages!");
    SuspendRead(cid);
    return;
  }
  // Ownership moves to the held slot, and nulling the caller's pointer keeps ProcessRead's Drop
  // from freeing it.
  held.msg = msg;
  held.object = endpoint;
  held.mid = id;
  msg = nullptr;
}

void Protocol_Engine::ReadConfirmation(Natural cid, Protocol_Connection& connection, ReadToken& msg,
                                       Natural word, uint8_t backend) {
  Natural id = 0, count = 0;
  bool pending = false;
  // 0x80000009 gives id 9 with no count; 0xC0000009 gives id 9, flags pending and reads a count
  // after the word.
  if (word - CONFIRMATION <= 0x3FFFFFFF && word < CONFIRMATIONPENDING) {
    id = word - CONFIRMATION;
  } else {
    id = word - CONFIRMATIONPENDING;
    pending = true;
    msg.Read(count);
  }
  // The token must end right after the word and its optional count.
  if (!msg.IsOk() || !msg.Exhausted()) {
    UnprotectedWriteWarning("! msg.IsOk() || ! msg.Exhausted()");
    SuspendRead(cid);
    return;
  }
  Protocol_ConnectionState* connectionstate = &Connection(cid, true);
  // The first confirmation above the start-up's invalid range ends it.
  bool readonly = false;
  // Suppose the invalid range is 10 to 12. A confirmation of 11 with a message held processes that
  // message read-only, a confirmation of 13 clears invalidstart and ends the range, and ids below
  // 10 leave it untouched.
  if (connectionstate->invalidstart != 0 && id >= connectionstate->invalidstart) {
    if (id <= connectionstate->invalidend) {
      if (connection.delayed[backend].msg) {
        UnprotectedWriteWarning("Skipping an invalid message %u for cid=%u", id, cid);
        readonly = true;
      }
    } else {
      UnprotectedWriteWarning("All invalid for cid=%u processed", cid);
      connectionstate->invalidstart = 0;
      MarkChanged(cid);
    }
  }
  bool failed = false;
  Protocol_DelayedMessage& held = connection.delayed[backend];
  // The held message's id becomes the backend's last received before the endpoint reads it.
  if (held.msg) {
    AutoUnlocker<String> frame;
    MarkChanged(cid);
    connectionstate->lastreceived[backend] = held.mid;
    failed = ProcessMessage(cid, connection, held.mid, *held.msg, backend, held.object, readonly);
    Drop(held.msg);
    held.object = nullptr;
    held.mid = 0;
    // The reader may have reached far; the engine's tables may have moved.
    if (Live(cid) != &connection) return;
    connectionstate = &Connection(cid, true);
  }

  LoadMessages(cid, connection);
  auto mine = [&](const Protocol_TempMessage* node) {
    return connection.backendcount == 1 || node->backend == backend;
  };
  // Finds the first queued message with an endpoint that belongs to this backend; with a single
  // backend every node belongs.
  Protocol_TempMessage* first = connection.messages;
  while (first && !(mine(first) && first->object)) first = first->next;
  // Only a message with a set id is considered. Say the first is 7: a confirmation of 7 retires
  // it, one of 9 suspends the connection without removing anything, and one of 5, or a first id of
  // 0, does nothing.
  if (first && first->messageid != 0 && first->messageid <= id) {
    if (first->messageid != id) {
      // Retire nothing: the message stays queued for the next connection.
      UnprotectedWriteWarning("mid != pop.second.messageid");
      failed = true;
    } else {
      Protocol_TempMessage* before = nullptr;
      // Other backends' nodes stay and become the predecessor. Endpoint-less nodes of this backend
      // ahead of the retired message are removed too. The first node with an endpoint is counted,
      // updates the pending state, lowers usedcount once if flagged, and is removed, which ends
      // the walk.
      for (Protocol_TempMessage* node = connection.messages; node;) {
        Protocol_TempMessage* next = node->next;
        if (!mine(node)) {
          before = node;
        } else if (!node->object) {
          RemoveNode(connection, before, node);
        } else {
          CountDrop(cid, node->type);
          FollowPending(cid, *connectionstate, backend, pending, count, connection);
          if (node->usedcountchange && connection.usedcount > 0) connection.usedcount--;
          RemoveNode(connection, before, node);
          break;
        }
        node = next;
      }
    }
  }
  if (failed) SuspendRead(cid);
}

void Protocol_Engine::FollowPending(Natural cid, Protocol_ConnectionState& connectionstate, uint8_t backend,
                                    bool pending, Natural count, const Protocol_Connection& connection) {
  MarkChanged(cid);
  // With foldpending, all backends share slot 0. A change of the pending flag moves pendingservers
  // up or down and stores the count. The same flag with a new count only stores the count. Any
  // stored change clears Protocol_pendingcountok.
  uint8_t slot = connection.foldpending ? 0 : backend;
  if (pending != connectionstate.pendingreceived[slot]) {
    ChangeState();
    if (pending)
      state.pendingservers++;
    else
      Decrement(state.pendingservers);
    connectionstate.pendingreceived[slot] = pending;
    connectionstate.pendingreceivedcount[slot] = count;
    Protocol_pendingcountok = false;
  } else if (pending && count != connectionstate.pendingreceivedcount[slot]) {
    connectionstate.pendingreceivedcount[slot] = count;
    Protocol_pendingcountok = false;
  }
}

void Protocol_Engine::RemoveNode(Protocol_Connection& connection, Protocol_TempMessage* before,
                                 Protocol_TempMessage* node) {
  // Unless unsent holds 0xFFFFFFFF, it drops by one when the node is not among the sent ones. That
  // is the case when nothing was sent yet, or when the walk from the head reaches lastsent before
  // the node.
  if (connection.unsent != 0xFFFFFFFF && connection.lastsent) {
    // An unsent node removed leaves one fewer to send. The walk ends at
    // the node or at the last sent, whichever comes first: retiring the
    // head of a long queue stays cheap.
    bool sent = false;
    for (Protocol_TempMessage* walk = connection.messages; walk; walk = walk->next) {
      if (walk == node) {
        sent = true;
        break;
      }
      if (walk == connection.lastsent) break;
    }
    if (!sent && connection.unsent > 0) connection.unsent--;
  } else if (!connection.lastsent && connection.unsent > 0 && connection.unsent != 0xFFFFFFFF) {
    connection.unsent--;
  }
  // The node is unlinked. lastsent and lastmessage fall back to its predecessor, null for the
  // head. The body returns to the connection's pool and the node's block to FastMemory<200>.
  if (before)
    before->next = node->next;
  else
    connection.messages = node->next;
  if (connection.lastsent == node) connection.lastsent = before;
  if (connection.lastmessage == node) connection.lastmessage = before;
  if (node->body) connection.pool.Deallocate(node->body, node->length);
  node->~Protocol_TempMessage();
  FastMemory<200>::Deallocate(node, sizeof(Protocol_TempMessage));
}

void Protocol_Engine::ReadInvalidation(Natural cid, Protocol_Connection& connection, ReadToken& msg,
                                       Natural id, uint8_t backend) {
  // An invalidation carries nothing after its word. One at or below the last received id is
  // ignored. Otherwise the backend's pending report is cleared and its last received id advances.
  if (!msg.Exhausted()) {
    UnprotectedWriteWarning("! msg.Exhausted() podruhe");
    SuspendRead(cid);
    return;
  }
  Protocol_ConnectionState& connectionstate = Connection(cid, true);
  if (id <= connectionstate.lastreceived[backend]) return;
  // The server has nothing pending for this backend any more.
  FollowPending(cid, connectionstate, backend, false, 0, connection);
  connectionstate.lastreceived[backend] = id;
}

// Returns true when the token failed or had bytes left, and the caller then suspends. An endpoint
// that produced an answer from such a token is an internal failure.
bool Protocol_Engine::ProcessMessage(Natural cid, Protocol_Connection& connection, Natural id,
                                     ReadToken& token, uint8_t backend, Communicable_Readable* endpoint,
                                     bool readonly) {
  (void)id;
  Compressable_Context& context = connection.Compressor(backend);
  Recno_Ref instance, instance2;
  Natural version = 0xFFFFFFFF;
  // The names are copied before the endpoint reads, for the warning below.
  std::string name = connection.name;
  std::string endpointname(endpoint->GetName().data(), endpoint->GetName().size());
  auto [handled, answer] =
      endpoint->Read(context, connection.compress, token, readonly, instance, version, instance2);
  if (!token.IsOk() || !token.Exhausted()) {
    if (!token.IsOk())
      UnprotectedWriteWarning("! msg.IsOk() poctvrte %s %s",
                              Protocol_WireText(name.data(), name.size()).c_str(),
                              Protocol_WireText(endpointname.data(), endpointname.size()).c_str());
    else
      UnprotectedWriteWarning("! msg.Exhausted() potreti");
    if (answer) AssertFail(ERROR_INTERNAL, "connect/protread", 298);
    return true;
  }
  // When the endpoint neither handled the message nor answered, and the read is not read-only,
  // Retry may produce an answer.
  if (!handled && !readonly && !answer)
    answer = endpoint->Retry(name.c_str(), instance, version, instance2, true, false);
  // An answer goes out as AUX on backend 0 through the endpoint's twin; without a twin it is
  // deleted.
  if (answer) {
    Communicable_Writable* twin = endpoint->Twin();
    if (twin)
      Write(twin, answer, Protocol_::AUX, cid, 0);
    else
      delete answer;
  }
  return false;
}
