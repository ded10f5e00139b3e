// Remote files: one GET per URL and run into a memory cache, the replies
// that fill it and wake the remote built-ins (alarm class 64). Only http
// and https are fetched, certificate errors are never ignored, and no URL
// is logged with its user name or password.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QUrl>
#include <map>

#include "error/errors.h"
#include "persist/lfwatch.h"
#include "persist/lowfile.h"
#include "util/alarm.h"

namespace {

constexpr uint32_t LARGEBLOCK = 32768;
// The reply's property that names its cache entry: a redirected reply
// reports another URL than the one asked for.
const char KEYPROPERTY[] = "vylkey";

QNetworkAccessManager* LowFile_network = nullptr;
// URL text to content for the whole run; empty content stands for a
// request in flight or a reply that brought nothing.
std::map<std::string, QByteArray>* LowFile_remote = nullptr;

std::map<std::string, QByteArray>& Remote() {
  if (!LowFile_remote) LowFile_remote = new std::map<std::string, QByteArray>();
  return *LowFile_remote;
}

// The URL as logged: without user name and password.
std::string Shown(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo).toStdString(); }

// A reply's error text may quote the URL it was given: quoted without its
// user name and password.
std::string ShownError(const QUrl& url, QString text) {
  if (!url.userInfo().isEmpty()) {
    QString shown = url.toString(QUrl::RemoveUserInfo);
    text.replace(url.toString(), shown);
    text.replace(QString::fromUtf8(url.toEncoded()), shown);
    text.replace(url.toDisplayString(), shown);
    if (!url.password().isEmpty()) text.replace(url.password(), QStringLiteral("***"));
  }
  return text.toStdString();
}

void RequestUrl(const QUrl& url, const std::string& key) {
  Remote()[key] = QByteArray();
  std::string shown = Shown(url);
  QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
    WriteWarning("Url not requested - only http and https are fetched: %s", shown.c_str());
    return;
  }
  WriteWarning("Requesting url %s", shown.c_str());
  if (!LowFile_network) {
    LowFile_network = new QNetworkAccessManager();
    LowFile_Connect(LowFile_network, SIGNAL(finished(QNetworkReply*)), &QNetworkAccessManager::finished,
                    SLOT(NetworkReplyFinished(QNetworkReply*)), &LowFile::NetworkReplyFinished);
    LowFile_Connect(LowFile_network, SIGNAL(sslErrors(QNetworkReply*, QList<QSslError>)),
                    &QNetworkAccessManager::sslErrors,
                    SLOT(NetworkReplySslErrors(QNetworkReply*, QList<QSslError>)),
                    &LowFile::NetworkReplySslErrors);
    WriteWarning("Build SSL version %s", QSslSocket::sslLibraryBuildVersionString().toUtf8().constData());
    WriteWarning("Run-Time SSL version %s", QSslSocket::sslLibraryVersionString().toUtf8().constData());
  }
  QNetworkReply* reply = LowFile_network->get(QNetworkRequest(url));
  reply->setProperty(KEYPROPERTY, QByteArray::fromStdString(key));
}

// The cached content of a URL, or null after requesting it.
const QByteArray* Lookup(const String& text) {
  std::string given;
  if (!LowFile_Path(text, given)) return nullptr;
  QUrl url(QString::fromStdString(given));
  std::string key = url.toString().toStdString();
  auto found = Remote().find(key);
  if (found != Remote().end()) return &found->second;
  RequestUrl(url, key);
  return nullptr;
}

}  // namespace

Natural LowFile::RemoteSize(const String& url) {
  const QByteArray* content = Lookup(url);
  return content ? (Natural)content->size() : 0;
}

String LowFile::GetRemoteLargeBlock(const String& url, Natural n) {
  const QByteArray* content = Lookup(url);
  if (!content) return String();
  // In 64 bits: block 131,073 starts 4 GiB on, not where block 1 does.
  uint64_t start = (uint64_t)LARGEBLOCK * (uint32_t)(n - 1);
  uint64_t size = (uint64_t)content->size();
  if (start >= size) return String();
  uint64_t length = std::min<uint64_t>(LARGEBLOCK, size - start);
  return String(content->constData() + start, (uint32_t)length);
}

void LowFile::NetworkReplyFinished(QNetworkReply* reply) {
  std::string key = reply->property(KEYPROPERTY).toByteArray().toStdString();
  QUrl url = reply->request().url();
  std::string shown = Shown(url);
  QByteArray data = reply->readAll();
  if (reply->error() != QNetworkReply::NoError)
    WriteWarning("Network error while requesting %s - %u - %s", shown.c_str(), (unsigned)reply->error(),
                 ShownError(url, reply->errorString()).c_str());
  WriteWarning("Reply finished %s", shown.c_str());
  if (!key.empty()) Remote()[key] = data;
  Alarm::Force(-64);
  reply->deleteLater();
}

void LowFile::NetworkReplySslErrors(QNetworkReply* reply, const QList<QSslError>& errors) {
  QUrl url = reply->request().url();
  std::string shown = Shown(url);
  for (const QSslError& error : errors)
    WriteWarning("SSL error encountered while requesting %s - %u - %s", shown.c_str(),
                 (unsigned)error.error(), ShownError(url, error.errorString()).c_str());
}
