// Message endpoints: the writable endpoint through which an object queues
// messages of one kind for a server, and the readable endpoint a received
// message is addressed to. Both are found by name and by a number that
// depends only on the order in which endpoints are made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "type/natural.h"
#include "type/recno.h"
#include "util/registry.h"

class Compressable_Context;
class Communicable_Writable;
class HolderRunTime_Base;
class ReadToken;
class WriteToken;

// The kinds of message an endpoint queues, which the protocol engine's
// facade (Protocol_) names as its own: AUX 0, WRITE 1 (a change for the
// server), READ 2 (data waited for).
struct Protocol_MessageTypes {
  enum MessageType : uint32_t { AUX = 0, WRITE = 1, READ = 2 };
};

// The protocol engine as the endpoints reach it, installed at the engine's
// set-up (connect/protocol): write queues a message (the engine takes the
// token) and sends what it can.
struct Communicable_EngineHooks {
  void (*write)(Communicable_Writable* endpoint, WriteToken* token, Protocol_MessageTypes::MessageType type,
                Natural cid, uint8_t backend) = nullptr;
};
extern Communicable_EngineHooks Communicable_enginehooks;

class Communicable_Writable : public Namable<Communicable_Writable>,
                              public Convertable<Communicable_Writable> {
 public:
  explicit Communicable_Writable(std::string_view name);

  // Writes the body of a queued message into the outgoing token; the body
  // bytes go as they are unless an endpoint compresses them.
  virtual void Compress(WriteToken& token, Compressable_Context& context, bool compress, Writable& out);

  // Queues the token (the engine takes it) on the connection id; backend 0
  // lets the engine bind it.
  void Write(WriteToken* token, Protocol_MessageTypes::MessageType type, Natural cid, uint8_t backend = 0);
};

class Communicable_Readable : public Namable<Communicable_Readable>,
                              public Convertable<Communicable_Readable> {
 public:
  explicit Communicable_Readable(std::string_view name);

  // Reads a received body. readonly: the message came again, check it
  // without applying it. Returns whether it was handled, and an answer.
  virtual std::pair<bool, WriteToken*> Read(Compressable_Context& context, bool compress, Readable& in,
                                            bool readonly, Recno_Ref& instance, Natural& version,
                                            Recno_Ref& instance2) = 0;
  // Asked when Read did not handle the message; endpoints that can leave a
  // message unhandled answer it.
  virtual WriteToken* Retry(const char* clientname, Recno_Ref& instance, Natural version,
                            Recno_Ref& instance2, bool responsive, bool skipanswer);
  virtual HolderRunTime_Base* InstanceHolder() { return nullptr; }
  virtual HolderRunTime_Base* InstanceHolder2() { return nullptr; }
  virtual Communicable_Writable* Twin() { return nullptr; }
};
