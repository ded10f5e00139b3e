// The shell's commit and stop of a run, for test fixtures.
#include "support/runcycle.h"

#include "events/depend.h"
#include "persist/lowfile.h"
#include "persist/store.h"
#include "type/recno.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/fastmem.h"

// The steps keep a fixed order. The engine syncs and flushes, and then the store, the low file and
// the record value reset each run between engine phases that count down to 0.
void RunCycle_Commit(bool emptypool) {
  Depend::Sync();
  Depend::Flush();
  Depend::AfterFlush(8);
  Persistent::Flush();
  Depend::AfterFlush(6);
  LowFile::Flush();
  for (unsigned phase : {5u, 4u, 3u}) Depend::AfterFlush(phase);
  Recno::Reset();
  Depend::AfterFlush(2);
  if (emptypool) {
    FastMemory<0>::Stop();
    FastMemory<0>::Start();
  }
  // This object lives until the function returns, so it spans phases 1 and 0 and the store's
  // after-flush.
  AutoUnlocker<String> after;
  Depend::AfterFlush(1);
  Store_Flushable::AfterFlush();
  Depend::AfterFlush(0);
}

// Unlike a commit, the engine is stopped and the store synced before the flush, phase 7 follows
// the store flush, and the engine is shut down at the end.
void RunCycle_Close() {
  Depend::Stop();
  Store_Flushable::SyncAll();
  Depend::Flush();
  Depend::AfterFlush(8);
  Persistent::Flush();
  Depend::AfterFlush(7);
  Store_Flushable::AfterFlush();
  Depend::AfterFlush(0);
  LowFile::Flush();
  Recno::Reset();
  Depend::Shutdown();
}
