// Channels: the notices, the raw-TCP frames and the WebSocket messages with
// their liveness ping, the choice of transport by address, and the
// authorities OpenSSL's variables add for wss://.
#include "connect/channel.h"

#include <QIODevice>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>
#include <QWebSocket>
#include <QtEndian>
#include <cstdlib>
#include <cstring>

#include "error/errors.h"

namespace {

#ifdef VYL_TEST_SEAMS
// Test builds only: VYL_PING_INTERVAL (ms) shortens the period, so that a
// test of a silent peer need not wait a minute for the time out.
int FirstPingInterval() {
  const char* text = getenv("VYL_PING_INTERVAL");
  const int ms = text ? atoi(text) : 0;
  return ms > 0 ? ms : 30000;
}
int Channel_pinginterval = FirstPingInterval();  // ms
#else
int Channel_pinginterval = 30000;  // ms
#endif

// A WebSocket address of the encrypted scheme (wss://).
bool IsSecureAddress(const char* address) { return std::strlen(address) > 2 && address[2] == 's'; }

// The authorities in the file OpenSSL's own variable SSL_CERT_FILE names (PEM),
// trusted beside the system's as OpenSSL's tools trust them; read once. A
// file that holds no certificate is reported once; nothing turns
// verification off.
QList<QSslCertificate> EnvironmentAuthorities() {
  static const QList<QSslCertificate> authorities = [] {
    const QByteArray file = qgetenv("SSL_CERT_FILE");
    QList<QSslCertificate> found = QSslCertificate::fromPath(QString::fromLocal8Bit(file), QSsl::Pem);
    if (found.isEmpty()) WriteWarning("SSL_CERT_FILE %s holds no certificate", file.constData());
    return found;
  }();
  return authorities;
}

}  // namespace

void Client_Callback::ConnectionConnected(unsigned, size_t) { Connected(); }
void Client_Callback::ConnectionBroken(unsigned, size_t) { Broken(); }
void Client_Callback::ConnectionRead(unsigned, size_t, const QList<QByteArray>& tokens) { Read(tokens); }

void Channel::SignalConnectedToAssociate() {
  if (!associate) return;
  QMetaObject::invokeMethod(associate, "ConnectionConnected", Qt::AutoConnection, Q_ARG(unsigned, cid),
                            Q_ARG(size_t, magic));
}

void Channel::SignalBrokenToAssociate() {
  if (!associate) return;
  QMetaObject::invokeMethod(associate, "ConnectionBroken", Qt::AutoConnection, Q_ARG(unsigned, cid),
                            Q_ARG(size_t, magic));
}

void Channel::SignalReadToAssociate(const QList<QByteArray>& tokens) {
  if (!associate) return;
  QMetaObject::invokeMethod(associate, "ConnectionRead", Qt::AutoConnection, Q_ARG(unsigned, cid),
                            Q_ARG(size_t, magic), Q_ARG(const QList<QByteArray>&, tokens));
}

Channel_KwtDecoder::Result Channel_KwtDecoder::Read(QIODevice& device, QList<QByteArray>& tokens) {
  for (;;) {
    if (readtokensize == 0) {
      if (device.bytesAvailable() < 4) return FRAMES;
      unsigned char prefix[4];
      if (device.read(reinterpret_cast<char*>(prefix), 4) != 4)
        AssertFail(ERROR_SYSTEMCALL, "connect/channel", 55);
      readtokensize = qFromBigEndian<quint32>(prefix);
      if (Natural(readtokensize - 4) > Channel_MAXTOKEN) {
        Result result = readtokensize < 4 ? TOOSHORT : TOOBIG;
        readtokensize = 0;
        return result;
      }
    }
    Natural length = readtokensize - 4;
    if (device.bytesAvailable() < qint64(length)) return FRAMES;
    readtokensize = length;
    QByteArray token;
    if (length > 0) {
      token.resize(qsizetype(length));
      if (device.read(token.data(), length) != qint64(length))
        AssertFail(ERROR_SYSTEMCALL, "connect/channel", 69);
    }
    readtokensize = 0;
    tokens.append(token);
  }
}

bool Channel_IsWebSocketAddress(const char* address) {
  return std::strncmp(address, "ws://", 5) == 0 || std::strncmp(address, "wss://", 6) == 0;
}

QUrl Channel_WebSocketUrl(const char* address, Natural port) {
  bool secure = IsSecureAddress(address);
  QUrl url(QString::fromUtf8(address));
  if (port != (secure ? 443u : 80u)) url.setPort(int(port));
  return url;
}

Channel* Channel_Connect(const char* address, Natural port, Client_Callback* callback) {
  (void)port;  // asked of the callback when connecting
  Channel* channel;
  QObject* object;
  if (Channel_IsWebSocketAddress(address)) {
    auto* http = new Channel_Http(callback);
    channel = http;
    object = http;
  } else {
    auto* kwt = new Channel_Kwt(callback);
    channel = kwt;
    object = kwt;
  }
  channel->Associate(callback);
  QTimer::singleShot(0, object,
                     [object] { QMetaObject::invokeMethod(object, "Connect", Qt::DirectConnection); });
  return channel;
}

// The raw-TCP channel.

Channel_TcpSocket::Channel_TcpSocket() : socket(new QTcpSocket()) {
  connect(socket, &QTcpSocket::connected, this, &Channel_TcpSocket::socketConnected);
  connect(socket, &QTcpSocket::disconnected, this, &Channel_TcpSocket::socketBroken);
  connect(socket, &QTcpSocket::errorOccurred, this, &Channel_TcpSocket::socketError);
  connect(socket, &QTcpSocket::readyRead, this, &Channel_TcpSocket::socketReadyRead);
}

// The socket may be emitting the signal whose notice deletes the channel:
// cut its signals first and let it die later.
Channel_TcpSocket::~Channel_TcpSocket() {
  socket->disconnect();
  socket->abort();
  socket->deleteLater();
}

void Channel_Kwt::Write(const QByteArray& token) {
  if (writefailed) return;
  unsigned char prefix[4];
  qToBigEndian<quint32>(quint32(token.size() + 4), prefix);
  bool whole = socket->write(reinterpret_cast<const char*>(prefix), 4) == 4;
  if (whole && !token.isEmpty()) whole = socket->write(token) == token.size();
  if (whole) return;
  // The caller may be walking its queue: the break comes from the event loop.
  writefailed = true;
  WriteWarning("Communication Error: token of %lld bytes not written whole", (long long)token.size());
  QTimer::singleShot(0, static_cast<Channel_TcpSocket*>(this), [this] { Broken(); });
}

void Channel_Kwt::Connected() { SignalConnectedToAssociate(); }

void Channel_Kwt::Broken() { SignalBrokenToAssociate(); }

void Channel_Kwt::Error(QAbstractSocket::SocketError error) {
  WriteWarning("SocketError %d", int(error));
  Broken();
}

void Channel_Kwt::ReadyRead() {
  QList<QByteArray> tokens;
  Channel_KwtDecoder::Result result = decoder.Read(*socket, tokens);
  if (result != Channel_KwtDecoder::FRAMES) {
    WriteWarning("Communication Error: token too %s",
                 result == Channel_KwtDecoder::TOOSHORT ? "short" : "big");
    Broken();
    return;
  }
  if (!tokens.isEmpty()) SignalReadToAssociate(tokens);
}

void Channel_Kwt::DoConnect() {
  socket->connectToHost(QString::fromUtf8(client->Address()), quint16(client->PortNum()),
                        QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// The WebSocket channel.

Channel_WebSocket::Channel_WebSocket()
    : socket(new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr)) {
  // No transport buffers more than a raw-TCP frame may carry.
  socket->setMaxAllowedIncomingMessageSize(Channel_MAXTOKEN);
  connect(socket, &QWebSocket::binaryMessageReceived, this, &Channel_WebSocket::socketBinaryMessageReceived);
  connect(socket, &QWebSocket::connected, this, &Channel_WebSocket::socketConnected);
  connect(socket, &QWebSocket::disconnected, this, &Channel_WebSocket::socketBroken);
  connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
          &Channel_WebSocket::socketError);
  connect(socket, &QWebSocket::pong, this, &Channel_WebSocket::socketPong);
  connect(socket, &QWebSocket::preSharedKeyAuthenticationRequired, this,
          &Channel_WebSocket::socketPreSharedKeyAuthenticationRequired);
  connect(socket, &QWebSocket::proxyAuthenticationRequired, this,
          &Channel_WebSocket::socketProxyAuthenticationRequired);
  connect(socket, &QWebSocket::sslErrors, this, &Channel_WebSocket::socketSslErrors);
  connect(socket, &QWebSocket::textMessageReceived, this, &Channel_WebSocket::socketTextMessageReceived);
}

Channel_WebSocket::~Channel_WebSocket() {
  socket->disconnect();
  socket->abort();
  socket->deleteLater();
}

Channel_Http::~Channel_Http() { KillPingTimer(); }

void Channel_Http::SetPingInterval(int ms) { Channel_pinginterval = ms; }
int Channel_Http::PingInterval() { return Channel_pinginterval; }

void Channel_Http::KillPingTimer() {
  if (ping_timer == 0) return;
  killTimer(ping_timer);
  ping_timer = 0;
}

void Channel_Http::Write(const QByteArray& token) {
  if (writefailed) return;
  if (socket->sendBinaryMessage(token) != token.size()) {
    // As on raw TCP: the break comes from the event loop.
    writefailed = true;
    WriteWarning("Communication Error: token of %lld bytes not written whole", (long long)token.size());
    QTimer::singleShot(0, static_cast<Channel_WebSocket*>(this), [this] { Broken(); });
    return;
  }
  if (ping_timer == 0) ping_timer = startTimer(Channel_pinginterval, Qt::CoarseTimer);
}

void Channel_Http::Connected() { SignalConnectedToAssociate(); }

void Channel_Http::Broken() {
  KillPingTimer();
  SignalBrokenToAssociate();
}

void Channel_Http::Error(QAbstractSocket::SocketError error) {
  WriteWarning("SocketError %d", int(error));
  Broken();
}

void Channel_Http::BinaryMessageReceived(const QByteArray& message) {
  message_received = true;
  SignalReadToAssociate(QList<QByteArray>{message});
}

void Channel_Http::Pong(quint64, const QByteArray&) { message_received = true; }

void Channel_Http::PreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator*) {
  WriteWarning("WebSocket: unexpected pre shared key authentication required");
  Broken();
}

void Channel_Http::ProxyAuthenticationRequired(const QNetworkProxy&, QAuthenticator*) {
  WriteWarning("WebSocket: unexpected proxy authentication required");
  Broken();
}

// The errors stay unignored: the handshake fails and the socket reports it,
// so nothing is sent to a server whose certificate does not verify. The
// address goes in the log without its user-info.
void Channel_Http::SslErrors(const QList<QSslError>& errors) {
  const QString url =
      Channel_WebSocketUrl(client->Address(), client->PortNum()).adjusted(QUrl::RemoveUserInfo).toString();
  for (const QSslError& error : errors) {
    WriteWarning("WebSocket: unexpected ssl error received %s", error.errorString().toLatin1().constData());
    WriteWarning("WebSocket: %s refused - %s", url.toUtf8().constData(),
                 error.errorString().toUtf8().constData());
  }
}

void Channel_Http::TextMessageReceived(const QString&) {
  WriteWarning("WebSocket: unexpected text message received");
  Broken();
}

void Channel_Http::DoConnect() {
  const char* address = client->Address();
  secure = IsSecureAddress(address);
  // Only a process given OpenSSL's variables changes the socket's set-up.
  if (secure && !qEnvironmentVariableIsEmpty("SSL_CERT_FILE")) {
    const QList<QSslCertificate> authorities = EnvironmentAuthorities();
    if (!authorities.isEmpty()) {
      QSslConfiguration configuration = socket->sslConfiguration();
      configuration.addCaCertificates(authorities);
      socket->setSslConfiguration(configuration);
    }
  }
  socket->open(Channel_WebSocketUrl(address, client->PortNum()));
}

void Channel_Http::timerEvent(QTimerEvent* event) {
  if (event->timerId() != ping_timer) {
    QObject::timerEvent(event);
    return;
  }
  if (message_received) {
    message_received = false;
    socket->ping(QByteArray());
    return;
  }
  WriteWarning("WebSocket ping-pong time out");
  Broken();
}
