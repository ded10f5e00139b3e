// The web view kind (25): an embedded web engine view that shows the
// program's address, or its HTML when there is none, and the program's
// error page when a load fails. Links the user clicks never navigate the
// view: they open with the desktop's handler, and only for the schemes a
// browser or mail program should get.
//
// The engine is large: the kind lives in a library of its own that vyl
// links and installs (Control_WebInstall), so nothing else links it.
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "render/control_common.h"

// The kind's meta-object glue.
class Control_WebView : public QWebEngineView {
  Q_OBJECT
 public:
  explicit Control_WebView(QWidget* parent) : QWebEngineView(parent) {}

 public Q_SLOTS:
  virtual void LinkClicked(const QUrl& url) = 0;
  virtual void LoadFinished(bool ok) = 0;
};

// The view's page: a clicked link goes to the desktop's handler and is
// refused; every other navigation (the view's own loads, redirects, forms,
// history) takes place, but one to a scheme the engine would hand to the
// desktop itself (mailto, a program's own): that is refused with a warning.
class Control_WebEnginePage : public QWebEnginePage {
 public:
  Control_WebEnginePage() : QWebEnginePage(static_cast<QObject*>(nullptr)) {}

  // The last navigation refused: the engine reports it as a failed load,
  // which is none.
  QUrl refused;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class Control_WebViewInstance : public Control_Leaf<Control_WebView, true> {
 public:
  Control_WebViewInstance(const Recno_Ref& record, QWidget* parent);
  // The page goes before the view.
  ~Control_WebViewInstance() override;

  void LinkClicked(const QUrl& url) override;
  // A failed load shows "Control_LabelAt" (record, 2), read in a read step
  // of its own. A load the engine stopped (a refused link, a load another
  // replaced) is no failure: it never comes here.
  void LoadFinished(bool ok) override;
  // The style and the stretches.
  void HiddenUpdate() override;
  // "Control_Label" loaded when it changed: an address, or when empty the
  // HTML of "Control_LabelAt" (record, 1).
  void VisibleUpdate() override;

  // The label last applied; "NOTSET" before the first, so that even an
  // empty label loads once.
  QString oldurl = QStringLiteral("NOTSET");

 private:
  Control_WebEnginePage* webpage;
};

// Hands a link to the desktop's handler when its scheme is http, https or
// mailto; any other (a file, data, a program's own scheme) is refused with
// a warning. True when the desktop took it.
bool Control_WebOpenLink(const QUrl& url);

// Installs the kind's construction for code 25.
void Control_WebInstall();
