// Test support: the shell's commit and the stop of a run, step by step in
// the shell's order, for fixtures that drive the dependency engine and the
// store without the shell.
#pragma once

// A commit: the engine's flush phases around the store's flush and the
// record value cache reset; the phases after the flush run outside any
// string lock frame. emptypool: the general pool is emptied before those
// last phases, so that nothing of the engine may survive in it.
void RunCycle_Commit(bool emptypool);

// The stop of a run: the engine stops, then the last store flush; the
// engine is shut down (the store stays open).
void RunCycle_Close();
