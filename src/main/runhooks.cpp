// The shell's side of the program's hooks: remote invocations, tray-message
// clicks, pasted images, images by address, position reports and interface
// calls reach the program's reserved methods and columns; and the shell's
// own system methods (garbage collection, position request, transient
// alerts, tray messages).
#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>
#include <string>

#include "error/errors.h"
#include "main/run.h"
#include "main/runstate.h"
#include "util/autounlo.h"

namespace {

// The alert stays up for ALERTMS before its single-shot timer hides it; TRAYMESSAGEMS is the
// display time handed to the tray's own message.
constexpr int ALERTMS = 4000;
constexpr int TRAYMESSAGEMS = 10000;

// Both are built on the first alert and kept until StopHooks; the timer is the window's child, so
// deleting the window deletes it too.
QSplashScreen* ephemeralalert = nullptr;
QTimer* hidealerttimer = nullptr;

// Strips whitespace at both ends, and a view of nothing but whitespace becomes empty: "  Hi \n"
// gives "Hi".
std::string_view Trim(std::string_view s) {
  const char* space = " \t\n\r\f\v";
  size_t first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(space);
  return s.substr(first, last - first + 1);
}

}  // namespace

bool Run::GarbageCollectionRequested() { return Run_state.shouldcollectgarbage; }

// While running with no method, the call is dropped and returns false. A method that takes it
// returns true. Otherwise, when the method refuses or the program is not running yet, the
// parameters are queued and a step is asked for.
bool Run::RemoteInvoke(const std::string& parameters) {
  Run_State& s = Run_state;
  if (Running()) {
    if (!s.calls.remoteinvokemethod) return false;  // dropped
    AutoUnlocker<String> frame;
    if (s.calls.remoteinvokemethod(parameters)) return true;
  }
  s.remoteinvokes.push_back(parameters);
  SpeedUp();
  return false;
}

void Run::FileDialogCompleted0(const char* id, const char* names) {
  FileDialogCompleted(id ? id : "", names ? names : "");
}

// Only a tray message shown in this run leaves an identification; a click before that does
// nothing.
void Run::SystemTrayIconMessageClicked() {
  if (Run_state.haslasttraymessage)
    IdentifiedSystemTrayIconMessageClicked(Run_state.lasttraymessageidentification);
}

// True only when the program's method took the identifier. A refusal queues it for TrayStep, and a
// refusal there queues it again, so it waits for a later step.
bool Run::IdentifiedSystemTrayIconMessageClicked(const std::string& identifier) {
  Run_State& s = Run_state;
  if (!s.calls.traymessagemethod) return false;  // dropped
  AutoUnlocker<String> frame;
  if (s.calls.traymessagemethod(identifier)) return true;
  s.traymessages.push_back(identifier);
  SpeedUp();
  return false;
}

// Takes the newest queued click first, from the back of the queue.
bool Run::TrayStep() {
  auto& queue = Run_state.traymessages;
  if (queue.empty()) return false;
  std::string last = std::move(queue.back());
  queue.pop_back();
  return IdentifiedSystemTrayIconMessageClicked(last);
}

// Without the "Image" method nothing is made or uploaded and the name is empty. Otherwise each key
// byte becomes two uppercase hex digits, so a byte 0x3F gives "3F" and the name is twice the key's
// length.
std::string Run::PasteImage(const std::string& bytes) {
  if (!Run_state.calls.newimage) return std::string();  // no "Image": nothing to name it by
  AutoUnlocker<String> frame;
  Recno_Ref image = Run_state.calls.newimage();
  String key = image->GuidLidString();
  static const char HEX[] = "0123456789ABCDEF";
  std::string id;
  for (uint32_t i = 0; i < key.Length(); ++i) {
    unsigned char c = (unsigned char)key.Str()[i];
    id += HEX[c >> 4];
    id += HEX[c & 15];
  }
  UploadImage(id, bytes);
  return id;
}

Natural Run::ImageSectionCount(const String& url) {
  if (!Run_state.calls.imagesectioncount) return 0;
  AutoUnlocker<String> frame;
  return Run_state.calls.imagesectioncount(url).GetNaturalOrZero();
}

// A missing method, a null value or a null string all give an empty string, never a null one.
String Run::ImageSectionContent(const String& url, Natural section) {
  if (!Run_state.calls.imagesectioncontent) return String("");
  Recno_Ref value = Run_state.calls.imagesectioncontent(url, section);
  String text = value.ref ? value->GetString() : String();
  return text.IsNull() ? String("") : text;
}

Natural Run::ImageSizeLimit() {
  if (!Run_state.calls.imagesizelimit) return 0;
  AutoUnlocker<String> frame;
  return Run_state.calls.imagesizelimit().GetNaturalOrZero();
}

// Every request goes straight to the unavailable path, which runs the program's method now or
// flags it for PositionStep.
bool Run::RequestPosition() {
  WriteWarning("Qt does not support location permissions");
  return PositionUnavailable();
}

// True when there is no method or it ran; a refusal sets the flag that PositionStep retries.
bool Run::PositionUnavailable() {
  Run_State& s = Run_state;
  WriteWarning("Position unavailable");
  if (!s.calls.positionunavailablemethod) return true;
  AutoUnlocker<String> frame;
  bool ran = s.calls.positionunavailablemethod();
  if (!ran) {
    s.positionunavailable = true;
    SpeedUp();
  }
  return ran;
}

// A refused update is kept for PositionStep; a newer one overwrites it, so only the latest
// position waits.
bool Run::PositionUpdated(double latitude, double longitude, double altitude) {
  Run_State& s = Run_state;
  WriteWarning("Position updated");
  if (!s.calls.positionupdatedmethod) return true;
  AutoUnlocker<String> frame;
  bool ran = s.calls.positionupdatedmethod(latitude, longitude, altitude);
  if (!ran) {
    s.positionlatitude = latitude;
    s.positionlongitude = longitude;
    s.positionaltitude = altitude;
    s.positionupdated = true;
    SpeedUp();
  }
  return ran;
}

// Each flag is cleared before its retry because a second refusal sets it again. Unavailability
// goes first; when it runs, a waiting update stays flagged for the next step.
bool Run::PositionStep() {
  Run_State& s = Run_state;
  if (s.positionunavailable) {
    s.positionunavailable = false;
    if (PositionUnavailable()) return true;
  }
  if (s.positionupdated) {
    s.positionupdated = false;
    if (PositionUpdated(s.positionlatitude, s.positionlongitude, s.positionaltitude)) return true;
  }
  return false;
}

// The program counts steps from one: step 0 arrives as 1. Without a method the call counts as
// done.
bool Run::Api(const std::string& url, uint32_t step) {
  if (!Run_state.calls.apimethod) return true;
  AutoUnlocker<String> frame;
  return Run_state.calls.apimethod(url, step + 1);
}

void Run::InputSignature(std::string_view, std::string_view, Natural, Natural, Natural) {
  // No signature pad on this platform: the modal state opens and closes.
  EnterModal();
  LeaveModal();
}

void Run::ConnectingCountChanged(Natural) {}
void Run::ConnectionsCountChanged(Natural) {}
void Run::ClashCountChanged(Natural) {}
void Run::PendingReadsChanged(Natural) {}

// The text is measured in the alert's own 40-pixel black font, and the gray pixmap adds 80 pixels
// each way around it. Each call restarts the timer, so a new alert keeps the window up for a full
// ALERTMS.
void Run::ShowEphemeralAlert(std::string_view message) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;  // windowless
  if (!ephemeralalert) {
    QPixmap empty(100, 100);
    empty.fill(Qt::gray);
    ephemeralalert = new QSplashScreen(empty, Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    QFont font = ephemeralalert->font();
    font.setPixelSize(40);
    font.setWeight(QFont::Black);
    ephemeralalert->setFont(font);
    hidealerttimer = new QTimer(ephemeralalert);
    hidealerttimer->setInterval(ALERTMS);
    hidealerttimer->setSingleShot(true);
    QObject::connect(hidealerttimer, &QTimer::timeout, ephemeralalert, &QWidget::hide);
  }
  QString text = QString::fromUtf8(message.data(), (qsizetype)message.size());
  QTextDocument document;
  document.setDefaultFont(ephemeralalert->font());
  if (Qt::mightBeRichText(text))
    document.setHtml(text);
  else
    document.setPlainText(text);
  QSize size = document.size().toSize();
  QPixmap pixmap(size.width() + 80, size.height() + 80);
  pixmap.fill(Qt::gray);
  ephemeralalert->setPixmap(pixmap);
  ephemeralalert->showMessage(text, Qt::AlignHCenter | Qt::AlignVCenter, Qt::white);
  ephemeralalert->show();
  ephemeralalert->raise();
  hidealerttimer->start();
}

// Splits at the first '|' and trims both sides: "Done | 3 files" gives "Done" and "3 files", and
// "hello" gives "hello" with an empty body. An empty title gives a fixed title, with the whole
// untrimmed message as the body: "| x" keeps "| x".
std::pair<std::string, std::string> Run::SplitTrayMessage(std::string_view message) {
  size_t bar = message.find('|');
  std::string_view title = Trim(message.substr(0, bar));
  std::string_view body = bar == std::string_view::npos ? std::string_view() : Trim(message.substr(bar + 1));
  if (title.empty()) return {"Tenvale", std::string(message)};
  return {std::string(title), std::string(body)};
}

// Only the latest identifier is kept, so a click on an older message reports the newest one.
void Run::ShowSystemTrayIconMessage(std::string_view message, std::string_view identifier) {
  QSystemTrayIcon* tray = Run_TrayIcon();
  if (!tray) return;  // windowless: no tray icon
  std::pair<std::string, std::string> split = SplitTrayMessage(message);
  Run_state.haslasttraymessage = true;
  Run_state.lasttraymessageidentification = std::string(identifier);
  tray->showMessage(QString::fromStdString(split.first), QString::fromStdString(split.second),
                    QSystemTrayIcon::Information, TRAYMESSAGEMS);
}

// The pointers are cleared so that a later alert builds the window and timer again.
void Run::StopHooks() {
  delete ephemeralalert;  // its timer with it
  ephemeralalert = nullptr;
  hidealerttimer = nullptr;
}
