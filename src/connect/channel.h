// Channels: transports of whole tokens between the client and one server,
// raw TCP with a 4-byte length before every token (Channel_Kwt) or one
// WebSocket binary message per token (Channel_Http). A channel tells its
// associate by slot name when it connected, broke and which tokens arrived.
#pragma once

#include <QAbstractSocket>
#include <QAuthenticator>
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QSslError>
#include <QSslPreSharedKeyAuthenticator>
#include <QUrl>
#include <cstddef>

#include "type/natural.h"
#include "util/distinct.h"

class QIODevice;
class QTcpSocket;
class QTimerEvent;
class QWebSocket;

// What a channel needs of its creator: the server's address and port; its
// slots receive the channel's notices while it is the associate.
class Client_Callback : public QObject {
  Q_OBJECT

 public:
  // The server address, NUL-terminated UTF-8.
  virtual const char* Address() = 0;
  virtual Natural PortNum() = 0;
  virtual void Connected() {}
  virtual void Broken() {}
  virtual void Read(const QList<QByteArray>& tokens) { (void)tokens; }

 public Q_SLOTS:
  void ConnectionConnected(unsigned cid, size_t magic);
  void ConnectionBroken(unsigned cid, size_t magic);
  void ConnectionRead(unsigned cid, size_t magic, const QList<QByteArray>& tokens);
};

// The transport-independent half of a channel.
class Channel : public Distinct {
 public:
  QObject* associate = nullptr;
  Natural cid = 0;
  size_t magic = 0;

  // Sends one token.
  virtual void Write(const QByteArray& token) = 0;
  // The transport itself is encrypted.
  virtual bool IsSecure() = 0;

  void Associate(QObject* object) { associate = object; }
  // The notices; nothing is sent while the associate is null. The associate
  // may delete the channel inside a notice: the caller must not touch the
  // channel afterwards.
  void SignalConnectedToAssociate();
  void SignalBrokenToAssociate();
  void SignalReadToAssociate(const QList<QByteArray>& tokens);
};

// The largest token either transport carries.
constexpr uint32_t Channel_MAXTOKEN = 299999995;

// The raw-TCP frame reader: reads whole frames from a device holding the
// received bytes, one burst at a time. A prefix reserves no memory: the token
// is read only once the device holds it whole.
class Channel_KwtDecoder {
 public:
  enum Result { FRAMES, TOOSHORT, TOOBIG };

  // Appends every frame the buffered bytes complete to tokens; on a prefix
  // out of range the tokens of this burst must be dropped and the stream is
  // broken for good.
  Result Read(QIODevice& device, QList<QByteArray>& tokens);
  // 0 while a prefix is awaited, else the prefix whose token is awaited.
  Natural ReadTokenSize() const { return readtokensize; }

 private:
  Natural readtokensize = 0;
};

// The URL a WebSocket channel opens: the address, with the port set when it
// is not the scheme's default.
QUrl Channel_WebSocketUrl(const char* address, Natural port);
// The address names a WebSocket server (lower-case ws:// or wss://).
bool Channel_IsWebSocketAddress(const char* address);

// The Qt half of the raw-TCP channel: slots for the socket's signals.
class Channel_TcpSocket : public QObject {
  Q_OBJECT

 public:
  Channel_TcpSocket();
  ~Channel_TcpSocket() override;

 protected:
  QTcpSocket* socket;

  virtual void Connected() = 0;
  virtual void Broken() = 0;
  virtual void Error(QAbstractSocket::SocketError error) = 0;
  virtual void ReadyRead() = 0;
  virtual void DoConnect() = 0;

 public Q_SLOTS:
  void socketConnected() { Connected(); }
  void socketBroken() { Broken(); }
  void socketError(QAbstractSocket::SocketError error) { Error(error); }
  void socketReadyRead() { ReadyRead(); }
  void Connect() { DoConnect(); }
};

// The Qt half of the WebSocket channel.
class Channel_WebSocket : public QObject {
  Q_OBJECT

 public:
  Channel_WebSocket();
  ~Channel_WebSocket() override;

 protected:
  QWebSocket* socket;

  virtual void Connected() = 0;
  virtual void Broken() = 0;
  virtual void Error(QAbstractSocket::SocketError error) = 0;
  virtual void BinaryMessageReceived(const QByteArray& message) = 0;
  virtual void Pong(quint64 elapsed, const QByteArray& payload) = 0;
  virtual void PreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator* authenticator) = 0;
  virtual void ProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator) = 0;
  virtual void SslErrors(const QList<QSslError>& errors) = 0;
  virtual void TextMessageReceived(const QString& text) = 0;
  virtual void DoConnect() = 0;

 public Q_SLOTS:
  void socketBinaryMessageReceived(const QByteArray& message) { BinaryMessageReceived(message); }
  void socketConnected() { Connected(); }
  void socketBroken() { Broken(); }
  void socketError(QAbstractSocket::SocketError error) { Error(error); }
  void socketPong(quint64 elapsed, const QByteArray& payload) { Pong(elapsed, payload); }
  void socketPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator* authenticator) {
    PreSharedKeyAuthenticationRequired(authenticator);
  }
  void socketProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator) {
    ProxyAuthenticationRequired(proxy, authenticator);
  }
  void socketSslErrors(const QList<QSslError>& errors) { SslErrors(errors); }
  void socketTextMessageReceived(const QString& text) { TextMessageReceived(text); }
  void Connect() { DoConnect(); }
};

// The raw-TCP channel.
class Channel_Kwt : public Channel, public Channel_TcpSocket {
 public:
  explicit Channel_Kwt(Client_Callback* callback) : client(callback) {}

  void Write(const QByteArray& token) override;
  bool IsSecure() override { return false; }

 protected:
  void Connected() override;
  void Broken() override;
  void Error(QAbstractSocket::SocketError error) override;
  void ReadyRead() override;
  void DoConnect() override;

 private:
  Channel_KwtDecoder decoder;
  Client_Callback* client;
  bool writefailed = false;
};

// The WebSocket channel.
class Channel_Http : public Channel, public Channel_WebSocket {
 public:
  explicit Channel_Http(Client_Callback* callback) : client(callback) {}
  ~Channel_Http() override;

  void Write(const QByteArray& token) override;
  bool IsSecure() override { return secure; }

  // The liveness period; tests shorten it.
  static void SetPingInterval(int ms);
  static int PingInterval();

 protected:
  void Connected() override;
  void Broken() override;
  void Error(QAbstractSocket::SocketError error) override;
  void BinaryMessageReceived(const QByteArray& message) override;
  void Pong(quint64 elapsed, const QByteArray& payload) override;
  void PreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator* authenticator) override;
  void ProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator) override;
  void SslErrors(const QList<QSslError>& errors) override;
  void TextMessageReceived(const QString& text) override;
  void DoConnect() override;
  void timerEvent(QTimerEvent* event) override;

 private:
  bool secure = false;
  int ping_timer = 0;
  bool message_received = false;
  Client_Callback* client;
  bool writefailed = false;

  void KillPingTimer();
};

// A new channel for the address, owned by the caller; it starts connecting
// from the next turn of the event loop. The port is asked of the callback
// then.
Channel* Channel_Connect(const char* address, Natural port, Client_Callback* callback);
