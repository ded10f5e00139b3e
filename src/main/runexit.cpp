// The end of a run: exit requests and interrupt signals, a process ended
// by the toolkit while the loop runs, the stop that saves and flushes while
// every run-time exists, the shut-down of the modules in reverse order, the
// close with its "Closing ..." line, and the module table the phases walk.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "connect/client.h"
#include "connect/compress.h"
#include "connect/protocol.h"
#include "error/errors.h"
#include "events/depend.h"
#include "main/run.h"
#include "main/runstate.h"
#include "objects/freeho.h"
#include "objects/object.h"
#include "persist/lowfile.h"
#include "persist/store.h"
#include "platform/security.h"
#include "platform/system.h"
#include "render/control.h"
#include "render/gui.h"
#include "render/menu.h"
#include "render/model.h"
#include "render/screen.h"
#include "render/toolkit.h"
#include "render/window.h"
#include "runtime/methhook.h"
#include "runtime/shareabl.h"
#include "runtime/sorter.h"
#include "type/recno.h"
#include "type/strings_.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/guid.h"
#include "util/setup.h"

volatile sig_atomic_t Run_interrupted = 0;

namespace {

const int SIGNALS[] = {SIGINT, SIGHUP, SIGTERM};
struct sigaction* saved[3] = {nullptr, nullptr, nullptr};

void Run_Interrupt(int) { Run_interrupted = 1; }

// The process is ending while the loop runs: Qt calls exit when the
// display goes away, from inside its event dispatch, so no step comes back
// to stop the run. The journal holds every action the run took; the
// statics' destructors would meet modules in mid-run, so they are skipped.
void Run_ExitInLoop(int status, void*) {
  if (!Run_state.running) return;
  Run_FlushJournal();
  WriteWarning("Run::Exit - the display was lost: the run ends at once (code %d), and the next start replays "
               "its journal",
               status);
  _exit(status);
}

// The clients run only for programs that name server tiers; the engine
// reads the tiers' addresses under the application's network record.
void ClientSetup() {
  Protocol_::network = Run::Network;
  if (!Client::Empty()) Client::Setup();
}
void ClientStart() {
  if (!Client::Empty()) Client::Start();
}
bool ClientStep() { return !Client::Empty() && !Run::Replaying() && Client::Step(); }
void ClientStop() {
  if (!Client::Empty() && Client::Started()) Client::Stop();
}
void ClientShutdown() {
  if (!Client::Empty()) Client::Shutdown();
}

// The display: graphical while the run pictures with a widget application.
bool Graphical() { return Run::Picturing() && !Gui::Windowless(); }
bool GuiEarlyStep() { return Gui::Step(true); }
bool GuiLateStep() { return Gui::Step(false); }
// A commit in graphical mode never meets a window update.
void CommitBusy() {
  if (!Graphical()) return;
  if (MethodRunTime_hooks.windowinupdate()) AssertFail(ERROR_INTERNAL, "main/runexit", 460);
  Screen::SetBusy(true);
}
// At the commit's end the facade shows its own state again: events may
// still wait.
void CommitIdle() {
  if (Graphical()) Screen::SetBusy(false);
  Gui::UpdateBusy();
}
void ClipboardLaunch() { Screen::UpdateClipboard(); }

}  // namespace

const Run_ModuleHooks& Run_Modules() { return Run_ModuleTable(); }

Run_ModuleHooks& Run_ModuleTable() {
  static Run_ModuleHooks hooks = {
      /*setup*/ {Shareable::InitAll, Alarm::Setup, String::Setup, Persistent::Setup, Protocol_::Setup,
                 ClientSetup, Guid::Setup, Depend::Setup, FreeHolder::Setup, Toolkit::Setup, Gui::Setup,
                 Model::Setup, Menu::Setup, Control::Setup, Window::Setup},
      /*start*/ {Guid::Start, ClientStart},
      /*step*/ {ClientStep, LowFile::Step, Security_Step},
      /*display*/ {Window::Step, Control::Step, Model::Step, GuiLateStep, Menu::Step},
      /*flush*/
      {Depend::Flush, [] { Depend::AfterFlush(8); }, Persistent::Flush, [] { Depend::AfterFlush(7); },
       Store_Flushable::AfterFlush, [] { Depend::AfterFlush(0); }, LowFile::Flush},
      /*stop*/
      {Window::Stop, Control::BeforeFlush, Model::BeforeFlush, Menu::Stop, Gui::Flush, ClientStop, Alarm::Stop, Depend::Stop,
       Guid::Stop, Store_Item::Report},
      /*shutdown*/
      {Window::Shutdown, Gui::Shutdown, Control::Shutdown, Model::Shutdown, Menu::Shutdown, Screen::Shutdown, Toolkit::Shutdown,
       Depend::Shutdown, Guid::Shutdown, ClientShutdown, Protocol_::Shutdown},
      /*release*/
      {[] { Persistent::Shutdown(Run::ShouldResetAndRestartOnExit()); }, String::Shutdown, Alarm::Shutdown,
       Compressable_Context::Shutdown},
      /*executors*/
      {Menu::SetupExecutors, Control::SetupExecutors, Model::SetupExecutors, Window::SetupExecutors,
       Toolkit::SetupExecutors},
      /*launch*/ {ClipboardLaunch},
      /*early*/ {GuiEarlyStep},
      /*beforeflush*/
      {CommitBusy, Window::BeforeFlush, Control::BeforeFlush, Model::BeforeFlush, Menu::BeforeFlush, Gui::Flush},
      /*afterflush*/ {Gui::AfterFlush, Menu::AfterFlush, Model::AfterFlush, Control::AfterFlush, Window::AfterFlush},
      /*flushend*/ {CommitIdle},
  };
  return hooks;
}

void Run::GuardLoopExit() {
  static bool installed = false;
  if (installed || !Graphical()) return;
  if (on_exit(Run_ExitInLoop, nullptr) != 0) AssertFail(ERROR_SYSTEMCALL, "main/runexit", 428);
  installed = true;
}

void Run::RequestExit() {
  Run_state.exitrequested = true;
  QCoreApplication::quit();
}

bool Run::ExitRequested() { return Run_state.exitrequested; }
void Run::DoExit() { Run_state.doexit = true; }
// A journal replay holds the exit back until it ends.
bool Run::Empty() { return Run_state.doexit && !Run_state.initialrestore; }
bool Run::Interrupted() { return Run_interrupted != 0; }
void Run::ResetAndRestartOnExit() { Run_state.resetandrestartonexit = true; }
void Run::ReportErrorOnExit() { Run_state.reporterroronexit = true; }
bool Run::ShouldResetAndRestartOnExit() { return Run_state.resetandrestartonexit; }
bool Run::ShouldReportErrorOnExit() { return Run_state.reporterroronexit; }

void Run::InstallInterruptHandlers() {
  for (int i = 0; i < 3; ++i) {
    struct sigaction action = {};
    action.sa_handler = Run_Interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    saved[i] = new struct sigaction();
    if (sigaction(SIGNALS[i], &action, saved[i]) != 0) AssertFail(ERROR_SYSTEMCALL, "main/runexit", 420);
  }
}

void Run::RestoreInterruptHandlers() {
  for (int i = 2; i >= 0; --i) {
    if (!saved[i]) continue;
    if (sigaction(SIGNALS[i], saved[i], nullptr) != 0) AssertFail(ERROR_SYSTEMCALL, "main/runexit", 426);
    delete saved[i];
    saved[i] = nullptr;
  }
}

void Run::Stop() {
  Run_State& s = Run_state;
  if (s.resetandrestartonexit) SplashScreen_Start();
  if (s.backuponexit) {
    AutoUnlocker<String> frame;
    Run_Backup(s.backuponexitname);
    s.backuponexit = false;
    s.backuponexitname.clear();
  }
  if (!s.started) AssertFail(ERROR_INTERNAL, "main/runexit", 410);
  s.started = false;
  for (void (*stop)() : Run_Modules().stop) stop();
  DeleteSystemTrayIcon();
  StopHooks();
  for (void (*flush)() : Run_Modules().flush) flush();
  Run_ReleasePrintRoot();
  // The value cache holds what the run's last steps computed: its keys and
  // values go now, while the objects they refer to are still there.
  Recno::Reset();
  Run_application().recno.Clear();
  // Their records live in pools released at shut-down.
  Run_network().recno.Clear();
  Run_systemtraymenu().recno.Clear();
}

void Run::Shutdown() {
  ForgetRunTimes();
  if (moduleshutdown) moduleshutdown();
  for (void (*shutdown)() : Run_Modules().shutdown) shutdown();
  Object::DestroyRunTimes();
  Sorter_Erase();
  Object::StopDestruction();
  for (void (*release)() : Run_Modules().release) release();
  // The data file holds everything the journal holds.
  Run_CloseLog();
  // Only now that the data file is written may a second signal end the
  // process the usual way.
  RestoreInterruptHandlers();
}

void Run::Close() {
  Alarm::Flush();
  FastMemory<0>::Stop();
  Setup::Halt();
  static const char CLOSING[] = "Closing ...\n";
  ssize_t written = write(2, CLOSING, sizeof CLOSING - 1);
  (void)written;
}
