// Fuzzes the protocol engine's read path after the handshake: the tokens a
// server sends on a live connection (answers, changes answers, repeats,
// invalidations, confirmations with and without pending-work reports, the
// proxy's backend answer), on one backend or three, with references to the
// endpoints plain or move-to-front compressed, and on a channel that is not
// secure through the decipher step (the harness enciphers each token as the
// server would). Input: a flags byte, the last id received on every
// backend, then tokens of one length byte each.
//
// Beyond "no crash": a token that suspends the connection and delivers
// nothing changes nothing (the ids received, the queue, the counters); the
// ids received never go back; the pending-read count is the number of
// questions still queued.
#include <cstring>
#include <string>
#include <vector>

#include "connect/client.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "fuzz_support.h"
#include "main/run.h"
#include "persist/readtok.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "runtime/methhook.h"
#include "support/recchannel.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/crypting.h"
#include "util/stable.h"

namespace {

constexpr Natural CID = 1;
constexpr uint32_t S0 = 5, S1 = 6;

int deliveries = 0;

// Reads one natural: 0xDEAD marks the stream not ok; 0xBEEF leaves the
// message unhandled (its answer goes through the twin).
class Reader : public Communicable_Readable {
 public:
  Reader(const char* name, Communicable_Writable* twin) : Communicable_Readable(name), twin(twin) {}
  std::pair<bool, WriteToken*> Read(Compressable_Context&, bool, Readable& in, bool, Recno_Ref&, Natural&,
                                    Recno_Ref&) override {
    deliveries++;
    Natural value = 0;
    in.Read(value);
    if (in.IsOk() && value == 0xDEAD) in.SetNotOk();
    return {value != 0xBEEF, nullptr};
  }
  WriteToken* Retry(const char*, Recno_Ref&, Natural, Recno_Ref&, bool, bool) override {
    return new WriteToken("retry", 5);
  }
  Communicable_Writable* Twin() override { return twin; }

 private:
  Communicable_Writable* twin;
};

struct Snapshot {
  std::vector<Natural> lastreceived;
  struct Node {
    bool question;  // false: a confirmation this client owes
    Natural id;
    int type;
    bool operator==(const Node&) const = default;
  };
  std::vector<Node> queue;
  Natural reads = 0, writes = 0, servers = 0, counts = 0;
  bool operator==(const Snapshot&) const = default;
};

Protocol_Engine& Engine() { return *Protocol_::engine; }

Snapshot Take() {
  Snapshot s;
  Protocol_ConnectionState& state = Engine().Connection(CID, true);
  s.lastreceived.assign(state.lastreceived, state.lastreceived + 256);
  if (Protocol_Connection* connection = Engine().Live(CID)) {
    // The queue may have gone to its store.
    Engine().LoadMessages(CID, *connection);
    for (Protocol_TempMessage* node = connection->messages; node; node = node->next)
      s.queue.push_back({node->object != nullptr, node->messageid, int(node->type)});
  }
  s.reads = Protocol_::PendingReads();
  s.writes = Protocol_::PendingWrites();
  s.servers = Protocol_::PendingServers();
  s.counts = Protocol_::PendingServerCounts();
  return s;
}

void CheckCounters(const Snapshot& s) {
  Natural queued = 0;
  for (const Snapshot::Node& node : s.queue) queued += node.question && node.type == Protocol_::READ;
  FUZZ_ASSERT(s.reads == queued);
}

// What the channels wrote; the engine deletes a channel at its shut-down.
RecordedWire wire;

struct Endpoints {
  Communicable_Writable question{"QUESTION"}, twin{"TWIN"};
  Reader answer{"ANSWER", &twin}, changes{"CHANGES-ANSWER", &twin};
};

void Connect(Natural backends, bool secure, bool compress, RecordedWire& wire) {
  Protocol_::Insert(new RecordingChannel(wire, secure), CID, 0, "server", backends, S0, S1, !secure, compress,
                    false, 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size < 2 || size > 4096) return 0;
  const uint8_t flags = data[0];
  const Natural backends = flags & 1 ? 3 : 1;
  const bool secure = !(flags & 2);
  const bool compress = flags & 4;
  const int questions = (flags >> 3) & 3;
  const bool commits = flags & 32;

  // Set up once: each input starts from a soft reset of the connection id,
  // which drops its queue, its state and what they counted.
  static bool started = false;
  if (!started) {
    started = true;
    Tiers_Forget();
    Stable::Setup();
    ::Run::PutVersion(1234);
    Persistent::Setup();
    Protocol_::Setup();
  }
  Protocol_::SoftReset(CID);
  FUZZ_ASSERT(Protocol_::PendingReads() == 0 && Protocol_::PendingWrites() == 0);
  wire.tokens.clear();
  {
    AutoUnlocker<String> frame;
    Endpoints run;
    if (commits) MethodRunTime_hooks.considerflush = [] { Protocol_::FlushAllMessages(); };
    Connect(backends, secure, compress, wire);
    for (Natural& lr : Engine().Connection(CID, true).lastreceived) lr = data[1];
    for (int i = 0; i < questions; i++) run.question.Write(new WriteToken("q", 1), Protocol_::READ, CID);
    Crypting cipher(S0, S1);

    size_t at = 2;
    while (at < size) {
      size_t length = data[at++];
      if (length > size - at) length = size - at;
      std::string token(reinterpret_cast<const char*>(data + at), length);
      at += length;
      Protocol_Connection* connection = Engine().Live(CID);
      if (!connection || connection->suspended) {
        Connect(backends, secure, compress, wire);
        connection = Engine().Live(CID);
      }
      if (!secure) cipher.Encrypt(token.size(), token.data());
      Snapshot before = Take();
      CheckCounters(before);
      int delivered = deliveries;
      Protocol_::ProcessRead(CID, connection->magic, token.data(), token.size());
      Snapshot after = Take();
      CheckCounters(after);
      for (size_t b = 0; b < 256; b++) FUZZ_ASSERT(after.lastreceived[b] >= before.lastreceived[b]);
      Protocol_Connection* now = Engine().Live(CID);
      if (now && now->suspended && deliveries == delivered) FUZZ_ASSERT(after == before);
    }
    MethodRunTime_hooks.considerflush = nullptr;
    // Before the endpoints go: the queue names them.
    Protocol_::SoftReset(CID);
  }
  Fuzz_TakeWarnings();
  return 0;
}

namespace {

std::string Word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Msg(uint32_t id, const std::string& endpoint, const std::string& body) {
  return Word(id) + Word(uint32_t(endpoint.size())) + endpoint + body;
}
std::string Tokens(uint8_t flags, uint8_t lastreceived, const std::vector<std::string>& tokens) {
  std::string out{char(flags), char(lastreceived)};
  for (const std::string& t : tokens) out += char(t.size()) + t;
  return out;
}

}  // namespace

void Fuzz_MakeSeeds() {
  const std::string conf1 = Word(0x80000001u), conf2 = Word(0x80000002u);
  Fuzz_Seed("held-then-confirmed",
            Tokens(2 << 3, 6, {Msg(7, "ANSWER", Word(70)), conf1, Msg(8, "ANSWER", Word(0xBEEF)), conf2}));
  Fuzz_Seed("pending-and-invalidation",
            Tokens(3 << 3, 6, {Msg(7, "ANSWER", Word(70)), Word(0xC0000001u) + Word(4), Word(0x40000008u),
                               Msg(9, "CHANGES-ANSWER", Word(1)), Msg(5, "ANSWER", Word(0xDEAD))}));
  // Three backends, enciphered: the proxy's answer picks backend 2.
  Fuzz_Seed("proxy-enciphered", Tokens(1 | 2 | (1 << 3), 0,
                                       {std::string("\x00\x02", 2), "\x02" + Msg(1, "ANSWER", Word(10)),
                                        "\x02" + Word(0x80000001u)}));
  // Compressed references: a miss (255 and the name), then a hit on entry 0.
  Fuzz_Seed("compressed", Tokens(4 | (2 << 3) | 32, 6,
                                 {Word(7) + "\xff" + Word(6) + "ANSWER" + Word(70), conf1,
                                  Word(8) + std::string(1, '\0') + Word(80), conf2}));
}
