// The protocol engine's static facade: set-up and shut-down, the
// connections the client hands over, the queueing of messages, the channel
// events, the pending-work counters and the reserved "Connectivity" objects
// through which the program gives each tier's address.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

#include "connect/endpoint.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "type/natural.h"
#include "type/strings_.h"

class Channel;
class ColumnRunTime_Base;
class HolderRunTime_Base;
class Protocol_Engine;
class Recno_Ref;
class WriteToken;

// The shell's calls the engine makes, installed at start-up: the main
// loop's call to come back at once (a message was queued), and whether the
// run ends in a reset (the message id marks go with it).
struct Protocol_ShellHooks {
  void (*speedup)() = nullptr;
  bool (*resetting)() = nullptr;
};
inline Protocol_ShellHooks Protocol_shellhooks;

// The message kinds (MessageType: AUX, WRITE, READ) are the endpoints'.
class Protocol_ : public Protocol_MessageTypes {
 public:
  static Re2<Holder> connectivityholder;  // "Connectivity"
  static Re2<Column> addresscolumn;       // "Connectivity_Address"
  static Re2<Column> portcolumn;          // "Connectivity_Port"

  static Protocol_Engine* engine;

  // Module hooks.
  static void Setup();
  // Deletes the engine and its connections without saving their queues.
  static void Shutdown();
  static bool Step(bool clients, bool writeonly);
  static void BeforeFlush() {}
  static void DuplexReset() {}
  static void ProcessWakeUp() {}
  // Writes the changed connection states back.
  static void Flush();
  // Saves every live connection's queue, then empties the message pool.
  static void FlushAllMessages();
  // Whether queues, counters or connection states changed since the data
  // file was last written.
  static bool Activity();
  // The data file was written: activity is cleared and the changes that
  // waited for the write go out.
  static void Written();
  // From now on a change for a server (a WRITE) goes out only once the data
  // file holds it; the shell, which writes the data file, turns this on.
  static void HoldWrites();
  // A change waits for the data file to be written.
  static bool WritesHeld();

  // Connections, by connection id (the tier's origin number).
  static void Insert(Channel* channel, Natural cid, Natural version, const char* name, Natural backendcount,
                     uint64_t seed0, uint64_t seed1, bool encrypt, bool compress, bool foldpending,
                     Natural usecount);
  static bool Alive(Natural cid);
  static void Delete(Natural cid);
  static bool IfSuspendedDisconnect(Natural cid);
  static void SoftReset(Natural cid);
  // At start: drops the stored queue and state of a connection whose soft
  // reset the data file was written before; its ids go on.
  static void ResetAtStart(Natural cid);
  // The address and port the program gives for a tier; false when it gives
  // none. An address beginning "http://" loses the scheme, the rest is also
  // the host.
  static bool TierConnection(const char* tier, StdString& address, Natural& port, StdString* host = nullptr);

  // Channel events.
  static void ProcessRead(Natural cid, size_t magic, char* data, size_t size);
  static void ProcessReads(Natural cid, size_t magic, const QList<QByteArray>& tokens);
  static void ProcessBroken(Natural cid, size_t magic);
  // The proxy named the backend the next messages go to.
  static void ProxyAnswer(Natural cid, uint8_t backend);

  // Queues a message (the engine takes the token) and sends what it can.
  static void Write(Communicable_Writable* endpoint, WriteToken* token, MessageType type, Natural cid,
                    uint8_t backend);

  // Counters.
  static Natural Count();
  static Natural PendingReads();
  static Natural PendingReadsWithoutFiler();
  static Natural PendingWrites();
  static Natural PendingServers();
  static Natural PendingServerCounts();
  static Natural MessageCount();
  static bool Verbose() { return false; }

  // The run-times of the reserved objects, stored at set-up.
  static void ActivateAddressColumn(ColumnRunTime_Base* runtime);
  static void ActivatePortColumn(ColumnRunTime_Base* runtime);
  static void ActivateStringHolder(HolderRunTime_Base* runtime);
  static void ActivateNaturalHolder(HolderRunTime_Base* runtime);
  static void ActivatePortHolder(HolderRunTime_Base* runtime);

  // Where the engine reads the application's network record (the shell's;
  // until it installs one there is none).
  static Recno_Ref (*network)();
  // The read path: one token of a live connection that is not suspended.
  static void (*tokenreader)(Natural cid, char* data, size_t size);
};
