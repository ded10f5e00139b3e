// The application objects, their creation where a display may be missing,
// and the single-instance region with its hand-over and pick-up.
#include "platform/mainapp.h"

#include <unistd.h>

#include <QClipboard>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QSharedMemory>
#include <QTimerEvent>
#include <QWidget>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connect/protocol.h"
#include "error/errors.h"
#include "main/run.h"
#include "persist/lowfile.h"
#include "platform/main.h"
#include "platform/mainstyle.h"
#include "render/control.h"
#include "render/control_line.h"
#include "render/gui.h"
#include "render/screen.h"
#include "util/fastmem.h"
#include "util/setup.h"

namespace {

// Bytes in the single-instance region; a hand-over must fit in it, and Parse never reads past it.
constexpr int REGIONSIZE = 5000;
constexpr int PICKUPINTERVAL = 200;  // ms
const char REGIONPREFIX[] = "com.tenvale.client.";
// CreationHandler writes this raw to standard error; sizeof minus 1 leaves out the array's
// terminating NUL.
const char NODISPLAY[] = "Usage Error: Cannot open a display - add BLIND for a windowless run\n";

// Null until Main_CreateApplication and again after Main_DeleteApplication; a Main_Blind in
// windowless mode, else a Main_Application.
QCoreApplication* application = nullptr;
int argumentcount = 0;
// The process's own argv, unfiltered; both application objects are built on it and argumentcount.
char** arguments = nullptr;
// Null when windowless without join, or when neither create nor attach worked; Lock and Unlock
// need it non-null.
QSharedMemory* region = nullptr;
// Qt timer id of the pick-up timer, 0 when none was started.
int pickuptimer = 0;

// While the graphical application object is made, Qt's messages wait: when
// no display opens, only our line is written.
bool creating = false;
// The handler installed before creation; it is put back afterwards and gets every message outside
// creation, with Qt's default output when there was none.
QtMessageHandler previoushandler = nullptr;
struct Held {
  QtMsgType type;
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};
// Exists only while the graphical application object is being made.
std::vector<Held>* held = nullptr;

void CreationHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // A fatal message during creation is taken as a missing display: the usage line goes straight to
  // descriptor 2 and _exit(1) ends the process without exit handlers or Qt's abort.
  if (creating && type == QtFatalMsg) {
    ssize_t written = write(2, NODISPLAY, sizeof NODISPLAY - 1);
    (void)written;
    _exit(1);
  }
  // Other messages during creation are queued with their context and replayed only after the
  // object exists, so a failed display shows nothing but the usage line.
  if (creating) {
    held->push_back(Held{type, context.file, context.line, context.function, context.category, text});
    return;
  }
  if (previoushandler)
    previoushandler(type, context, text);
  else
    qt_message_output(type, context, text);
}

void Lock() { region->lock(); }
void Unlock() { region->unlock(); }

// A copy of the region's bytes without a NUL pair is not a message.
bool Parse(const char* copy, std::string& parameters) {
  // A first byte of 1 is the marker for a one-byte hand-over and stands for empty parameters.
  if (copy[0] == 1) {
    parameters.clear();
    return true;
  }
  // The message ends at the first NUL pair and keeps its final NUL: "OPEN\0f\0" followed by zeros
  // finds i = 6 and keeps 7 bytes; no pair within the region means no message.
  for (int i = 0; i + 1 < REGIONSIZE; ++i)
    if (copy[i] == 0 && copy[i + 1] == 0) {
      parameters.assign(copy, (size_t)i + 1);
      return true;
    }
  return false;
}

}  // namespace

void Main_Blind::MainStep() { Main_MainStep(); }
void Main_Blind::Rescan(const QString& path) { LowFile::RescanOnly(path); }
// Remote built-ins complete in a windowless run too.
void Main_Blind::NetworkReplyFinished(QNetworkReply* reply) { LowFile::NetworkReplyFinished(reply); }
void Main_Blind::NetworkReplySslErrors(QNetworkReply* reply, const QList<QSslError>& errors) {
  LowFile::NetworkReplySslErrors(reply, errors);
}

// The windowless object passes the whole token list on in one call, with no private copies.
void Main_Blind::ConnectionBroken(unsigned cid, size_t magic) { Protocol_::ProcessBroken(cid, magic); }

void Main_Blind::ConnectionRead(unsigned cid, size_t magic, const QList<QByteArray>& tokens) {
  Protocol_::ProcessReads(cid, magic, tokens);
}

// Connections and the filter are set up before the run can deliver anything to these slots.
Main_Application::Main_Application(int& argc, char** argv) : QApplication(argc, argv) {
  connect(clipboard(), &QClipboard::dataChanged, this, &Main_Application::ClipboardChanged);
  connect(this, &QApplication::focusChanged, this, &Main_Application::FocusChanged);
  connect(this, &QGuiApplication::commitDataRequest, this, &Main_Application::CommitDataRequest);
  installEventFilter(this);
  // Closing the last window does not quit the application.
  setQuitOnLastWindowClosed(false);
  setAttribute(Qt::AA_DontShowIconsInMenus);
  // A read-only line edit marked so by the program shows no frame.
  Main_Style::SetDarkenUneditable(Control_LineEditHidesFrame);
  // The application takes ownership of the style object.
  setStyle(new Main_Style);
  // A widget application: the built-ins reach the screen services.
  Screen::InstallHooks();
}

void Main_Application::MainStep() { Main_MainStep(); }
void Main_Application::ClipboardChanged() {
  // Clipboard changes outside a running run are ignored.
  if (Run::Running()) Screen::UpdateClipboard();
}
void Main_Application::FocusChanged(QWidget* old, QWidget* now) {
  // Both the widget losing focus and the one gaining it are told, the old one first, and only
  // while the run is running.
  if (!Run::Running()) return;
  Control::FocusTransferred(old);
  Control::FocusTransferred(now);
}
void Main_Application::Rescan(const QString& path) { LowFile::RescanOnly(path); }
void Main_Application::NetworkReplyFinished(QNetworkReply* reply) { LowFile::NetworkReplyFinished(reply); }
void Main_Application::NetworkReplySslErrors(QNetworkReply* reply, const QList<QSslError>& errors) {
  LowFile::NetworkReplySslErrors(reply, errors);
}

void Main_Application::ConnectionBroken(unsigned cid, size_t magic) { Protocol_::ProcessBroken(cid, magic); }

void Main_Application::PreviewRequested(QPrinter* printer) { Run::PreviewRequested(printer); }
void Main_Application::PreviewFinished(int) { Run::PreviewFinished(); }
void Main_Application::OpenPreview() { Screen::OpenPreview(); }
void Main_Application::OpenPrintDialog() { Screen::OpenPrintDialog(); }
void Main_Application::DelayedPageSetup() { Gui::DelayedPageSetup(); }

void Main_Application::DelayedInputFileName(bool existing, bool multiple, const QString& caption,
                                            const QString& directory, const QString& filters,
                                            const QString& defaultfilter, const QString& identifier) {
  Screen::InputFileName(existing, multiple, caption, directory, filters, defaultfilter, identifier);
}

void Main_Application::DelayedInputSignature(const QString& identifier, const QString& file, unsigned width,
                                             unsigned height, unsigned flags) {
  QByteArray id = identifier.toUtf8();
  QByteArray name = file.toUtf8();
  Run::InputSignature(std::string_view(id.constData(), size_t(id.size())),
                      std::string_view(name.constData(), size_t(name.size())), width, height, flags);
}

// Each token gets a private copy: the read path deciphers in place.
void Main_Application::ConnectionRead(unsigned cid, size_t magic, const QList<QByteArray>& tokens) {
  // Taken by value, the array still shares the caller's bytes until detach gives it its own.
  for (QByteArray token : tokens) {
    token.detach();
    Protocol_::ProcessRead(cid, magic, token.data(), size_t(token.size()));
  }
}

void Main_Application::timerEvent(QTimerEvent* event) {
  // Only the pick-up timer is handled here; any other id goes on to QApplication.
  if (event->timerId() != pickuptimer) {
    QApplication::timerEvent(event);
    return;
  }
  Main_PickUp();
}

bool Main_Application::eventFilter(QObject* watched, QEvent* event) {
  // A file-open event becomes the same NUL-separated form a hand-over carries, "OPEN\0name\0", and
  // is consumed.
  if (event->type() == QEvent::FileOpen) {
    QFileOpenEvent* open = static_cast<QFileOpenEvent*>(event);
    // Without a local file name the event's URL is passed in its encoded form.
    QString name = open->file().isEmpty() ? QString::fromUtf8(open->url().toEncoded()) : open->file();
    std::string parameters = "OPEN";
    parameters += '\0';
    parameters += name.toUtf8().toStdString();
    parameters += '\0';
    Run::RemoteInvoke(parameters);
    return true;
  }
  // Escape gives up the events that wait; it goes no further when some did.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      Gui::CancelFailedEvents())
    return true;
  return QApplication::eventFilter(watched, event);
}

// The loop is halted before stop and shutdown so no step runs between them; the close is marked
// premature before the modules go down.
void Main_Application::CommitDataRequest(QSessionManager&) {
  // No step may meet the modules once they are shut down.
  Run::HaltLoop();
  Main_SetPrematureClose();
  Run::Stop();
  Run::Shutdown();
  while (!QApplication::topLevelWidgets().isEmpty()) delete QApplication::topLevelWidgets().first();
}

int Main_Main(int argc, char** argv, int (*entry)(char**)) {
  // The pool is started first, before anything allocates from it.
  FastMemory<100>::Start();
  // Must come before Main_SetAsideQtOptions, which reads the windowless flag this sets.
  Main_SetArguments(argc, argv);
  // The argument array stays alive for the whole process.
  static std::vector<std::string> texts = Main_SetAsideQtOptions(argc, argv);
  // Static too: the pointers it holds point into texts' strings, and the list ends with a null
  // pointer as argv does.
  static std::vector<char*> array;
  for (std::string& t : texts) array.push_back(t.data());
  array.push_back(nullptr);
  int code = entry(array.data());
  // Whichever application object the entry made is deleted after it returns, its region first.
  Main_DeleteApplication();
  return code;
}

void Main_SetArguments(int argc, char** argv) {
  arguments = argv;
  argumentcount = argc;
  bool blind = false;
  // The program name never counts, and only an exact "BLIND" does.
  for (int i = 1; i < argc; ++i) blind = blind || strcmp(argv[i], "BLIND") == 0;
  Main_SetBlind(blind);
}

char** Main_OriginalArguments() { return arguments; }

std::vector<std::string> Main_SetAsideQtOptions(int argc, char** argv) {
  // What Qt's application objects take for themselves from the command line.
  static const char* const VALUED[] = {"platform",        "platformpluginpath",
                                       "platformtheme",   "plugin",
                                       "qwindowgeometry", "geometry",
                                       "qwindowtitle",    "title",
                                       "qwindowicon",     "icon",
                                       "display",         "name",
                                       "session",         "smkey",
                                       "style",           "stylesheet"};
  static const char* const FLAGS[] = {"reverse", "nograb", "dograb", "widgetcount", "testability", "sync"};
  std::vector<std::string> kept;
  // The program name is always kept.
  if (argc > 0) kept.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The QML debugger options are dropped in every mode.
    if (a.rfind("-qmljsdebugger=", 0) == 0 || a.rfind("--qmljsdebugger=", 0) == 0) continue;
    // In windowless mode every dash option stays for the command line; otherwise "-style fusion x"
    // keeps only x, and "--display" matches as "display" does.
    if (!Main_IsBlind() && a.size() > 1 && a[0] == '-') {
      std::string name = a.substr(a[1] == '-' ? 2 : 1);
      bool known = false;
      for (const char* v : VALUED)
        if (name == v) {
          known = true;
          // A valued option given last, with nothing after it, is dropped alone.
          if (i + 1 < argc) ++i;  // its value goes with it
          break;
        }
      // The joined forms "-style=..." and "-stylesheet=..." count as known too.
      known = known || name.rfind("style=", 0) == 0 || name.rfind("stylesheet=", 0) == 0;
      for (const char* f : FLAGS) known = known || name == f;
      if (known) continue;
    }
    kept.push_back(a);
  }
  return kept;
}

void Main_CreateApplication() {
  // The web view's engine shares its OpenGL contexts: asked before any
  // application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // A windowless object opens no display, so no message handler is installed.
  if (Main_IsBlind()) {
    application = new Main_Blind(argumentcount, arguments);
    return;
  }
  held = new std::vector<Held>();
  creating = true;
  previoushandler = qInstallMessageHandler(CreationHandler);
  application = new Main_Application(argumentcount, arguments);
  creating = false;
  // The previous handler is put back before the replay, and the held messages go straight to
  // qt_message_output.
  qInstallMessageHandler(previoushandler);
  for (const Held& h : *held)
    qt_message_output(h.type, QMessageLogContext(h.file, h.line, h.function, h.category), h.text);
  delete held;
  held = nullptr;
}

void Main_DeleteApplication() {
  delete region;
  region = nullptr;
  delete application;
  application = nullptr;
}

std::string Main_RegionKey() { return REGIONPREFIX + Setup::WorkingDirectory(); }

void Main_SetupSharedMessage() {
  // Both are reset, so a repeated set-up starts from neither owner nor slave.
  pickuptimer = 0;
  Main_SetSlave(false);
  // A windowless instance neither creates nor owns the region: it would
  // swallow hand-overs it never picks up. With "-join" it only attaches.
  if (Main_IsBlind() && !Setup::Join()) return;
  // With a stale region left by a gone owner: attempt 0 fails to create, attaches and detaches,
  // destroying it; attempt 1 then creates it and owns it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    delete region;
    region = new QSharedMemory(QString::fromUtf8(Main_RegionKey().c_str()));
    // Only a graphical instance creates; as owner it marks the region empty with a zero first
    // byte.
    if (!Main_IsBlind() && region->create(REGIONSIZE, QSharedMemory::ReadWrite)) {
      Lock();
      static_cast<char*>(region->data())[0] = 0;
      Unlock();
      break;
    }
    if (region->attach(QSharedMemory::ReadWrite)) {
      Main_SetSlave(true);
      // A windowless instance, or a second attempt that still attaches, stays attached as a slave.
      if (Main_IsBlind() || attempt == 1) break;
      // The owner may have gone: detaching then destroys the region.
      region->detach();
      Main_SetSlave(false);
      continue;
    }
    // A windowless instance gives no warning; in either case the region is dropped and no timer
    // starts.
    if (!Main_IsBlind()) WriteWarning("Cannot create nor attach to a shared memory");
    delete region;
    region = nullptr;
    return;
  }
  // Only a graphical owner with an application object picks hand-overs up.
  if (!Main_IsSlave() && !Main_IsBlind() && application)
    pickuptimer = application->startTimer(PICKUPINTERVAL, Qt::CoarseTimer);
}

bool Main_ActivateOtherInstance(const std::string& parameters) {
  // Only a slave hands over; an owner or an instance without a region returns false.
  if (!Main_IsSlave() || !region) return false;
  // An empty first parameter would read as an empty region.
  if (parameters.size() > 1 && parameters[0] == 0) {
    WriteWarning("Cannot pass message to another instance - its first parameter is empty");
    return false;
  }
  bool handed = false;
  Lock();
  char* data = static_cast<char*>(region->data());
  // A non-zero first byte means the owner has not picked the last hand-over up yet.
  if (data[0] != 0) {
    WriteWarning("Cannot pass message to another instance - shared region is full");
  } else if (parameters.size() > (size_t)REGIONSIZE) {
    WriteWarning("Cannot pass message to another instance - message too long");
  } else {
    // A one-byte message is stored as the marker 1, since a lone NUL would read as an empty
    // region.
    if (parameters.size() == 1)
      data[0] = 1;
    else
      memcpy(data, parameters.data(), parameters.size());
    handed = true;
  }
  Unlock();
  return handed;
}

void Main_PickUp() {
  if (!region) return;
  // Parameters may hold a password: the region is wiped, and only the copy
  // is read.
  std::unique_ptr<char[]> copy;
  // The region is copied and wiped under the lock; parsing happens after unlocking, on the copy.
  Lock();
  char* data = static_cast<char*>(region->data());
  if (data[0] != 0) {
    copy.reset(new char[REGIONSIZE]);
    memcpy(copy.get(), data, REGIONSIZE);
    memset(data, 0, REGIONSIZE);
  }
  Unlock();
  if (!copy) return;
  std::string parameters;
  bool ok = Parse(copy.get(), parameters);
  // The copy is wiped as well, whether or not it held a complete message.
  memset(copy.get(), 0, REGIONSIZE);
  if (!ok) {
    WriteWarning("Hand-over dropped - the shared region holds no complete message");
    return;
  }
  Run::RemoteInvoke(parameters);
}
