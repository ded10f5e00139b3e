// The web view kind: what it loads of its record, the program's error page,
// and the links that leave it for the desktop.
#include "webview/control_web.h"

#include <QDesktopServices>
#include <QSizePolicy>
#include <QWebEngineLoadingInfo>
#include <algorithm>

#include "error/errors.h"
#include "render/control_state.h"
#include "util/autounlo.h"

namespace {

// The schemes the engine shows itself; it hands any other to the desktop.
bool Control_WebShownScheme(const QString& scheme) {
  static const char* const SHOWN[] = {"http", "https", "file", "data", "about", "blob", "javascript", "qrc"};
  for (const char* s : SHOWN)
    if (scheme == QLatin1String(s)) return true;
  return false;
}

void Control_WebRefusedWarning(const QUrl& url) {
  WriteWarning("Web view link of scheme \"%s\" not opened", url.scheme().left(40).toUtf8().constData());
}

}  // namespace

bool Control_WebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool) {
  if (type == NavigationTypeLinkClicked) {
    Control_WebOpenLink(url);
  } else if (Control_WebShownScheme(url.scheme())) {
    refused.clear();
    return true;
  } else {
    Control_WebRefusedWarning(url);
  }
  refused = url;
  return false;
}

Control_WebViewInstance::Control_WebViewInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent), webpage(new Control_WebEnginePage()) {
  setPage(webpage);
  // Only a load that failed is one: the engine ends a refused link or a
  // load that another replaced as stopped, and the page stays.
  connect(webpage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) LoadFinished(true);
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
    // A refused navigation to a scheme of the desktop ends as a failure.
    if (info.url() == webpage->refused) return;
    LoadFinished(false);
  });
}

Control_WebViewInstance::~Control_WebViewInstance() {
  BeforeDestruction();
  delete webpage;
}

void Control_WebViewInstance::LinkClicked(const QUrl& url) { Control_WebOpenLink(url); }

void Control_WebViewInstance::LoadFinished(bool ok) {
  if (ok) return;
  AutoUnlocker<String> frame;
  Start();
  const QString html = Control_QString(EvalAt(Control_state.labelat, 2).GetStringOrEmpty());
  Stop();
  setHtml(html, QUrl());
}

void Control_WebViewInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  SetStyle();
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalStretch(int(std::min<Natural>(Eval(s.xweight).GetNaturalOrZero(), 255)));
  policy.setVerticalStretch(int(std::min<Natural>(Eval(s.yweight).GetNaturalOrZero(), 255)));
  SetSizePolicy(policy);
}

void Control_WebViewInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  const QString text = Control_EvalText(*this, s.label);
  // The same label leaves the view alone: a page the user moved on to
  // stays.
  if (text == oldurl) return;
  if (!text.isEmpty())
    load(QUrl::fromUserInput(text));
  else
    setHtml(Control_QString(EvalAt(s.labelat, 1).GetStringOrEmpty()), QUrl());
  oldurl = text;
}

bool Control_WebOpenLink(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
      scheme == QStringLiteral("mailto"))
    return QDesktopServices::openUrl(url);
  Control_WebRefusedWarning(url);
  return false;
}

void Control_WebInstall() { Control_SetKind(25, Control_MakeKind<Control_WebViewInstance>); }
