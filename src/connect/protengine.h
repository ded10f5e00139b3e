// The protocol engine: its connections with their in-memory queues, the
// pending-work counters, the per-connection states and the stored queues of
// tiers that are not live, and the endpoint-reference compression kind.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "connect/compress.h"
#include "connect/protocol.h"
#include "persist/store_tables.h"
#include "util/alarm.h"
#include "util/distinct.h"
#include "util/fastmem.h"

class Channel;
class Crypting;
class Communicable_Readable;
class Communicable_Writable;
class ReadToken;
class WriteToken;

// The common head of a queued message.
struct Protocol_MessageBase {
  Natural messageid = 0;
  Communicable_Writable* object = nullptr;  // null: a confirmation this client owes
  Protocol_::MessageType type = Protocol_::AUX;
  uint8_t backend = 0;  // 0: not bound yet
  bool usedcountchange = false;
};

// A queued message in memory: a node of the message pool; the body lives in
// the connection's pool.
struct Protocol_TempMessage : Protocol_MessageBase {
  FastMemory_Pool* pool = nullptr;
  char* body = nullptr;
  Natural length = 0;
  Protocol_TempMessage* next = nullptr;
};

// A queued message as it is stored in "M": endpoint id (0 for a control
// entry), message id, type code (1 aux, 2 read, 3 write), backend, the
// used-count mark, a no-body flag, the body in a token's stored form when
// there is one, and the address of the next record of the chain.
struct Protocol_Message {
  typedef Store_Placeholder Structure;
  Protocol_MessageBase base;  // the object is only set when writing
  Natural endpointid = 0;     // as read; the loader turns it into the endpoint
  bool hasbody = false;
  std::string body;
  Natural next = 0;  // address of the following message of the chain; 0: last

  Protocol_Message() = default;
  Protocol_Message(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return 19 + (hasbody ? 8 + uint32_t(body.size()) : 0); }
};

// A received message held until the server's next confirmation.
struct Protocol_DelayedMessage {
  ReadToken* msg = nullptr;
  Communicable_Readable* object = nullptr;
  Natural mid = 0;
};

// The counters over all connections; stored in "P" as 28 bytes.
struct Protocol_State {
  typedef Store_Placeholder Structure;
  Natural pendingreads = 0;
  Natural pendingreads_without_filer = 0;
  Natural pendingwrites = 0;
  Natural pendingservers = 0;
  bool pendingevents = false;
  Natural messagecount = 0;
  int64_t silentimportpos = 0;

  Protocol_State() = default;
  Protocol_State(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return 28; }
  uint32_t Hash() const { return 0; }
  void Flush() {}
};

// What the engine knows of one connection id, live or not; stored in "A" as
// 3,349 bytes.
struct Protocol_ConnectionState {
  typedef Store_Placeholder Structure;
  Natural lastreceived[256] = {};
  Natural lastconfirmed[256] = {};
  Natural firstmessage = 0;
  Natural lastmessage = 0;
  Natural lastcreated = 0;
  bool pendingreceived[256] = {};
  Natural pendingreceivedcount[256] = {};
  bool pendingsent = false;
  Natural invalidstart = 0;
  Natural invalidend = 0;

  Protocol_ConnectionState() = default;
  Protocol_ConnectionState(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return 3349; }
  uint32_t Hash() const { return 0; }
  void Flush() {}
};

// One live tier. Large: drawn from the long-lived pool.
class Protocol_Connection : public Distinct {
 public:
  Protocol_Connection() = default;
  ~Protocol_Connection() override;
  Protocol_Connection(const Protocol_Connection&) = delete;
  Protocol_Connection& operator=(const Protocol_Connection&) = delete;

  static Protocol_Connection* Create();
  void Destroy();

  bool isclient = true;
  Channel* duplex = nullptr;
  std::string name;
  bool compress = false;
  bool foldpending = false;
  Natural backendcount = 1;
  FastMemory_Pool pool;
  Compressable_Context* compressor[256] = {};
  bool inmemory = false;  // the queue is loaded (it may be empty)
  Protocol_TempMessage* messages = nullptr;
  Protocol_TempMessage* lastmessage = nullptr;
  Protocol_TempMessage* lastsent = nullptr;
  Natural unsent = 0xFFFFFFFF;
  bool waitingforproxy = false;
  uint8_t preferredbackend = 0;
  Natural preferredmsgcount = 0;
  Natural usecount = 0;
  Natural usedcount = 1;
  Natural cid = 0;
  Protocol_DelayedMessage delayed[256];
  uint64_t magic = 0;
  bool suspended = false;

  // The cipher of a channel that is not secure itself; none otherwise.
  Crypting* crypting = nullptr;

  // The highest backend number: backend numbers are one byte, so a larger
  // count takes turns on 1 to 255.
  Natural LastBackend() const { return backendcount < 255 ? backendcount : 255; }

  // Frees the queue in memory; it is loaded again when next needed.
  void FreeNodes();

  // The backend's compression context, made on first use.
  Compressable_Context& Compressor(uint8_t backend);
};

// The endpoint reference as written: the writable endpoint's name.
struct Protocol_WriteCompress {
  Communicable_Writable* object = nullptr;
  void Write(Writable& out) const;
  bool operator==(const Protocol_WriteCompress& other) const { return object == other.object; }
};

// The endpoint reference as read: the readable endpoint of that name, or
// none after a warning.
struct Protocol_ReadCompress {
  Communicable_Readable* object = nullptr;
  Protocol_ReadCompress() = default;
  explicit Protocol_ReadCompress(Readable& in);
};

class Protocol_Engine : public Alarm_Event,
                        public Compressable_Simple<Protocol_ReadCompress, Protocol_WriteCompress> {
 public:
  Protocol_Engine();
  ~Protocol_Engine() override;

  // The clock's 5-second call: deletes suspended connections.
  void WakeUp() override;

  // The start-up skip of message ids.
  void Setup();

  // Queueing and sending.
  void Write(Communicable_Writable* endpoint, WriteToken* token, Protocol_::MessageType type, Natural cid,
             uint8_t backend);
  void ProcessWrites(Natural cid);
  void ProxyAnswer(Natural cid, uint8_t backend);

  // Connections.
  void Insert(Channel* channel, Natural cid, const char* name, Natural backendcount, bool compress,
              bool foldpending, Natural usecount, Crypting* crypting = nullptr);
  Protocol_Connection* Live(Natural cid);
  // Saves the queue and deletes the connection.
  void SaveAndDelete(Natural cid);
  // Marks a connection suspended: it ignores what it receives until deleted.
  void Suspend(Natural cid);
  void SoftReset(Natural cid);
  // At start, for a connection whose soft reset the data file does not
  // hold: drops its stored queue and state as the reset did, keeping the
  // message ids above those already handed out.
  void ResetAtStart(Natural cid);
  // The read path: one received token of the connection.
  void ProcessRead(Natural cid, size_t magic, char* data, size_t size);
  // Delivers one ordinary message to its endpoint; true on an error.
  bool ProcessMessage(Natural cid, Protocol_Connection& connection, Natural id, ReadToken& token,
                      uint8_t backend, Communicable_Readable* endpoint, bool readonly);
  void ProcessBroken(Natural cid, size_t magic);

  // The stored side: connection states and queues.
  Protocol_ConnectionState& Connection(Natural cid, bool maybenew);
  // Whether "A" or the cache knows the connection id.
  bool Known(Natural cid);
  // The lastreceived of every backend as the last completed write of the
  // data file holds them: confirmations go no further.
  void DurableReceived(Natural cid, Natural (&received)[256]);
  // The data file was written (or read at start-up): its states are durable.
  void TakeWritten();
  // A change for the server goes out only once the data file holds it with
  // the local state that made it: after a kill the restart has it under
  // the same id, or the journal's replay makes it again and the server
  // never saw the first.
  bool Held(Natural cid, const Protocol_TempMessage& node) const;
  // After a write of the data file: sends what waited for it.
  void ReleaseHeld();
  void MarkChanged(Natural cid) {
    dirtyconnectionstates.insert(cid);
    activity = true;
  }
  void LoadMessages(Natural cid, Protocol_Connection& connection);
  void FlushMessages(Natural cid, Protocol_Connection& connection);
  void PushMessageGlobal(Protocol_ConnectionState& state, const Protocol_Message& message);
  void FlushConnectionStatesCache();
  void FlushAllMessages();
  // The stored queue of a connection id, in order (for inspection).
  std::vector<Protocol_Message> StoredChain(Natural cid);
  // Reads and frees a stored chain, counting its messages as dropped.
  void DropChain(Protocol_ConnectionState& state, Natural cid);

  // Counters.
  const Protocol_State& State() const { return state; }
  Natural Count() const { return Natural(connections.size()); }
  Natural PendingServerCounts();

  std::map<Natural, Protocol_Connection*> connections;
  bool activity = false;    // changes since the data file was last written
  bool holdwrites = false;  // changes wait for the data file (the shell writes it)
  bool held = false;        // one waits now

  // The stores, made in this order: the later two take table ids.
  Store_SimplePrimary<Protocol_Message> messagestore{"M", true};
  Store_Variable<Protocol_State> statestore{"P"};
  Store_Primary<Record_Natural, Protocol_ConnectionState> connectionstates{"A", true, true};

 private:
  Protocol_State state;
  bool statedirty = false;
  std::map<Natural, Protocol_ConnectionState> connectionstatescache;
  std::set<Natural> dirtyconnectionstates;
  std::map<Natural, std::array<Natural, 256>> written;  // lastreceived of the last write
  std::map<Natural, Natural> writtencreated;            // lastcreated of the last write

  void Append(Protocol_Connection& connection, const Protocol_MessageBase& base, const char* body,
              Natural length);
  void Bind(Protocol_Connection& connection, Protocol_TempMessage& node);
  void Send(Protocol_Connection& connection, Protocol_TempMessage& node, WriteToken& token);
  void DeleteConnection(Natural cid);
  // Drops the stored queue and the pending-work reports of a connection id.
  void DropStored(Natural cid);
  void CountDrop(Natural cid, Protocol_::MessageType type);
  void ChangeState();
  Natural Decrement(Natural& counter);
  // The read path's parts.
  void SuspendRead(Natural cid);
  void ReadOrdinary(Natural cid, Protocol_Connection& connection, ReadToken*& msg, Natural id,
                    uint8_t backend);
  void ReadConfirmation(Natural cid, Protocol_Connection& connection, ReadToken& msg, Natural word,
                        uint8_t backend);
  void ReadInvalidation(Natural cid, Protocol_Connection& connection, ReadToken& msg, Natural id,
                        uint8_t backend);
  void FollowPending(Natural cid, Protocol_ConnectionState& connectionstate, uint8_t backend, bool pending,
                     Natural count, const Protocol_Connection& connection);
  void RemoveNode(Protocol_Connection& connection, Protocol_TempMessage* before, Protocol_TempMessage* node);
};

// A name from the wire as a warning shows it: at most 200 bytes, control
// bytes as \xNN.
std::string Protocol_WireText(const char* bytes, size_t length);

// The cipher's fixed value as the deployment sets it: the environment
// variable, else the private file in the application-data folder, else the
// default. Warns (never showing a value) about a setting it cannot use.
uint64_t Protocol_ReadFixedKey();
// Where that file is looked for; empty when there is no such folder.
std::string Protocol_FixedKeyFile();

// Set while the sum of the servers' pending-work amounts is known.
extern bool Protocol_pendingcountok;

// The counters the program shows through wake-up class -1: any change of
// one of them during an operation forces the class once.
class Protocol_Watch {
 public:
  explicit Protocol_Watch(const Protocol_Engine& engine) : engine(engine) { Take(before); }
  ~Protocol_Watch() {
    Natural after[4];
    Take(after);
    for (int i = 0; i < 4; i++)
      if (after[i] != before[i]) {
        Alarm::Force(-1);
        return;
      }
  }

 private:
  const Protocol_Engine& engine;
  Natural before[4];

  void Take(Natural* values) const {
    const Protocol_State& s = engine.State();
    values[0] = engine.Count();
    values[1] = s.pendingreads_without_filer;
    values[2] = s.pendingwrites;
    values[3] = s.pendingservers;
  }
};
