// Test support: the test server peer as a child process, its commands and
// events, and throwaway certificates for wss.
#include "support/testpeer.h"

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>

#include "support/commandline.h"
#include "support/testpaths.h"
#include "support/warnlog.h"

namespace {

// The interpreter is given by absolute path, so the child does not depend on PATH.
const char kPython[] = "/usr/bin/python3";

// Each token becomes a lower-case hex string, in the form the peer's steps take bytes.
QJsonArray HexList(const std::vector<QByteArray>& tokens) {
  QJsonArray list;
  for (const QByteArray& t : tokens) list.append(QString::fromLatin1(t.toHex()));
  return list;
}

QJsonArray IntList(const std::vector<int>& values) {
  QJsonArray list;
  for (int v : values) list.append(v);
  return list;
}

QString Hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

}  // namespace

TestPeer::TestPeer() = default;

TestPeer::~TestPeer() { Stop(); }

// Any earlier peer is stopped and all its state cleared before the launch. The peer listens on
// port 0 and must report the port it got as its first output line, "PORT n"; every later line is a
// JSON event. On false, Error() tells why.
bool TestPeer::Start(const PeerOptions& options, int timeoutms) {
  EnsureCoreApplication();
  Stop();
  options_ = options;
  port_ = 0;
  events_.clear();
  taken_.clear();
  pending_.clear();
  error_.clear();
  process_ = std::make_unique<QProcess>();
  QStringList args;
  args << QString::fromStdString(TestPaths_SourceDir() + "/tools/peer/peer.py");
  QString host = QString::fromStdString(options.host);
  // An IPv6 host is bracketed so that "host:0" keeps the port apart from the host.
  if (host.contains(':')) host = "[" + host + "]";
  args << "--listen" << host + ":0";
  if (options.transport == PeerTransport::Ws) args << "--ws";
  if (options.transport == PeerTransport::Wss)
    args << "--wss" << QString::fromStdString(options.cert) << QString::fromStdString(options.key);
  args << "--lifetime" << QString::number(options.lifetimeseconds);
  if (options.fixed) args << "--fixed" << PeerFixedText(*options.fixed);
  process_->setProgram(kPython);
  process_->setArguments(args);
  // Standard error is kept apart from standard output so it cannot break the JSON lines; Error()
  // reads it.
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->start();
  if (!process_->waitForStarted(timeoutms)) {
    error_ = "the peer did not start: " + process_->errorString().toStdString();
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  // This waits for a whole first line, for the process to end, or for timeoutms counted from here,
  // whichever comes first.
  while (!pending_.contains('\n') && process_->state() == QProcess::Running) {
    int left = timeoutms - int(clock.elapsed());
    if (left <= 0 || !process_->waitForReadyRead(left)) break;
    pending_ += process_->readAllStandardOutput();
  }
  int end = pending_.indexOf('\n');
  // Anything after the first line stays in pending_ for ReadLines.
  QByteArray first = end < 0 ? QByteArray() : pending_.left(end);
  if (end >= 0) pending_.remove(0, end + 1);
  // toInt gives 0 for text that is not a number, which the <= 0 test catches along with negative
  // ports.
  if (!first.startsWith("PORT ") || (port_ = first.mid(5).trimmed().toInt()) <= 0) {
    error_ = "no port from the peer: \"" + first.toStdString() + "\"";
    port_ = 0;
    return false;
  }
  // From here, lines are filed whenever output arrives during an event loop. The direct call files
  // lines already buffered with the port line.
  QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, [this] { ReadLines(); });
  ReadLines();
  return true;
}

// Reading standard error consumes it, so a later call reports only what arrived since.
std::string TestPeer::Error() const {
  std::string text = error_;
  if (process_) {
    QByteArray err = process_->readAllStandardError();
    if (!err.isEmpty()) text += (text.empty() ? "" : "; ") + err.toStdString();
  }
  return text;
}

qint64 TestPeer::Pid() const { return process_ ? process_->processId() : 0; }

bool TestPeer::Running() const { return process_ && process_->state() == QProcess::Running; }

std::string TestPeer::Address() const {
  switch (options_.transport) {
    case PeerTransport::Tcp:
      return options_.host;
    case PeerTransport::Ws:
      return options_.host.find(':') != std::string::npos ? "ws://[" + options_.host + "]"
                                                          : "ws://" + options_.host;
    case PeerTransport::Wss:
      return "wss://localhost";
  }
  return options_.host;
}

// Every complete line becomes one event, and a partial line waits in pending_ for the rest. A line
// that is not a JSON object is kept as an "unreadable" event with its raw text. taken_ grows with
// events_, index for index.
void TestPeer::ReadLines() {
  if (!process_) return;
  pending_ += process_->readAllStandardOutput();
  for (int end; (end = pending_.indexOf('\n')) >= 0;) {
    QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    QJsonParseError failure;
    QJsonDocument doc = QJsonDocument::fromJson(line, &failure);
    QJsonObject event;
    if (doc.isObject()) {
      event = doc.object();
    } else {
      event["ev"] = "unreadable";
      event["line"] = QString::fromUtf8(line);
    }
    events_.push_back(event);
    taken_.push_back(false);
  }
}

// Nothing is written when the peer is not running. Each command is one compact JSON line.
void TestPeer::Command(const QJsonObject& command) {
  if (!Running()) return;
  process_->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
}

// True only for a "done" answer. An "error" answer or a timeout, which gives an empty object,
// yields false.
bool TestPeer::Call(QJsonObject command, int timeoutms) {
  return CallFor(std::move(command), timeoutms)["ev"] == "done";
}

// Each call gets a fresh tag ("t1", "t2", ...), so an answer is matched to its own command even
// when other events come between.
QJsonObject TestPeer::CallFor(QJsonObject command, int timeoutms) {
  QString tag = "t" + QString::number(++tag_);
  command["tag"] = tag;
  Command(command);
  return Await(
      [&](const QJsonObject& e) {
        return e["tag"].toString() == tag && (e["ev"] == "done" || e["ev"] == "error");
      },
      timeoutms);
}

// The numbers are widened to qint64 so that 32-bit values above 2^31 keep their value in JSON.
bool TestPeer::Identity(const PeerIdentity& identity) {
  return Call({{"cmd", "identity"},
               {"signature", qint64(identity.signature)},
               {"seed", qint64(identity.seed)},
               {"backends", qint64(identity.backends)},
               {"fold", identity.fold}});
}

bool TestPeer::Forget(quint32 signature) {
  return Call({{"cmd", "forget"}, {"signature", qint64(signature)}});
}

QJsonObject TestPeer::AwaitHello(int conn, int timeoutms) { return AwaitEvent("hello", conn, timeoutms); }

QJsonObject TestPeer::AwaitReply(int conn, int timeoutms) { return AwaitEvent("reply", conn, timeoutms); }

namespace {

// The JSON integer is truncated to its low 32 bits.
quint32 Word(const QJsonValue& v) { return quint32(v.toInteger()); }

// An answer other than "done", including the empty object of a timeout, gives a log with ok false
// and no entries.
PeerLog ReadLog(const QJsonObject& answer) {
  PeerLog log;
  if (answer["ev"] != "done") return log;
  log.ok = true;
  for (const QJsonValue& v : answer["messages"].toArray()) {
    QJsonObject e = v.toObject();
    PeerLogEntry entry;
    entry.seq = e["seq"].toInt();
    entry.signature = Word(e["signature"]);
    entry.conn = e["conn"].toInt();
    entry.backend = e["backend"].toInt();
    entry.cls = e["class"].toString();
    entry.id = Word(e["id"]);
    entry.endpoint = e["endpoint"].toString();
    entry.body = e["body"].toString();
    entry.size = e["size"].toInt();
    log.entries.push_back(entry);
  }
  log.reused = answer["reused"].toArray();
  log.repeated = answer["repeated"].toArray();
  log.disorder = answer["disorder"].toArray();
  for (const QJsonValue& v : answer["identities"].toArray())
    log.identities.push_back(PeerIdentityOf(v.toObject()));
  return log;
}

}  // namespace

bool TestPeer::Cipher(int conn, bool on) { return Call({{"cmd", "config"}, {"conn", conn}, {"cipher", on}}); }

bool TestPeer::CipherKey(int conn, quint32 signature, quint32 seed) {
  return Call({{"cmd", "config"}, {"conn", conn}, {"key", QJsonArray{qint64(signature), qint64(seed)}}});
}

// A conn of 0 leaves the conn field out of the command.
bool TestPeer::Fixed(quint64 value, int conn) {
  QJsonObject command{{"cmd", "config"}, {"fixed", PeerFixedText(value)}};
  if (conn != 0) command["conn"] = conn;
  return Call(command);
}

PeerLog TestPeer::Log(int timeoutms) { return ReadLog(CallFor({{"cmd", "log"}}, timeoutms)); }

PeerLog TestPeer::Log(quint32 signature, int timeoutms) {
  return ReadLog(CallFor({{"cmd", "log"}, {"signature", qint64(signature)}}, timeoutms));
}

bool TestPeer::Do(int conn, const QJsonArray& steps, int timeoutms) {
  QJsonObject command;
  command["cmd"] = "do";
  command["conn"] = conn;
  command["steps"] = steps;
  return Call(command, timeoutms);
}

// Every pass scans all events from the first, returns the first one not yet taken that matches,
// and marks it taken so it is never returned again. Returned events stay in events_ for Events().
// An empty object means a timeout, no process, or a peer that ended without a match.
QJsonObject TestPeer::Await(const std::function<bool(const QJsonObject&)>& match, int timeoutms) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    for (size_t i = 0; i < events_.size(); ++i) {
      if (!taken_[i] && match(events_[i])) {
        taken_[i] = true;
        return events_[i];
      }
    }
    int left = timeoutms - int(clock.elapsed());
    if (left <= 0 || !process_) return {};
    if (!Running()) {
      // Whatever the peer wrote before it ended is still to be read once.
      size_t before = events_.size();
      // After the peer has ended, its last output is read, and the search repeats only if that
      // produced new events.
      ReadLines();
      if (events_.size() == before) return {};
      continue;
    }
    QEventLoop loop;
    // Each loop waits at most 20 ms or until new output arrives. The ReadLines connection from
    // Start was made earlier, so Qt runs it first and the new lines are filed before this loop
    // quits.
    QTimer::singleShot(std::min(left, 20), &loop, &QEventLoop::quit);
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

// A conn of 0 matches an event of any connection.
QJsonObject TestPeer::AwaitEvent(const QString& ev, int conn, int timeoutms) {
  return Await(
      [&](const QJsonObject& e) { return e["ev"] == ev && (conn == 0 || e["conn"].toInt() == conn); },
      timeoutms);
}

// The connection number of the next "open" event. A timeout gives 0, since toInt of a missing
// field is 0.
int TestPeer::AwaitOpen(int timeoutms) { return AwaitEvent("open", 0, timeoutms)["conn"].toInt(); }

// The final ReadLines files any output the loop did not deliver through the signal.
void TestPeer::Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  ReadLines();
}

// The condition is checked before each pump, and each pump runs at most 10 ms. False when
// timeoutms runs out first.
bool TestPeer::PumpUntil(const std::function<bool()>& done, int timeoutms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    int left = timeoutms - int(clock.elapsed());
    if (left <= 0) return false;
    Pump(std::min(left, 10));
  }
  return true;
}

std::vector<QJsonObject> TestPeer::Events() const { return events_; }

// A seen count beyond the list is clamped, and seen is set to the current count for the next call.
// Events already taken by Await are still listed.
std::vector<QJsonObject> TestPeer::EventsAfter(size_t& seen) const {
  std::vector<QJsonObject> out(events_.begin() + long(std::min(seen, events_.size())), events_.end());
  seen = events_.size();
  return out;
}

std::vector<QJsonObject> TestPeer::EventsNamed(const QString& ev, int conn) const {
  std::vector<QJsonObject> out;
  for (const QJsonObject& e : events_)
    if (e["ev"] == ev && (conn == 0 || e["conn"].toInt() == conn)) out.push_back(e);
  return out;
}

// The "values" arrays of the "question" events with that name, in arrival order, over all
// connections.
std::vector<QJsonArray> TestPeer::QuestionValues(const QString& name) const {
  std::vector<QJsonArray> out;
  for (const QJsonObject& e : EventsNamed("question"))
    if (e["name"].toString() == name) out.push_back(e["values"].toArray());
  return out;
}

// Closing the write channel gives the peer end of input. The peer gets 3 s to finish, then SIGKILL
// and another 3 s wait. The signals are disconnected before the QProcess is deleted. Events stay
// readable until the next Start.
void TestPeer::Stop() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    process_->closeWriteChannel();
    if (!process_->waitForFinished(3000)) {
      qint64 pid = process_->processId();
      if (pid > 0) ::kill(pid_t(pid), SIGKILL);
      process_->waitForFinished(3000);
    }
  }
  process_->disconnect();
  process_.reset();
}

QByteArray PeerTokenBytes(const QJsonObject& event) {
  return QByteArray::fromHex(event["hex"].toString().toLatin1());
}

// The "wire" field is preferred when the event has one; otherwise "hex" is used.
QByteArray PeerWireBytes(const QJsonObject& event) {
  return QByteArray::fromHex((event.contains("wire") ? event["wire"] : event["hex"]).toString().toLatin1());
}

// Sixteen lower-case hex digits, zero-padded; for example 255 gives "00000000000000ff".
QString PeerFixedText(quint64 value) { return QString("%1").arg(value, 16, 16, QChar('0')); }

// This and the builders below each return one step object for Do; Do sends them as its steps
// array.
QJsonObject PeerAnswer(const std::vector<QByteArray>& tokens) {
  return {{"op", "answer"}, {"tokens", HexList(tokens)}};
}
QJsonObject PeerDelay(int ms) { return {{"op", "delay"}, {"ms", ms}}; }
QJsonObject PeerDrop() { return {{"op", "drop"}}; }
QJsonObject PeerClose(int code) { return {{"op", "close"}, {"code", code}}; }
QJsonObject PeerCloseMid(const QByteArray& token, int cut) {
  return {{"op", "closemid"}, {"token", Hex(token)}, {"cut", cut}};
}
QJsonObject PeerSplit(const std::vector<QByteArray>& tokens, const std::vector<int>& offsets, int pausems) {
  return {{"op", "split"}, {"tokens", HexList(tokens)}, {"at", IntList(offsets)}, {"pausems", pausems}};
}
QJsonObject PeerCoalesce(const std::vector<QByteArray>& tokens) {
  return {{"op", "coalesce"}, {"tokens", HexList(tokens)}};
}
QJsonObject PeerFragment(const QByteArray& token, const std::vector<int>& offsets) {
  return {{"op", "fragment"}, {"token", Hex(token)}, {"at", IntList(offsets)}};
}
QJsonObject PeerSilent() { return {{"op", "silent"}}; }
QJsonObject PeerResume() { return {{"op", "resume"}}; }
QJsonObject PeerFlip(const QByteArray& token, const std::vector<int>& offsets) {
  return {{"op", "corrupt"}, {"how", "flip"}, {"token", Hex(token)}, {"at", IntList(offsets)}};
}
QJsonObject PeerBadPrefix(quint32 prefix, const QByteArray& then) {
  return {{"op", "corrupt"}, {"how", "prefix"}, {"prefix", qint64(prefix)}, {"then", Hex(then)}};
}
QJsonObject PeerText(const QString& text) { return {{"op", "corrupt"}, {"how", "text"}, {"text", text}}; }
QJsonObject PeerRawBytes(const QByteArray& bytes) {
  return {{"op", "corrupt"}, {"how", "bytes"}, {"hex", Hex(bytes)}};
}
// A negative pending leaves the field out.
QJsonObject PeerConfirm(quint32 id, int backend, int pending) {
  QJsonObject step{{"op", "confirm"}, {"id", qint64(id)}, {"backend", backend}};
  if (pending >= 0) step["pending"] = pending;
  return step;
}
QJsonObject PeerPrefer(int backend) { return {{"op", "prefer"}, {"backend", backend}}; }
// A negative backend leaves the field out, as in PeerInvalidate.
QJsonObject PeerMessage(quint32 id, const QString& endpoint, const QByteArray& body, int backend) {
  QJsonObject step{{"op", "message"}, {"id", qint64(id)}, {"endpoint", endpoint}, {"body", Hex(body)}};
  if (backend >= 0) step["backend"] = backend;
  return step;
}
QJsonObject PeerInvalidate(quint32 id, int backend) {
  QJsonObject step{{"op", "invalidate"}, {"id", qint64(id)}};
  if (backend >= 0) step["backend"] = backend;
  return step;
}
// PeerExtra, PeerCut and PeerRef add one field to a copy of an existing step.
QJsonObject PeerExtra(QJsonObject step, const QByteArray& bytes) {
  step["extra"] = Hex(bytes);
  return step;
}
QJsonObject PeerCut(QJsonObject step, int bytes) {
  step["cut"] = bytes;
  return step;
}
QJsonObject PeerRef(QJsonObject step, int ref) {
  step["ref"] = ref;
  return step;
}
// This is a flip step marked with "wire": true.
QJsonObject PeerFlipWire(const QByteArray& token, const std::vector<int>& offsets) {
  QJsonObject step = PeerFlip(token, offsets);
  step["wire"] = true;
  return step;
}

// A negative usecount leaves the field out, here and in both PeerReplyNew forms.
QJsonObject PeerReply(quint32 code, int usecount) {
  QJsonObject step{{"op", "reply"}, {"code", qint64(code)}};
  if (usecount >= 0) step["usecount"] = usecount;
  return step;
}
QJsonObject PeerReplyNew(int usecount) {
  QJsonObject step{{"op", "reply"}, {"new", true}};
  if (usecount >= 0) step["usecount"] = usecount;
  return step;
}
QJsonObject PeerReplyNew(const PeerIdentity& identity, int usecount) {
  QJsonObject step = PeerReplyNew(usecount);
  step["signature"] = qint64(identity.signature);
  step["seed"] = qint64(identity.seed);
  step["backends"] = qint64(identity.backends);
  step["fold"] = identity.fold;
  return step;
}
QJsonObject PeerReplyCut(QJsonObject reply, int bytes) {
  reply["cut"] = bytes;
  return reply;
}
QJsonObject PeerReplyThen(QJsonObject reply, const std::vector<QByteArray>& tokens) {
  reply["then"] = HexList(tokens);
  return reply;
}
// An optional backend byte comes first. Then a little-endian 32-bit word: the low 30 bits of id,
// the top bit always set, and the next bit set only when pending is given. When pending is given,
// it follows as a second little-endian word. For example, id 5 with no backend and no pending
// gives 05 00 00 80; with pending 2 it gives 05 00 00 C0 02 00 00 00.
QByteArray PeerConfirmToken(quint32 id, int backend, int pending) {
  QByteArray out;
  if (backend >= 0) out.append(char(backend));
  quint32 word = (pending >= 0 ? 0xC0000000u : 0x80000000u) | (id & 0x3FFFFFFFu);
  for (quint32 w : {word, quint32(pending)}) {
    for (int i = 0; i < 4; ++i) out.append(char(w >> (8 * i)));
    if (pending < 0) break;
  }
  return out;
}
// A reply without a signature field gives the default identity.
PeerIdentity PeerIdentityOf(const QJsonObject& reply) {
  PeerIdentity identity;
  if (!reply.contains("signature")) return identity;
  identity.signature = quint32(reply["signature"].toInteger());
  identity.seed = quint32(reply["seed"].toInteger());
  identity.backends = quint32(reply["backends"].toInteger());
  identity.fold = reply["fold"].toBool();
  return identity;
}
// The logged warnings come first, then every event except "done" answers, one compact JSON line
// each.
std::string PeerDebug(const TestPeer& peer) {
  std::string out;
  for (const std::string& w : LoggedWarnings()) out += w + "\n";
  for (const QJsonObject& e : peer.Events())
    if (e["ev"].toString() != "done")
      out += QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString() + "\n";
  return out;
}

// A repeated record is dropped when the log entry with its seq has that endpoint; if several
// entries share the seq, the last one decides. A seq that matches no entry is kept.
QJsonArray PeerRepeatedBesides(const PeerLog& log, const QString& endpoint) {
  QJsonArray kept;
  for (const QJsonValue& r : log.repeated) {
    const int seq = r.toObject()["seq"].toInt();
    bool skip = false;
    for (const PeerLogEntry& e : log.entries)
      if (e.seq == seq) skip = e.endpoint == endpoint;
    if (!skip) kept.append(r);
  }
  return kept;
}

PeerIdentity PeerHelloIdentity(const QJsonObject& hello) {
  QJsonObject header = hello["header"].toObject();
  PeerIdentity identity;
  identity.signature = quint32(header["signature"].toInteger());
  // A zero or missing signature leaves the rest of the identity at its defaults.
  if (identity.signature == 0) return identity;
  identity.seed = quint32(header["seed"].toInteger());
  identity.backends = quint32(header["backends"].toInteger());
  identity.fold = header["fold"].toBool();
  return identity;
}

namespace {

// Output is merged so the error text has all of it. The run gets 60 s and fails on a crash or a
// nonzero exit code.
bool RunOpenssl(const std::string& directory, const QStringList& args, std::string* error) {
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(directory));
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("/usr/bin/openssl", args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error) *error = "openssl " + args.join(' ').toStdString() + ": " + p.readAll().toStdString();
    return false;
  }
  return true;
}

}  // namespace

// Three openssl runs in directory: a self-signed authority, a key and request for localhost, then
// the server certificate signed by the authority with the extensions of server.ext. out is filled
// only when all three succeed.
bool PeerCertificates_Make(const std::string& directory, PeerCertificates* out, std::string* error) {
  // The keys are on the P-256 curve and written without a passphrase (-nodes).
  const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  QFile ext(QString::fromStdString(directory + "/server.ext"));
  if (!ext.open(QIODevice::WriteOnly)) {
    if (error) *error = "cannot write " + directory + "/server.ext";
    return false;
  }
  // The subject names cover localhost and both loopback addresses, so either address family can be
  // checked against the certificate.
  ext.write(
      "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n"
      "basicConstraints=critical,CA:FALSE\n"
      "keyUsage=critical,digitalSignature,keyEncipherment\n"
      "extendedKeyUsage=serverAuth\n");
  ext.close();
  if (!RunOpenssl(
          directory,
          QStringList{"req", "-x509"} + ec +
              QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                          "/CN=vyl throwaway test authority", "-addext", "basicConstraints=critical,CA:TRUE",
                          "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
          error) ||
      !RunOpenssl(directory,
                  QStringList{"req"} + ec +
                      QStringList{"-keyout", "key.pem", "-out", "server.csr", "-subj", "/CN=localhost"},
                  error) ||
      !RunOpenssl(directory,
                  {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                   "-CAcreateserial", "-out", "cert.pem", "-days", "2", "-extfile", "server.ext"},
                  error))
    return false;
  out->ca = directory + "/ca.pem";
  out->cert = directory + "/cert.pem";
  out->key = directory + "/key.pem";
  return true;
}

// The certificates are added to the process-wide default configuration, so every later connection
// that uses the defaults trusts them. False when the file yields no certificate.
bool PeerCertificates_Trust(const std::string& cafile) {
  QList<QSslCertificate> certificates = QSslCertificate::fromPath(QString::fromStdString(cafile));
  if (certificates.isEmpty()) return false;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(certificates);
  QSslConfiguration::setDefaultConfiguration(configuration);
  return true;
}
