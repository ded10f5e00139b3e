// The Qt application objects: the windowless one and the graphical one.
// Their slots only forward to the modules; the graphical one also picks up
// the hand-overs of joining instances and the desktop's requests.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QPrinter>
#include <QSessionManager>
#include <QSslError>

class QNetworkReply;

class Main_Blind : public QCoreApplication {
  Q_OBJECT

 public:
  Main_Blind(int& argc, char** argv) : QCoreApplication(argc, argv) {}

 public Q_SLOTS:
  void MainStep();
  void ConnectionBroken(unsigned cid, size_t magic);
  void ConnectionRead(unsigned cid, size_t magic, const QList<QByteArray>& tokens);
  void Rescan(const QString& path);
  void NetworkReplyFinished(QNetworkReply* reply);
  void NetworkReplySslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
};

class Main_Application : public QApplication {
  Q_OBJECT

 public:
  Main_Application(int& argc, char** argv);

  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void timerEvent(QTimerEvent* event) override;

 public Q_SLOTS:
  void MainStep();
  void ClipboardChanged();
  // The focus moved: while the loop runs, the controls on both widgets'
  // parent chains read their focus again.
  void FocusChanged(QWidget* old, QWidget* now);
  void ConnectionBroken(unsigned cid, size_t magic);
  void ConnectionRead(unsigned cid, size_t magic, const QList<QByteArray>& tokens);
  void CommitDataRequest(QSessionManager& manager);
  // The print preview's requests and the queued print dialogs.
  void PreviewRequested(QPrinter* printer);
  void PreviewFinished(int result);
  void OpenPreview();
  void OpenPrintDialog();
  void Rescan(const QString& path);
  void NetworkReplyFinished(QNetworkReply* reply);
  void NetworkReplySslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
  // The page-setup, file and signature dialogs, queued so that none opens
  // inside a step.
  void DelayedPageSetup();
  void DelayedInputFileName(bool existing, bool multiple, const QString& caption, const QString& directory,
                            const QString& filters, const QString& defaultfilter, const QString& identifier);
  void DelayedInputSignature(const QString& identifier, const QString& file, unsigned width, unsigned height,
                             unsigned flags);
};
