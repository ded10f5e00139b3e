// The main loop: the timer that drives it, one step with its 50 ms budget
// and its fixed order of sub-steps, the loop's speed, the critical-memory
// test, the utilization figure and the queues of work handed in from
// outside the loop.
#include <QCoreApplication>
#include <QTimer>
#include <string>
#include <utility>
#include <vector>

#include "connect/protocol.h"
#include "error/errors.h"
#include "events/depend.h"
#include "main/run.h"
#include "main/runstate.h"
#include "persist/store.h"
#include "platform/system.h"
#include "render/gui.h"
#include "runtime/methhook.h"
#include "type/recnoval.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/fastmem_arena.h"
#include "util/mainmode.h"
#include "util/setup.h"
#include "util/startup.h"
#include "util/timer.h"

namespace {

constexpr uint32_t STEPBUDGET = 50;    // ms
constexpr int SLOWINTERVAL = 500;      // ms
constexpr size_t UPLOADCHUNK = 32768;  // bytes
// Retired value-cache entries let go of by a step that found nothing to do.
constexpr size_t IDLERELEASE = 16384;

// Clears the in-step flag however the step ends.
struct InStep {
  InStep() { Run_state.instep = true; }
  ~InStep() { Run_state.instep = false; }
};

bool FileDialogStep() {
  auto& queue = Run_state.filedialogcompletions;
  if (queue.empty()) return false;
  std::pair<std::string, std::string> last = std::move(queue.back());
  queue.pop_back();
  if (!Run_state.calls.filedialogcompletedmethod) return false;  // dropped
  if (Run_state.calls.filedialogcompletedmethod(last.first, last.second)) return true;
  queue.push_back(std::move(last));
  return false;
}

// The last image's next chunk; the image leaves the queue with its last one.
bool UploadStep() {
  auto& queue = Run_state.imagestoupload;
  if (queue.empty()) return false;
  if (!Run_state.calls.uploadimagemethod) {
    queue.pop_back();
    return false;
  }
  Run_Upload& image = queue.back();
  size_t from = (size_t)image.chunk * UPLOADCHUNK;
  std::string chunk = image.bytes.substr(from, UPLOADCHUNK);
  if (!Run_state.calls.uploadimagemethod(image.id, chunk)) return false;
  if (from + chunk.size() < image.bytes.size())
    ++image.chunk;
  else
    queue.pop_back();
  return true;
}

// The application's own work: main until it ran once, then the idle method.
// Never counts as work.
void IdleStep() {
  Run_State& s = Run_state;
  if (!s.mainexecuted) {
    if (s.calls.mainmethod) s.mainexecuted = s.calls.mainmethod();
    return;
  }
  s.lastidlewasnotoff = true;
  if (s.ismodal || !s.calls.idlemethod) return;
  for (Natural step = 1; step <= s.idlesteps; ++step) {
    if (Main_InPrematureClose()) break;
    bool wasoff = false;
    s.calls.idlemethod(step, wasoff);
    if (wasoff) s.lastidlewasnotoff = false;
  }
}

}  // namespace

Run_State Run_state;

Recno_Locker& Run_application() {
  static Recno_Locker application;
  return application;
}

void Run_ResetState() {
  Run_state = Run_State();
  Run_interrupted = 0;
  Run_application().recno.Clear();
  Run::ResetSettings();
}

void Run::InstallHooks() {
  Depend::SetSpeedUp(Run::SpeedUp);
  Timer::SetSpeedUp(Run::SpeedUp);
  FastMemory_grew = Run::RefreshIsCritical;
  FastMemory_Shared::language = Run::Language;
  Protocol_shellhooks = {Run::SpeedUp, Run::ShouldResetAndRestartOnExit};
  MethodRunTime_hooks.resetsteptime = Run::ResetStepTime;
  MethodRunTime_hooks.shouldstop = Run::ShouldStop;
  MethodRunTime_hooks.recalculate = [](uint32_t flags) { return Run::Recalculate(flags); };
  MethodRunTime_hooks.considerflush = Run::ConsiderFlush;
  MethodRunTime_hooks.executed = Run_FlushJournal;
  InstallPresentationHooks();
}

void Run::InstallPresentationHooks() {
  GuiShell_hooks = {Run::Picturing,           Run::IsModal,          Run::EnterModal,
                    Run::LeaveModal,          Run::SpeedUp,          Run::ShouldStop,
                    Run::ExitRequested,       Run::PreviewCompleted, Run::RemoteInvoke,
                    Run::FileDialogCompleted, Run::PasteImage,       Run::ImageSectionCount,
                    Run::ImageSectionContent, Run::ImageSizeLimit};
}

void Run::RefreshIsCritical() { Run_state.iscriticalrefreshed = false; }

bool Run::IsCritical() {
  Run_State& s = Run_state;
  if (Run_application().recno.ref == nullptr) return false;
  if (!s.iscriticalrefreshed) {
    s.iscritical =
        Depend::IsCritical() || Store_Item::IsCritical() || FastMemory<0>::Allocated() > s.criticallimit;
    s.iscriticalrefreshed = true;
  }
  return s.iscritical;
}

void Run::SpeedUp() {
  if (Run_state.fastmode) return;
  Run_state.fastmode = true;
  if (Run_state.timer) Run_state.timer->setInterval(0);
}

void Run::SlowDown() {
  if (Run_state.started && !Run_state.unlocked) Run_StartDurability();
  if (Run_state.fastmode) {
    Run_state.fastmode = false;
    if (Run_state.timer) Run_state.timer->setInterval(SLOWINTERVAL);
  }
  ++Run_state.idles;
}

bool Run::FastMode() { return Run_state.fastmode; }

void Run::ResetStepTime() { Run_state.laststeptime = Alarm::Now2(); }

bool Run::StepTooLong() { return Alarm::Now2() - Run_state.laststeptime > STEPBUDGET; }

bool Run::ShouldStop() { return Empty() || IsCritical() || StepTooLong(); }

bool Run::Recalculate(unsigned level) {
  bool worked = false;
  for (;;) {
    if (ShouldStop()) return true;
    if (!Depend::Step(level)) return worked;
    worked = true;
  }
}

void Run::MainStep(bool flag) {
  ConsiderFlush();
  bool r = Step(flag);
  Run_FlushJournal();
  if (r) {
    SpeedUp();
  } else {
    Run_CollectionTiming();
    Recno_ReleaseRetired(IDLERELEASE);
    if (!Run_state.laststep) SlowDown();
  }
  Run_state.laststep = r;
  Run_WriteHeld();
  if (Empty()) RequestExit();
}

bool Run::Step(bool flag) {
  Run_State& s = Run_state;
  AutoUnlocker<String> frame;
  ResetStepTime();
  InStep instep;
  Alarm::Step();  // the clock's work never ends the step
  Protocol_::DuplexReset();
  if (Interrupted()) DoExit();
  if (TrayStep()) return true;
  // Remote invocations: the program takes them through RemoteInvoke, which
  // queues what it cannot take yet.
  if (!s.remoteinvokes.empty()) {
    std::string last = std::move(s.remoteinvokes.back());
    s.remoteinvokes.pop_back();
    if (s.calls.remoteinvokemethod) {  // without a handler the string is dropped
      if (s.calls.remoteinvokemethod(last)) return true;
      s.remoteinvokes.push_back(std::move(last));
    }
  }
  if (FileDialogStep()) return true;
  if (UploadStep()) return true;
  if (PositionStep()) return true;
  // A journal replay, while it lasts, replaces everything after it.
  if (s.initialrestore) {
    Run_ReplayStep();
    return true;
  }
  for (bool (*step)() : Run_Modules().step)
    if (step()) return true;
  if (!flag) {
    Protocol_::Step(true, true);
    Protocol_::Step(true, false);
    bool worked = Recalculate(0);
    Protocol_::Step(false, false);
    if (worked) return true;
  }
  if (s.picturing)
    for (bool (*step)() : Run_Modules().early)
      if (step()) return true;
  IdleStep();
  if (!s.picturing) return false;
  for (bool (*step)() : Run_Modules().display)
    if (step()) return true;
  return false;
}

void Run::Start() {
  Run_State& s = Run_state;
  if (s.started) AssertFail(ERROR_INTERNAL, "main/runstep", 400);
  s.started = true;
  // From here a signal ends the run at the next step: a journal replay and
  // the data file's write at shut-down finish first.
  InstallInterruptHandlers();
  // The shell writes the data file for the changes that wait for it.
  Protocol_::HoldWrites();
  for (void (*start)() : Run_Modules().start) start();
  RegisterSecondary();
  ReadSettings();
  if (Setup::Restore()) Run_StartReplay();
  // The splash screen stays up while a journal is replayed.
  if (!s.initialrestore) SplashScreen_Stop();
  // The tray icon exists in graphical mode only; the settings are computed
  // again now that it does.
  if (s.picturing && !Main_IsBlind()) {
    CreateSystemTrayIcon();
    AutoUnlocker<String> frame;
    CalculateSettings(0);
  }
  Startable::StartAll();
  s.committime = Alarm::Now2();
  s.criticallimit = Setup::MemoryLimit() * 1048576u;
  WriteWarning("Setting critical memory limit to %u", s.criticallimit);
}

void Run::DoLaunch() {
  Run_State& s = Run_state;
  if (s.picturing) return;
  Start();
  s.timer = new QTimer(QCoreApplication::instance());
  QObject::connect(s.timer, &QTimer::timeout, QCoreApplication::instance(), [] { TimerStep(); });
  s.timer->start(0);
  s.fastmode = true;
  if (s.picturing)
    for (void (*launch)() : Run_Modules().launch) launch();
  s.running = true;
  GuardLoopExit();
  QCoreApplication::exec();
  s.running = false;
  delete s.timer;
  s.timer = nullptr;
  if (!Main_InPrematureClose()) Stop();
}

void Run::TimerStep() {
  static bool instep = false;
  // A consumer's nested event loop lets the timer fire: no step meanwhile.
  if (!Running() || instep || Gui::InConsume()) return;
  instep = true;
  MainStep(false);
  instep = false;
}

bool Run::Running() { return Run_state.running; }

void Run::HaltLoop() {
  if (Run_state.timer) Run_state.timer->stop();
  Run_state.running = false;
}
bool Run::Picturing() { return Run_state.picturing; }
bool Run::IsModal() { return Run_state.ismodal; }
void Run::EnterModal() { Run_state.ismodal = true; }
void Run::LeaveModal() { Run_state.ismodal = false; }
Natural Run::Utilization() { return Run_state.utilization; }
Natural Run::Idles() { return Run_state.idles; }

size_t Run::RemoteInvokesQueued() { return Run_state.remoteinvokes.size(); }

void Run::UploadImage(const std::string& id, const std::string& bytes) {
  Run_state.imagestoupload.push_back(Run_Upload{0, id, bytes});
  SpeedUp();
}

void Run::FileDialogCompleted(const std::string& id, const std::string& names) {
  Run_state.filedialogcompletions.emplace_back(id, names);
  SpeedUp();
}

void Run::InstallCalls(const Run_Calls& calls) { Run_state.calls = calls; }
const Run_Calls& Run::Calls() { return Run_state.calls; }

Recno_Ref Run::Application() { return Run_application().recno; }
void Run::SetApplication(const Recno_Ref& application) { Run_application().recno = application; }

void Run_Utilization::WakeUp() {
  // Ten slow idle steps fill a 10-second period; more cannot make it negative.
  Natural idle = 10 * Run_state.idles;
  Run_state.utilization = idle >= 100 ? 0 : 100 - idle;
  Run_state.idles = 0;
  Run::RefreshIsCritical();
}
