// Commits: when the shell commits (never inside a step), one commit with the
// modules' flush phases in their fixed order around the emptied general
// pool, the timing of the collection that follows, and the write of
// everything durable to disk.
#include "connect/protocol.h"
#include "error/errors.h"
#include "events/depend.h"
#include "main/run.h"
#include "main/runstate.h"
#include "persist/lowfile.h"
#include "persist/store.h"
#include "runtime/holderrt.h"
#include "type/recno.h"
#include "type/strings_.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/exim.h"
#include "util/fastmem.h"
#include "util/guid.h"
#include "util/setup.h"

namespace {

constexpr Natural HOUR = 3600000;    // ms: the longest time between commits
constexpr uint64_t PERIOD = 100000;  // ms per second the last collection took
constexpr size_t MESSAGEPOOLLIMIT = 50000;  // bytes of queued messages saved before a commit

}  // namespace

void Run::CollectGarbage() { Run_state.shouldcollectgarbage = true; }

void Run::ConsiderFlush() {
  Run_State& s = Run_state;
  if (s.instep) return;  // never inside a step
  Natural now = Alarm::Now2();
  Natural elapsed = now - s.committime;
  bool due = s.shouldcollectgarbage || elapsed > HOUR || IsCritical() ||
             (uint64_t(elapsed) > uint64_t(s.prevgctime) * PERIOD && s.gcstarttime == 0);
  if (!due) return;
  // Queued messages go to their store first, unless their pool is large.
  if (FastMemory<200>::Used() < MESSAGEPOOLLIMIT) Protocol_::FlushAllMessages();
  Flush();
  Run_SyncAfterProtocol();
  s.shouldcollectgarbage = false;
  s.committime = Alarm::Now2();
  SpeedUp();
}

void Run::Flush() {
  Run_State& s = Run_state;
  Natural start = Alarm::Now2();
  FastMemory<100>::ReportMaximum();
  // The display saves what it shows and what waits, in every mode.
  for (void (*before)() : Run_Modules().beforeflush) before();
  // The print root is read again once the records are back.
  Run_ReleasePrintRoot();
  // The records that must survive the emptied pool.
  Recno_Locker& application = Run_application();
  bool hasapplication = application.recno.ref != nullptr;
  if (hasapplication) application.Save();
  // The settings' records: kept only while there is a run-time to read them.
  HolderRunTime* connectivity = Run_ConnectivityRunTime();
  HolderRunTime* traymenu = Run_TrayMenuRunTime();
  if (connectivity) Run_network().Save();
  if (traymenu) Run_systemtraymenu().Save();
  {
    AutoUnlocker<String> frame;
    Exim::FullFlush();
  }
  Depend::Flush();
  Depend::AfterFlush(8);
  Persistent::Flush();
  Depend::AfterFlush(6);
  LowFile::Flush();
  Depend::AfterFlush(5);
  Protocol_::BeforeFlush();
  Depend::AfterFlush(4);
  Alarm::Flush();
  Depend::AfterFlush(3);
  Recno::Reset();
  Depend::AfterFlush(2);
  FastMemory<0>::Stop();
  Natural restarted = Alarm::Now2();
  FastMemory<0>::Start();
  {
    AutoUnlocker<String> frame;
    Depend::AfterFlush(1);
    Store_Flushable::AfterFlush();
    Depend::AfterFlush(0);
  }
  {
    // Reading a record back may make strings (an application holder of
    // strings): the records keep what they hold.
    AutoUnlocker<String> frame;
    if (traymenu) Run_systemtraymenu().Restore(*traymenu);
    if (hasapplication) {
      HolderRunTime* holder = Run_ApplicationRunTime();
      if (!holder) AssertFail(ERROR_INTERNAL, "main/runflush", 470);
      application.Restore(*holder);
      Run_RecomputePrintRoot();
    }
    if (connectivity) Run_network().Restore(*connectivity);
  }
  for (void (*after)() : Run_Modules().afterflush) after();
  RegisterSecondary();
  RefreshIsCritical();
  for (void (*end)() : Run_Modules().flushend) end();
  if (::Setup::IsMemoryLimitFlexible()) {
    s.gcstarttime = restarted / 1000;
    s.gcstarttime2 = start;
  }
}

void Run_CollectionTiming() {
  Run_State& s = Run_state;
  if (s.gcstarttime == 0 || !s.lastidlewasnotoff) return;
  Natural now = Alarm::Now2();
  Natural took = now / 1000 - s.gcstarttime;
  s.prevgctime = took == 0 ? 1 : took;
  s.gcstarttime = 0;
  WriteWarning("Garbage collection finished in %u milliseconds, pending writes=%u", now - s.gcstarttime2,
               Protocol_::PendingWrites());
}

void Run::Sync() {
  Depend::Sync();
  Guid::Sync();
  Protocol_::FlushAllMessages();
  Protocol_::Flush();
  Store_Flushable::SyncAll();
  Protocol_::Written();
}
