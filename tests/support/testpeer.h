// Test support: the scriptable test server peer (tools/peer/peer.py) run as
// a child process on the loopback. Start it, read its port, script its
// connections with JSON commands, await its JSON events with a deadline while
// the Qt event loop runs (so the client's sockets work meanwhile), and end it
// by its pid. Commands, steps and events are described in tools/peer/README.md.
//
//   TestPeer peer;
//   ASSERT_TRUE(peer.Start()) << peer.Error();        // raw TCP on 127.0.0.1
//   peer.Config({{"backends", 3}, {"compress", true}}); // before the client connects
//   ... the client connects to peer.Address(), peer.Port() ...
//   int conn = peer.AwaitOpen();
//   QJsonObject token = peer.AwaitEvent("token", conn);  // token["header"]["id"], ...
//   peer.Do(conn, {PeerConfirm(1, 2), PeerDelay(100), PeerDrop()});
//
// With the handshake on, the client's first token is its header, reported
// as a "hello" event; the peer answers it by its identities ("auto") or
// the test sends the reply ("manual"):
//
//   peer.Config({{"handshake", "manual"}});
//   int conn = peer.AwaitOpen();
//   QJsonObject header = peer.AwaitHello(conn)["header"].toObject();  // ["signature"], ["tier"], ...
//   peer.Do(conn, {PeerReplyThen(PeerReplyNew(), {PeerConfirmToken(1)})});
//   PeerIdentity given = PeerIdentityOf(peer.AwaitReply(conn));
//
// From the reply on, raw TCP and ws:// connections encipher every token both
// ways (never wss://), keyed with the identity the client went live with
// and the fixed value (kPeerFixedDefault unless set). Token events carry the
// deciphered token ("hex", "header") and the bytes as they came ("wire"):
//
//   peer.Do(conn, {PeerMessage(1, "TEST-ANSWER", body), PeerConfirm(1)});
//   peer.Do(conn, {PeerCut(PeerMessage(2, "TEST-ANSWER"), 6)});   // truncated
//   peer.Cipher(conn, false);                                    // clear from now on
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QProcess;

enum class PeerTransport { Tcp, Ws, Wss };

// The fixed half of the cipher's key when none is set: the 64-bit value
// whose low word is key word 2 and high word key word 3.
inline constexpr quint64 kPeerFixedDefault = 0x3C2D1E0F78695A4BULL;

// What a server assigns a client in the handshake and the peer remembers
// for the rest of its life: the signature (never 0 to 3), its seed, the
// backend count and the fold-pending flag.
struct PeerIdentity {
  quint32 signature = 0;
  quint32 seed = 0;
  quint32 backends = 1;
  bool fold = false;
  bool operator==(const PeerIdentity&) const = default;
};

// One client token in the peer's message log: an ordinary message (with its
// endpoint name and the SHA-256 of its body) or a confirmation, under the
// signature its connection went live with (0: none, or no handshake).
struct PeerLogEntry {
  int seq = 0;
  quint32 signature = 0;
  int conn = 0;
  int backend = 0;
  QString cls;  // "message", "confirmation" or "confirmation-pending"
  quint32 id = 0;
  QString endpoint;
  QString body;  // SHA-256 of the body, hexadecimal
  int size = 0;  // body bytes
};

// The peer's log of every client message and confirmation since it
// started, across connections and client restarts, with the faults it found
// (JSON objects, see tools/peer/README.md): an id that carried two bodies
// ("reused"), a body that came under two ids ("repeated"), an id not above
// the one before it on its connection and backend ("disorder").
struct PeerLog {
  bool ok = false;  // the peer answered
  std::vector<PeerLogEntry> entries;
  QJsonArray reused;
  QJsonArray repeated;
  QJsonArray disorder;
  std::vector<PeerIdentity> identities;
};

struct PeerOptions {
  PeerTransport transport = PeerTransport::Tcp;
  std::string host = "127.0.0.1";  // the peer refuses anything but 127.0.0.1 and ::1
  std::string cert;                // Wss: certificate chain (PEM)
  std::string key;                 // Wss: private key (PEM)
  int lifetimeseconds = 600;       // the peer ends by itself after this
  std::optional<quint64> fixed;    // the cipher's fixed value ("--fixed"); kPeerFixedDefault when unset
};

class TestPeer {
 public:
  TestPeer();
  ~TestPeer();
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  // Starts the peer and reads its "PORT n" line; false (see Error) when it
  // did not come within the deadline.
  bool Start(const PeerOptions& options = {}, int timeoutms = 30000);
  // Why Start failed, and what the peer wrote to its standard error.
  std::string Error() const;
  int Port() const { return port_; }
  qint64 Pid() const;
  bool Running() const;
  // The server address as a client is given it: "127.0.0.1",
  // "ws://127.0.0.1" or "wss://localhost" (the name the test certificate
  // carries); the port goes separately.
  std::string Address() const;

  // Sends one command line without waiting.
  void Command(const QJsonObject& command);
  // Sends the command with a fresh tag and waits for its "done" event;
  // false on an "error" event for it or at the deadline.
  bool Call(QJsonObject command, int timeoutms = 30000);
  // The same, returning the "done" or "error" event (empty at the deadline).
  QJsonObject CallFor(QJsonObject command, int timeoutms = 30000);
  // Runs steps on connection conn, one after the other, and waits for the end.
  bool Do(int conn, const QJsonArray& steps, int timeoutms = 20000);
  // Settings for new connections ({"backends": 3, "compress": true, ...}).
  bool Config(const QJsonObject& settings) {
    QJsonObject c = settings;
    c["cmd"] = "config";
    return Call(c);
  }

  // The handshake. Settings (through Config): "handshake" "off" (the
  // default: no handshake), "manual" or "auto"; "usecount" sent in replies;
  // "fold" and "backends" of the identities the peer hands out; "unknown"
  // (2 or 3), auto's answer to a signature it does not hold or that differs
  // in seed, backends or fold.
  // Makes the peer hold identity (auto mode then accepts it).
  bool Identity(const PeerIdentity& identity);
  // Makes the peer forget the identity with this signature.
  bool Forget(quint32 signature);
  // The client's header on connection conn (0: any): {"header": {...}, "hex", "size"}.
  QJsonObject AwaitHello(int conn = 0, int timeoutms = 30000);
  // The reply the peer sent on connection conn (0: any).
  QJsonObject AwaitReply(int conn = 0, int timeoutms = 30000);
  // The cipher. A connection enciphers from the handshake's reply on
  // (setting "cipher", default true; never on wss). Cipher(conn, false)
  // speaks in clear from now on; Cipher(conn, true) enciphers again (from
  // the reply on when the handshake has not ended yet).
  bool Cipher(int conn, bool on);
  // Enciphers connection conn from now on with these key words 0 and 1,
  // with or without a handshake.
  bool CipherKey(int conn, quint32 signature, quint32 seed);
  // The fixed value of new connections (conn 0) or of connection conn.
  bool Fixed(quint64 value, int conn = 0);

  // The message log, of one signature or of all.
  PeerLog Log(int timeoutms = 30000);
  PeerLog Log(quint32 signature, int timeoutms = 30000);

  // The first event not yet taken that satisfies match, taken now; the Qt
  // event loop runs while waiting. An empty object at the deadline or when
  // the peer has ended.
  QJsonObject Await(const std::function<bool(const QJsonObject&)>& match, int timeoutms = 30000);
  // The next event named ev ("open", "token", "closed", ...) of connection
  // conn (0: any connection).
  QJsonObject AwaitEvent(const QString& ev, int conn = 0, int timeoutms = 30000);
  // The next connection's id, 0 at the deadline.
  int AwaitOpen(int timeoutms = 30000);
  // Runs the Qt event loop for ms milliseconds, collecting events.
  void Pump(int ms);
  // Runs the Qt event loop until done() holds (true) or the deadline (false).
  bool PumpUntil(const std::function<bool()>& done, int timeoutms = 30000);
  // Every event so far (taken or not), oldest first.
  std::vector<QJsonObject> Events() const;
  // The events after the first `seen` (taken or not); seen becomes the
  // count of all so far. For drivers that follow a long run as it goes.
  std::vector<QJsonObject> EventsAfter(size_t& seen) const;
  // The events named ev of connection conn (0: any) so far, taken or not.
  std::vector<QJsonObject> EventsNamed(const QString& ev, int conn = 0) const;
  // The values of the questions to endpoint name so far, taken or not.
  std::vector<QJsonArray> QuestionValues(const QString& name) const;

  // Ends the peer: closes its input, waits a moment, then kills it by its pid.
  void Stop();

 private:
  void ReadLines();

  std::unique_ptr<QProcess> process_;
  PeerOptions options_;
  int port_ = 0;
  int tag_ = 0;
  QByteArray pending_;
  std::vector<QJsonObject> events_;
  std::vector<bool> taken_;
  std::string error_;
};

// The token bytes of a "token" event (deciphered).
QByteArray PeerTokenBytes(const QJsonObject& event);
// The bytes of a "token" event as they came on the wire (enciphered, when
// the connection enciphers).
QByteArray PeerWireBytes(const QJsonObject& event);
// The fixed value as the peer takes it: 16 hexadecimal digits.
QString PeerFixedText(quint64 value);

// Steps of a "do" command.
QJsonObject PeerAnswer(const std::vector<QByteArray>& tokens);
QJsonObject PeerDelay(int ms);
QJsonObject PeerDrop();                  // the connection ends at once, no close frame (reset)
QJsonObject PeerClose(int code = 1000);  // orderly end (a close frame with code on WebSocket)
QJsonObject PeerCloseMid(const QByteArray& token, int cut);  // cut bytes of its frame, then end
QJsonObject PeerSplit(const std::vector<QByteArray>& tokens, const std::vector<int>& offsets,
                      int pausems = 50);
QJsonObject PeerCoalesce(const std::vector<QByteArray>& tokens);
QJsonObject PeerFragment(const QByteArray& token, const std::vector<int>& offsets);  // WebSocket only
QJsonObject PeerSilent();  // reads nothing from now on (so answers no ping)
QJsonObject PeerResume();
QJsonObject PeerFlip(const QByteArray& token, const std::vector<int>& offsets);
QJsonObject PeerBadPrefix(quint32 prefix, const QByteArray& then = {});  // raw TCP
QJsonObject PeerText(const QString& text);                               // WebSocket only
QJsonObject PeerRawBytes(const QByteArray& bytes);
QJsonObject PeerConfirm(quint32 id, int backend = 0, int pending = -1);
QJsonObject PeerPrefer(int backend);
// An ordinary server message to the client's readable endpoint: its id, the
// endpoint reference (through the backend's move-to-front list when the
// connection compresses, else the plain name), the body. backend -1: 1 (a
// single-backend connection sends no backend byte).
QJsonObject PeerMessage(quint32 id, const QString& endpoint, const QByteArray& body = {}, int backend = -1);
// A pending invalidation of server message id (backend -1: 1).
QJsonObject PeerInvalidate(quint32 id, int backend = -1);
// Malformed tokens from the steps "message", "confirm", "invalidate" and
// "prefer" (before enciphering): bytes after the token, the token cut to its
// first bytes, an endpoint reference byte of its own (the list stays as it
// is; 255 is followed by the name in full).
QJsonObject PeerExtra(QJsonObject step, const QByteArray& bytes);
QJsonObject PeerCut(QJsonObject step, int bytes);
QJsonObject PeerRef(QJsonObject step, int ref);
// The token with the bytes at the offsets inverted after enciphering.
QJsonObject PeerFlipWire(const QByteArray& token, const std::vector<int>& offsets);
// Handshake replies: 1 (accept, with the use count; -1: the peer's setting), 2 (clash), 3 (soft clash).
QJsonObject PeerReply(quint32 code, int usecount = -1);
// A new signature: a fresh one with a random seed and the peer's backend
// count and fold flag, or exactly the identity given.
QJsonObject PeerReplyNew(int usecount = -1);
QJsonObject PeerReplyNew(const PeerIdentity& identity, int usecount = -1);
// The reply token cut to its first bytes (a whole frame, too short for its fields).
QJsonObject PeerReplyCut(QJsonObject reply, int bytes);
// The reply and the frames of these tokens in one write.
QJsonObject PeerReplyThen(QJsonObject reply, const std::vector<QByteArray>& tokens);
// A server confirmation token of client message id, to send as it is (for
// PeerReplyThen): with a backend byte when backend is 0 or more, with a
// pending-work amount when pending is 0 or more.
QByteArray PeerConfirmToken(quint32 id, int backend = -1, int pending = -1);
// The identity of a "reply" event (zero when it named none).
PeerIdentity PeerIdentityOf(const QJsonObject& reply);
// The header fields of a "hello" event as an identity (zero when it holds no signature).
PeerIdentity PeerHelloIdentity(const QJsonObject& hello);
// What a failed end-to-end test against the peer shows: the warnings of
// every run (the test's directory's "warnings.log"), then the peer's events
// but the commands' ends.
std::string PeerDebug(const TestPeer& peer);
// The log's "repeated" faults but those of messages to endpoint (such as
// "CHANGES-QUESTION", which a client asks again in every run).
QJsonArray PeerRepeatedBesides(const PeerLog& log, const QString& endpoint);

// A throwaway certificate authority and a server certificate it signed for
// "localhost" and 127.0.0.1, made with openssl in directory.
struct PeerCertificates {
  std::string ca;    // the authority's certificate (PEM)
  std::string cert;  // the server certificate (PEM)
  std::string key;   // the server key (PEM)
};
bool PeerCertificates_Make(const std::string& directory, PeerCertificates* out, std::string* error = nullptr);
// Trusts the authority in this process's default TLS configuration only.
bool PeerCertificates_Trust(const std::string& cafile);
