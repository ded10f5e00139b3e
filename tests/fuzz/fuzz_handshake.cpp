// Fuzzes the handshake reader: the server's reply to the client's header
// (accepted, clash, soft clash, a new identity, or anything else) and the
// tokens that came behind it in the same read, on a secure channel or on
// one whose later tokens are enciphered. Input: a flags byte, then tokens
// of one length byte each; the first is the reply.
//
// Beyond "no crash": a reply the client refuses (cut short) changes neither
// the identity held nor the engine's connections; the identity held after a
// new one is the reply's; a connection goes live only with the identity
// held, and then the tokens behind the reply reach the engine's reader
// deciphered, whole and in order, and otherwise none does; the log never
// shows the signature or the seed.
#include <QList>
#include <cstring>
#include <string>
#include <vector>

#include "connect/client.h"
#include "connect/clientdb.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "connect/resetable.h"
#include "fuzz_support.h"
#include "main/run.h"
#include "persist/store.h"
#include "persist/writetok.h"
#include "support/recchannel.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/crypting.h"
#include "util/stable.h"

namespace {

// Large enough that no other number of the log shows them by chance.
constexpr Natural HELDSIGNATURE = 0x5EC2E7AB, HELDSEED = 0x7A11C0DE;

std::vector<std::string> received;
void Receive(Natural, char* data, size_t size) { received.emplace_back(data, size); }

class Writer : public Resetable {
 public:
  Writer(Natural origin, bool canwrite) : Resetable(origin), canwrite(canwrite) {}
  bool CanWrite() override { return canwrite; }
  void Reset() override {}
  bool canwrite;
};

uint32_t WordAt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  if (bytes.size() >= at + 4) memcpy(&v, bytes.data() + at, 4);
  return v;
}

bool Same(const Client_Signature& a, const Client_Signature& b) {
  return a.signature == b.signature && a.seed == b.seed && a.backends == b.backends;
}

// The message of every log line, without its program, process and time.
void CheckNoSecret(const std::string& log, const Client_Signature& identity) {
  for (Natural secret : {identity.signature, identity.seed}) {
    if (secret < (1u << 20)) continue;
    char forms[3][16];
    snprintf(forms[0], 16, "%u", secret);
    snprintf(forms[1], 16, "%x", secret);
    snprintf(forms[2], 16, "%X", secret);
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      size_t message = log.find(" : ", at);
      if (message != std::string::npos && message < end) {
        std::string text = log.substr(message + 3, end - message - 3);
        for (const char* form : forms) FUZZ_ASSERT(text.find(form) == std::string::npos);
      }
      at = end + 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size < 2 || size > 2048) return 0;
  const uint8_t flags = data[0];
  const bool held = flags & 1;
  const Natural origin = flags & 2 ? 2 : 1;
  const bool secure = !(flags & 4);
  const bool pendingwrite = flags & 8;
  std::vector<std::string> tokens;
  for (size_t at = 1; at < size;) {
    size_t length = data[at++];
    if (length > size - at) length = size - at;
    tokens.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }

  Tiers_Forget();
  ByteCode_Tiers checksums;
  checksums.emplace("DATA", 0xC0FFEE);
  Client::TierCheckSums(checksums);
  Run::PutVersion(1234);
  Persistent::Setup();
  Stable::Setup();
  Protocol_::Setup();
  Tiers_Register("DATA");
  Tiers_Register("FILER");
  Protocol_::tokenreader = Receive;
  received.clear();
  Client::Setup();
  {
    AutoUnlocker<String> frame;
    Communicable_Writable setter("SET");
    Writer writer(origin, pendingwrite);
    if (held) Client::database->PutSignature(origin, HELDSIGNATURE, HELDSEED, 1, false);
    if (pendingwrite) setter.Write(new WriteToken("w", 1), Protocol_::WRITE, origin);
    const Client_Signature before = Client::database->GetSignature(origin);
    Fuzz_TakeWarnings();

    // The channel is open: the client writes its header and waits.
    RecordedWire wire;
    Client* client = new Client(origin, "127.0.0.1", 9, Tiers_All()[origin - 1]);
    Client::clients.push_back(client);
    client->status = Client::CONNECTING;
    client->duplex = new RecordingChannel(wire, secure);
    client->Connected();
    FUZZ_ASSERT(client->status == Client::REPLYRECEIVED && wire.tokens.size() == 1);

    // The server's side: the tokens behind the reply enciphered under the
    // identity the reply leaves (a new one, else the one held).
    const std::string& reply = tokens.front();
    const uint32_t code = WordAt(reply, 0);
    Client_Signature identity = before;
    // Every code but 1, 2 and 3 is a new signature, 0 included.
    if (code == 0 || code > 3) identity = {code, WordAt(reply, 4), 0};
    QList<QByteArray> read;
    for (size_t i = 0; i < tokens.size(); i++) {
      std::string token = tokens[i];
      if (i > 0 && !secure) Crypting(identity.signature, identity.seed).Encrypt(token.size(), token.data());
      read.append(QByteArray(token.data(), qsizetype(token.size())));
    }
    client->Read(read);

    const Client_Signature after = Client::database->GetSignature(origin);
    std::string log = Fuzz_TakeWarnings();
    CheckNoSecret(log, after);
    CheckNoSecret(log, before);
    switch (client->status) {
      case Client::ALIVE: {
        FUZZ_ASSERT(Protocol_::Alive(origin));
        FUZZ_ASSERT(received.size() == tokens.size() - 1);
        FUZZ_ASSERT(after.signature == identity.signature && after.seed == identity.seed);
        FUZZ_ASSERT(Protocol_::engine->Live(origin)->backendcount == after.BackendCount());
        for (size_t i = 1; i < tokens.size(); i++) FUZZ_ASSERT(received[i - 1] == tokens[i]);
        break;
      }
      case Client::BROKEN:
        // Refused: nothing changed.
        FUZZ_ASSERT(log.find("cut short") != std::string::npos);
        FUZZ_ASSERT(Same(after, before));
        [[fallthrough]];
      case Client::CLASH:
        FUZZ_ASSERT(!Protocol_::Alive(origin));
        FUZZ_ASSERT(received.empty());
        break;
      default:
        // A soft clash resolved: the identity is dropped and a new attempt begins.
        FUZZ_ASSERT(code == 3 && after.signature == 0 && received.empty());
        break;
    }
    for (Client* c : Client::clients) {
      c->Disconnect();
      delete c;
    }
    Client::clients.clear();
    if (pendingwrite) Protocol_::SoftReset(origin);
  }
  Alarm::Stop();
  Client::Shutdown();
  Protocol_::tokenreader = nullptr;
  Protocol_::Shutdown();
  Persistent::Shutdown(true);
  Tiers_Forget();
  Fuzz_TakeWarnings();
  return 0;
}

namespace {

std::string Word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Tokens(uint8_t flags, const std::vector<std::string>& tokens) {
  std::string out(1, char(flags));
  for (const std::string& t : tokens) out += char(t.size()) + t;
  return out;
}

}  // namespace

void Fuzz_MakeSeeds() {
  Fuzz_Seed("accepted", Tokens(1, {Word(1) + Word(7), Word(0x80000001u), Word(0x80000002u)}));
  Fuzz_Seed("clash-filer", Tokens(1 | 2, {Word(2)}));
  Fuzz_Seed("soft-clash", Tokens(1, {Word(3)}));
  Fuzz_Seed("soft-clash-refused", Tokens(1 | 8, {Word(3)}));
  // A new identity: signature, seed, backend count, fold flag, use count.
  Fuzz_Seed("new-identity-enciphered",
            Tokens(4, {Word(0x1234567u) + Word(0x7654321u) + Word(3) + std::string(1, '\1') + Word(9),
                       Word(0x80000001u)}));
  Fuzz_Seed("cut-short", Tokens(1, {Word(1) + "\x07"}));
}
