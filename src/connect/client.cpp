// The clients of the server tiers: registration, start, refresh and stop,
// the handshake (header, reply, going live), clashes and soft resets, the
// time-out of connection attempts, the check of live connections and the
// counters the program reads.
#include "connect/client.h"

#include <QUrl>
#include <cstring>

#include "connect/clientdb.h"
#include "connect/forget.h"
#include "connect/protocol.h"
#include "connect/resetable.h"
#include "error/errors.h"
#include "persist/readtok.h"
#include "persist/writetok.h"
#include "runtime/methhook.h"
#include "runtime/virtuaho.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"

// One client per tier that yields a usable connection, in ascending origin order because Start
// walks the tiers in order. Refresh relies on that order. Start fills it, and Stop deletes and
// empties it.
std::vector<Client*> Client::clients;
Client_Alarm* Client::alarm = nullptr;
Client_Database* Client::database = nullptr;

namespace {

constexpr char PROTOCOLTEXT[8] = {'K', 'W', 'T', '1', '.', '2', '.', '4'};
// Step runs its check of live connections only when more than this many Alarm::Now2 units have
// passed since the last check.
constexpr Natural FULLCHECKMS = 2000;

// A function-local static holding the checksum expected for each tier name. TierCheckSums and
// Shutdown empty it, and WriteHeader looks a client's tier up in it.
std::map<std::string, uint32_t>& Expected() {
  static std::map<std::string, uint32_t> expected;
  return expected;
}

// Start asserts this is false and Stop asserts it is true, so the two must alternate. Refresh does
// nothing while it is false.
bool Client_started = false;
Natural Client_lastfullstep = 0;
// Set by Setup so that the first TimeOut after it counts no attempt down.
bool Client_firsttimeout = false;
bool Client_offline = false;
Natural Client_clashcount = 0;
Natural Client_softclashcount = 0;
Natural Client_versionclashcount = 0;
bool Client_filerclash = false;

// Each status change, clash and version clash goes through this one call.
void Client_Invalidate() { Alarm::Force(-1); }

// The address as it may be logged: a URL loses its user-info.
std::string Loggable(const std::string& address) {
  // Addresses that are not WebSocket addresses are logged unchanged.
  if (!Channel_IsWebSocketAddress(address.c_str())) return address;
  return QUrl(QString::fromStdString(address)).adjusted(QUrl::RemoveUserInfo).toString().toStdString();
}

// Natural values go into the token as unsigned.
void WriteWord(WriteToken& token, Natural value) { token.Write(unsigned(value)); }

}  // namespace

// Loading.

void Client::TierCheckSums(const ByteCode_Tiers& checksums) {
  // Clearing first drops the checksums of tiers that are not in the new set. With emplace, a
  // repeated name keeps its first checksum.
  Expected().clear();
  for (const auto& [name, checksum] : checksums) Expected().emplace(std::string(name), checksum);
}

const std::map<std::string, uint32_t>& Client::ExpectedCheckSums() { return Expected(); }

// Module hooks.

bool Client::Empty() { return Tiers_All().empty(); }

void Client::Setup() {
  alarm = new Client_Alarm();
  Alarm::Register(alarm, 30);
  database = new Client_Database();
  // The clash counts and the filer flag start over here, but the version-clash count is not reset.
  Client_clashcount = Client_softclashcount = 0;
  Client_filerclash = false;
  Client_firsttimeout = true;
  // Starts the interval that Step measures from.
  Client_lastfullstep = Alarm::Now2();
  VirtualHolder_Communicator::versionclash = VersionClashEncountered;
  // The method executor and the actions ask about clashes and offline mode.
  MethodRunTime_hooks.isoffline = IsOffline;
  MethodRunTime_hooks.clashcount = [] { return uint32_t(ClashCount()); };
  MethodRunTime_hooks.filerclash = FilerClash;
}

void Client::Start() {
  // A second Start without a Stop in between is an internal error.
  if (Client_started) AssertFail(ERROR_INTERNAL, "connect/client", 107);
  Client_started = true;
  const std::vector<std::string>& tiers = Tiers_All();
  for (size_t j = 0; j < tiers.size(); j++) {
    // A run killed after a soft reset, before the data file held it: its
    // queue and state go now, as the reset made them go.
    if (database->Reconcile(Natural(j + 1))) {
      WriteWarning("Completing the soft reset of %u", unsigned(j + 1));
      Protocol_::ResetAtStart(Natural(j + 1));
      Resetable::ResetOrigin(Natural(j + 1));
    }
    StdString address, host;
    Natural port = 0;
    // A tier that yields no connection gets no client. Its origin number is still used up, because
    // origins follow tier positions.
    if (!Protocol_::TierConnection(tiers[j].c_str(), address, port, &host)) continue;
    if (!host.empty()) {
      WriteWarning("HTTP tunneling not implemented");
      continue;
    }
    // The origin is the tier's 1-based position in Tiers_All. For example, the third tier is
    // origin 3, whether or not the tiers before it got clients.
    clients.push_back(
        new Client(Natural(j + 1), std::string(address.data(), address.size()), port, tiers[j]));
  }
  // Connection attempts start only after every client is built.
  for (size_t i = 0; i < clients.size(); i++) clients[i]->Connect();
  WriteWarning("Client::Start finished with %u clients", unsigned(clients.size()));
}

void Client::Refresh() {
  if (!Client_started) return;
  const std::vector<std::string>& tiers = Tiers_All();
  size_t index = 0;
  bool differs = false;
  // Walks the tiers and the clients together, matching clients by origin. A tier with a client
  // differs if it no longer connects or its port, address or host changed. A tier without a client
  // differs if it now connects. For example, with clients for origins 1 and 3, tier 2 yielding a
  // connection triggers the restart. The walk stops at the first difference.
  for (size_t j = 0; j < tiers.size() && !differs; j++) {
    StdString address, host;
    Natural port = 0;
    bool found = Protocol_::TierConnection(tiers[j].c_str(), address, port, &host);
    if (index < clients.size() && clients[index]->origin == Natural(j + 1)) {
      Client& client = *clients[index++];
      differs = !found || port != client.portnum ||
                std::string(address.data(), address.size()) != client.address0 ||
                std::string(host.data(), host.size()) != client.host;
    } else {
      differs = found;
    }
  }
  if (!differs) return;
  // Any difference rebuilds every client. Stop disconnects all of them, and Start makes and
  // connects them anew.
  Stop();
  Start();
}

bool Client::Step() {
  Natural now = Alarm::Now2();
  if (Natural(now - Client_lastfullstep) <= FULLCHECKMS) return false;
  Client_lastfullstep = now;
  for (size_t i = 0; i < clients.size(); i++) {
    Client& client = *clients[i];
    // Only live clients are checked; clients still connecting are handled by TimeOut.
    if (client.status != ALIVE) continue;
    if (!Protocol_::Alive(client.origin)) {
      client.SetStatus(BROKEN);
    } else if (Protocol_::IfSuspendedDisconnect(client.origin)) {
      // A suspended connection that the protocol drops counts as a soft clash.
      client.Clash(true);
    }
  }
  return false;
}

bool Client::Started() { return Client_started; }

void Client::Stop() {
  if (!Client_started) AssertFail(ERROR_INTERNAL, "connect/client", 160);
  for (size_t i = 0; i < clients.size(); i++) clients[i]->Disconnect();
  // The destructor asserts the client is OFFLINE, so the Disconnect pass has to come first.
  for (Client* client : clients) delete client;
  clients.clear();
  Client_started = false;
}

void Client::Shutdown() {
  // Puts back the default hooks that Setup replaced. Then it frees the alarm and database, so
  // Setup must run again before any further Start.
  const MethodRunTime_Hooks defaults = MethodRunTime_Hooks::Defaults();
  MethodRunTime_hooks.isoffline = defaults.isoffline;
  MethodRunTime_hooks.clashcount = defaults.clashcount;
  MethodRunTime_hooks.filerclash = defaults.filerclash;
  VirtualHolder_Communicator::versionclash = nullptr;
  delete alarm;
  alarm = nullptr;
  delete database;
  database = nullptr;
  Expected().clear();
  Tiers_Forget();
}

void Client_Alarm::WakeUp() { Client::TimeOut(); }

void Client::TimeOut() {
  if (Client_firsttimeout) {
    Client_firsttimeout = false;
    return;
  }
  for (size_t i = 0; i < clients.size(); i++) {
    Client& client = *clients[i];
    if (client.status != CONNECTING) continue;
    // Open sets the count to 6, and each tick counts down a client that is still connecting or
    // awaiting its reply. The sixth tick after Open reaches 0, which drops the channel and marks
    // the client BROKEN.
    if (--client.timeout == 0) {
      client.DropChannel();
      client.SetStatus(BROKEN);
    }
  }
}

// Queries and system methods.

Natural Client::ClashCount() { return Client_clashcount; }
Natural Client::SoftClashCount() { return Client_softclashcount; }
Natural Client::VersionClashCount() { return Client_versionclashcount; }
bool Client::FilerClash() { return Client_filerclash; }
bool Client::IsOffline() { return Client_offline; }

// Counts clients in CONNECTING or REPLYRECEIVED, the two states IsConnecting accepts.
Natural Client::ConnectingCount() {
  Natural count = 0;
  for (Client* client : clients)
    if (client->IsConnecting()) count++;
  return count;
}

void Client::VersionClashEncountered() {
  Client_versionclashcount++;
  Client_Invalidate();
}

void Client::ConnectAll() {
  // Open ignores clients that are not OFFLINE or BROKEN, so a clashed client stays down until a
  // Disconnect returns it to OFFLINE.
  for (size_t i = 0; i < clients.size(); i++) clients[i]->Open();
}

void Client::DisconnectAll() {
  for (size_t i = 0; i < clients.size(); i++) clients[i]->Disconnect();
}

void Client::GoOffline() { Client_offline = true; }
void Client::GoOnline() { Client_offline = false; }

// One client.

Client::Client(Natural origin, const std::string& address, Natural port, const std::string& tier)
    : origin(origin), address0(address), portnum(port), tier(tier) {}

Client::~Client() {
  // Every client has to be disconnected before it is deleted.
  if (status != OFFLINE) AssertFail(ERROR_INTERNAL, "connect/client", 232);
}

// Clients are drawn from a fixed-size FastMemory pool.
void* Client::operator new(size_t size) { return FastMemory<100>::Allocate(size); }
void Client::operator delete(void* block, size_t size) { FastMemory<100>::Deallocate(block, size); }

void Client::SetStatus(Status next) {
  status = next;
  Client_Invalidate();
}

void Client::DropChannel() {
  // Deletes the channel the client still owns. After GoLive, duplex is null and the protocol holds
  // the channel.
  delete duplex;
  duplex = nullptr;
}

void Client::Open() {
  // Only OFFLINE or BROKEN clients start an attempt, so repeated calls do not open a second
  // channel.
  if (status != OFFLINE && status != BROKEN) return;
  status = CONNECTING;
  timeout = 6;
  WriteWarning("Attempting connection at %s:%u for %u", Loggable(address0).c_str(), portnum, origin);
  // The client passes itself as the channel's callback; Connected, Broken and Read come back to
  // it.
  duplex = Channel_Connect(address0.c_str(), portnum, this);
  Client_Invalidate();
}

void Client::Connect() {
  if (status == OFFLINE) Open();
}

void Client::Disconnect() {
  if (status == OFFLINE) return;
  // A client still connecting owns its channel. A live client's channel belongs to the protocol,
  // which removes it. CLASH and BROKEN clients have already dropped theirs.
  if (IsConnecting())
    DropChannel();
  else if (status == ALIVE && Protocol_::Alive(origin))
    Protocol_::Delete(origin);
  SetStatus(OFFLINE);
}

bool Client::SoftReset() {
  // Refuses while writes are pending for an origin that can be written, and leaves the client
  // untouched in that case.
  if (Protocol_::PendingWrites() != 0 && Resetable::WritableOrigin(origin)) return false;
  Disconnect();
  // The reset is marked in the side file with the old signature before the record goes, which lets
  // Start's Reconcile finish it after a crash. The next Connect then sends signature 0.
  database->ResetSignature(origin);
  Protocol_::SoftReset(origin);
  Connect();
  Resetable::ResetOrigin(origin);
  return true;
}

void Client::Connected() {
  AutoUnlocker<String> frame;
  // The callback is valid only during an attempt that Open started.
  if (status != CONNECTING) AssertFail(ERROR_INTERNAL, "connect/client", 278);
  Opened();
}

void Client::Opened() {
  // The status changes before the header is written, so the reply that Read awaits is expected
  // from here on.
  SetStatus(REPLYRECEIVED);
  WriteHeader();
}

void Client::WriteHeader() {
  Client_Signature record = database->GetSignature(origin);
  auto checksum = Expected().find(tier);
  WriteToken token;
  token.WriteMem(PROTOCOLTEXT, sizeof PROTOCOLTEXT);
  token.Write(true);
  token.Write(compress);
  token.Write(name.data(), unsigned(name.size()));
  token.Write(tier.data(), unsigned(tier.size()));
  // A tier with no expected checksum sends 0.
  WriteWord(token, checksum == Expected().end() ? 0 : checksum->second);
  WriteWord(token, record.signature);
  // Seed, backend count and fold flag follow only when a signature is held. The fold flag is sent
  // only with two or more backends, which matches what ReadReply reads back.
  if (record.signature != 0) {
    WriteWord(token, record.seed);
    WriteWord(token, record.BackendCount());
    if (record.BackendCount() >= 2) token.Write(record.FoldPending());
  }
  // The signature and seed key the cipher: the log only tells whether one is held.
  WriteWarning("Writing header for %u - signature - %s", origin, record.signature ? "held" : "none");
  const Token::Data& data = token.GetData();
  // A token with no data pointer is sent as an empty buffer of its size.
  duplex->Write(QByteArray(data.dptr ? data.dptr : "", data.dsize));
}

void Client::Read(const QList<QByteArray>& tokens) {
  AutoUnlocker<String> frame;
  if (status != REPLYRECEIVED) AssertFail(ERROR_INTERNAL, "connect/client", 310);
  if (tokens.isEmpty()) return;
  // The channel is taken before ReadReply, because GoLive moves it to the protocol and clears
  // duplex.
  Channel* channel = duplex;
  ReadReply(tokens.front());
  // Only a reply that made the client live passes on the tokens after the first one.
  if (status != ALIVE || tokens.size() < 2) return;
  WriteWarning("Processing initial alive messages");
  Protocol_::ProcessReads(channel->cid, channel->magic, tokens.mid(1));
}

void Client::ReadReply(const QByteArray& reply) {
  ReadToken in(reply.constData(), int(reply.size()));
  Natural code = 0;
  in.Read(code);
  Natural signature = code, seed = 0, backendcount = 0;
  bool fold = false;
  // Code 1 keeps the held identity and carries only the use count. Codes 2 and 3 carry nothing
  // more.
  if (code == 1) {
    in.Read(usecount);
  } else if (code != 2 && code != 3) {
    // Every other code is the new signature, 0 included.
    in.Read(seed);
    in.Read(backendcount);
    // For example, a reply of code 7, seed 40 and backend count 2 also carries a fold flag and
    // then the use count. With a count of 1, no flag is read.
    if (backendcount > 1) in.Read(fold);
    in.Read(usecount);
  }
  if (!in.IsOk()) {
    // A reply without its fields leaves nothing to go live with.
    in.SetOk();
    WriteWarning("Handshake reply for %u cut short", origin);
    // Nothing from a short reply is stored, and the client becomes BROKEN so that a later Open may
    // retry.
    DropChannel();
    SetStatus(BROKEN);
    return;
  }
  if (code >= 1 && code <= 3) WriteWarning("Handshake completed for %u - reply %u", origin, code);
  switch (code) {
    case 1:
      GoLive();
      break;
    case 2:
      WriteWarning("client:stepone = clash");
      Clash(false);
      break;
    case 3:
      WriteWarning("client:stepone = clash");
      // Code 3 first tries a soft reset, which reconnects with no signature. If writes are
      // pending, it is counted as a soft clash instead.
      if (SoftReset())
        WriteWarning("Clash resolved with SoftReset");
      else
        Clash(true);
      break;
    default:
      // Told only once the new identity is kept.
      database->PutSignature(origin, signature, seed, backendcount, fold);
      WriteWarning("Handshake completed for %u - new signature", origin);
      GoLive();
      break;
  }
}

void Client::GoLive() {
  Client_Signature record = database->GetSignature(origin);
  Channel* channel = duplex;
  // The channel changes hands here. From now on the protocol owns it, so a later DropChannel or
  // Disconnect does not delete it.
  duplex = nullptr;
  Protocol_::Insert(channel, origin, 0, "unknown", record.BackendCount(), record.signature, record.seed,
                    !channel->IsSecure(), compress, record.FoldPending(), usecount);
  status = ALIVE;
  // The registered backends are asked for the notices they sent meanwhile.
  Forgetable_Readable::ClientStarted(origin);
  Client_Invalidate();
}

void Client::Clash(bool soft) {
  // The channel is dropped and the status is set to CLASH, which Open does not reopen.
  status = CLASH;
  DropChannel();
  Client_clashcount++;
  if (soft) Client_softclashcount++;
  // A clash on the filer tier also sets the flag that the filerclash hook reports.
  if (origin == Tiers_Filer()) Client_filerclash = true;
  Client_Invalidate();
}

void Client::Broken() {
  AutoUnlocker<String> frame;
  // The channel may report a break only while an attempt is in progress; a live channel belongs to
  // the protocol.
  if (!IsConnecting()) AssertFail(ERROR_INTERNAL, "connect/client", 392);
  DropChannel();
  SetStatus(BROKEN);
}
