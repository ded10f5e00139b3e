// Durability: the first idle moment (the data file written, the restore
// journal "backup.qvd" opened as an export file), the replay of a journal a
// run left behind, the journal's end, and the application's dump, backup and
// restore files. A journal goes only once the data file holds its changes.
// The journal takes the lines of one action whole: they are written at the
// action's end in one write, so that a kill never keeps half of an action
// (a change kept without the server message it made, or the other way).
// A change for a server waits until the data file holds it; the data file
// is then written between two steps and the journal starts again.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "connect/protocol.h"
#include "error/errors.h"
#include "main/run.h"
#include "main/runstate.h"
#include "persist/lowfile.h"
#include "persist/store.h"
#include "platform/system.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/exim.h"
#include "util/import.h"
#include "util/setup.h"

namespace {

const char* const SOURCE = "main/runjournal";
constexpr size_t LINEBUFFER = 8192;
constexpr uint32_t REPLAYLINES = 1000;
constexpr mode_t JOURNAL_MODE = 0600;
// The journal's buffer: one action's lines, unless it writes more.
constexpr size_t JOURNALBUFFER = 1 << 20;
char journalbuffer[JOURNALBUFFER];

// The journal has been replayed and the data file holds its changes: it goes.
void DropJournal() {
  std::string name = Setup::RestoreFileName();
  if (!Files_Remove(name.c_str()) && errno != ENOENT) AssertFail(ERROR_SYSTEMCALL, SOURCE, 510);
}

// A write of the data file reached the disk.
void JournalHeld() {
  if (!Run_state.journalstale) return;
  DropJournal();
  Run_state.journalstale = false;
}

FILE* OpenLineBuffered(const std::string& name, bool write) {
  FILE* file = nullptr;
  if (write) {
    int fd = -1;
    if (!Files_Open(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, JOURNAL_MODE)) return nullptr;
    file = fdopen(fd, "w");
    if (!file) Files_Close(fd);
  } else {
    file = fopen(name.c_str(), "re");
  }
  if (file) setvbuf(file, nullptr, _IOLBF, LINEBUFFER);
  return file;
}

void CloseOrFail(FILE* file, int line) {
  if (fclose(file) != 0) AssertFail(ERROR_SYSTEMCALL, SOURCE, line);
}

// The journal, written in whole actions (see the head of this file).
bool OpenJournal() {
  Run_State& s = Run_state;
  std::string name = Setup::RestoreFileName();
  s.logfile = OpenLineBuffered(name, true);
  if (!s.logfile) {
    WriteWarning("The restore journal %s cannot be opened: %s", name.c_str(), strerror(errno));
    return false;
  }
  setvbuf(s.logfile, journalbuffer, _IOFBF, JOURNALBUFFER);
  Exim::StartExportTo(s.logfile);
  return true;
}

void CloseJournal(int line) {
  Run_State& s = Run_state;
  Run_FlushJournal();
  Exim::StopExportTo(s.logfile);
  FILE* file = s.logfile;
  s.logfile = nullptr;
  CloseOrFail(file, line);
}

}  // namespace

void Run_FlushJournal() {
  FILE* file = Run_state.logfile;
  if (!file || __fpending(file) == 0) return;
  if (Files_Fault(FILES_JOURNAL) || fflush(file) != 0) AssertFail(ERROR_SYSTEMCALL, SOURCE, 92);
}

void Run_StartDurability() {
  Run_State& s = Run_state;
  s.unlocked = true;
  Store_Item::SetCommittedHook(JournalHeld);
  Store_Item::Unlock();
  Run::Sync();
  // The working directory's one journal belongs to the first instance's
  // data file; a further instance must not overwrite it.
  if (!Store_Item::FirstInstance()) return;
  // Nothing had to be written: the data file already held the journal.
  JournalHeld();
  if (!OpenJournal()) DropJournal();
}

void Run_WriteDataFile() {
  Run_State& s = Run_state;
  if (!s.logfile) {
    Run::Sync();
    return;
  }
  // The journal goes once the write reached the disk; until then it holds
  // everything since the last write. The next one begins with a boundary.
  Exim::ExportCommit();
  CloseJournal(96);
  s.journalstale = true;
  Run::Sync();
  OpenJournal();
}

void Run_SyncAfterProtocol() {
  if (Run_state.unlocked && Protocol_::Activity()) Run_WriteDataFile();
}

void Run_WriteHeld() {
  if (Run_state.unlocked && Protocol_::WritesHeld()) Run_WriteDataFile();
}

void Run_StartReplay() {
  Run_State& s = Run_state;
  std::string name = Setup::RestoreFileName();
  // The journal holds changes of the first instance's data file.
  if (!Store_Item::FirstInstance()) return;
  Store_Item::SetCommittedHook(JournalHeld);
  if (Store_Item::RecoveredCommit()) {
    // The write the crash cut off was completed from its side file: the data
    // file holds everything the journal holds, and more.
    WriteWarning("Restore journal %s dropped: the data file holds its changes", name.c_str());
    DropJournal();
    return;
  }
  s.restorefile = OpenLineBuffered(name, false);
  if (!s.restorefile) AssertFail(ERROR_SYSTEMCALL, SOURCE, 530);
  s.restoreimport = new Import(s.restorefile, ERROR_EXIMTYPE);
  s.initialrestore = true;
  Exim::SetJournalReplay(true);
  WriteWarning("Replaying restore journal %s", name.c_str());
}

void Run_ReplayStep() {
  Run_State& s = Run_state;
  // A test build may end the process here, with part of the journal applied.
  if (Files_Fault(FILES_REPLAY)) AssertFail(ERROR_SYSTEMCALL, SOURCE, 536);
  int result = Exim::ImportPart(*s.restoreimport, true, REPLAYLINES);
  if (result == Exim::IMPORT_BOUNDARY) s.restoreimport->GetEnd(ERROR_EXIMTYPE);
  if (result != Exim::IMPORT_END) return;
  delete s.restoreimport;
  s.restoreimport = nullptr;
  CloseOrFail(s.restorefile, 545);
  s.restorefile = nullptr;
  Exim::FullFlush();
  s.initialrestore = false;
  Exim::SetJournalReplay(false);
  // The journal stays until the data file holds what it replayed.
  s.journalstale = true;
  WriteWarning("Restore journal replayed");
  SplashScreen_Stop();
}

void Run_CloseLog() {
  Run_State& s = Run_state;
  if (s.logfile) {
    CloseJournal(560);
    if (!Files_Remove(Setup::RestoreFileName().c_str())) AssertFail(ERROR_SYSTEMCALL, SOURCE, 562);
  }
  // A run that ended before its first idle moment: the data file the
  // shut-down wrote holds the replayed journal.
  JournalHeld();
  Store_Item::SetCommittedHook(nullptr);
}

void Run::Dump() {
  AutoUnlocker<String> frame;
  Exim::ExportCommit();
  Exim::FullExport();
  Exim::ExportCommit();
}

void Run_Backup(const std::string& name) {
  FILE* file = OpenLineBuffered(name, true);
  if (!file) return;
  Exim::StartExportTo(file);
  Run::Dump();
  Exim::StopExportTo(file);
  CloseOrFail(file, 580);
  // The journal took the dump too.
  Run_FlushJournal();
}

void Run::Backup(const std::string& name) {
  Run_State& s = Run_state;
  if (!s.resetandrestartonexit) {
    Run_Backup(name);
    return;
  }
  // Written by the stop; the journal stays until then.
  s.backuponexit = true;
  s.backuponexitname = name;
}

void Run::Restore(const std::string& name) {
  Run_State& s = Run_state;
  FILE* file = fopen(name.c_str(), "re");
  if (!file) return;
  setvbuf(file, nullptr, _IOLBF, LINEBUFFER);
  s.inrestore = true;
  Exim::FullDelete();
  Exim::ImportFrom(file, true);
  CloseOrFail(file, 600);
  s.inrestore = false;
}

bool Run::InRestore() { return Run_state.inrestore; }

bool Run::Replaying() { return Run_state.initialrestore; }
