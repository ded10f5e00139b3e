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
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QProcess;

enum class PeerTransport { Tcp, Ws, Wss };

struct PeerOptions {
  PeerTransport transport = PeerTransport::Tcp;
  std::string host = "127.0.0.1";  // the peer refuses anything but 127.0.0.1 and ::1
  std::string cert;                // Wss: certificate chain (PEM)
  std::string key;                 // Wss: private key (PEM)
  int lifetimeseconds = 600;       // the peer ends by itself after this
};

class TestPeer {
 public:
  TestPeer();
  ~TestPeer();
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  // Starts the peer and reads its "PORT n" line; false (see Error) when it
  // did not come within the deadline.
  bool Start(const PeerOptions& options = {}, int timeoutms = 15000);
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
  bool Call(QJsonObject command, int timeoutms = 10000);
  // Runs steps on connection conn, one after the other, and waits for the end.
  bool Do(int conn, const QJsonArray& steps, int timeoutms = 20000);
  // Settings for new connections ({"backends": 3, "compress": true, ...}).
  bool Config(const QJsonObject& settings) {
    QJsonObject c = settings;
    c["cmd"] = "config";
    return Call(c);
  }

  // The first event not yet taken that satisfies match, taken now; the Qt
  // event loop runs while waiting. An empty object at the deadline or when
  // the peer has ended.
  QJsonObject Await(const std::function<bool(const QJsonObject&)>& match, int timeoutms = 10000);
  // The next event named ev ("open", "token", "closed", ...) of connection
  // conn (0: any connection).
  QJsonObject AwaitEvent(const QString& ev, int conn = 0, int timeoutms = 10000);
  // The next connection's id, 0 at the deadline.
  int AwaitOpen(int timeoutms = 10000);
  // Runs the Qt event loop for ms milliseconds, collecting events.
  void Pump(int ms);
  // Runs the Qt event loop until done() holds (true) or the deadline (false).
  bool PumpUntil(const std::function<bool()>& done, int timeoutms = 10000);
  // Every event so far (taken or not), oldest first.
  std::vector<QJsonObject> Events() const;
  // The events named ev of connection conn (0: any) so far, taken or not.
  std::vector<QJsonObject> EventsNamed(const QString& ev, int conn = 0) const;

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

// The token bytes of a "token" event.
QByteArray PeerTokenBytes(const QJsonObject& event);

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
