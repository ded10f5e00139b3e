// The shell's run state, shared by its files: the loop, the queues of work
// handed in from outside, the exit flags and the application record.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "main/run.h"
#include "render/gui_shell.h"
#include "type/recnolock.h"
#include "util/alarm.h"

class QIcon;
class QImage;
class QMenu;
class QPrinter;
class QSystemTrayIcon;
class QTimer;
class Import;
class HolderRunTime;

struct Run_Upload {
  Natural chunk = 0;  // the next chunk to hand over
  std::string id;
  std::string bytes;
};

struct Run_State {
  // The loop.
  QTimer* timer = nullptr;
  bool fastmode = true;
  bool laststep = true;
  Natural laststeptime = 0;
  bool instep = false;
  bool running = false;
  bool started = false;
  bool picturing = false;
  Natural idlesteps = 0;
  bool mainexecuted = false;
  bool lastidlewasnotoff = true;
  bool ismodal = false;
  Natural criticallimit = 40000000;
  Natural committime = 0;
  bool iscritical = false;
  bool iscriticalrefreshed = false;
  Natural idles = 0;
  Natural utilization = 0;
  // Work handed in from outside, the last queued taken first.
  std::vector<std::string> remoteinvokes;
  std::vector<std::pair<std::string, std::string>> filedialogcompletions;
  std::vector<Run_Upload> imagestoupload;
  Run_Calls calls;
  // Commits.
  bool shouldcollectgarbage = false;
  Natural prevgctime = 1;    // s: how long the last timed collection took to recover
  Natural gcstarttime = 0;   // s: the pool restart of the last commit; 0 while none is timed
  Natural gcstarttime2 = 0;  // ms: when that commit began
  // Durability.
  bool unlocked = false;        // the first idle moment passed
  FILE* logfile = nullptr;      // the restore journal being written
  bool journalstale = false;    // the replayed journal goes once the data file holds it
  bool initialrestore = false;  // a journal left by the last run is being replayed
  FILE* restorefile = nullptr;
  Import* restoreimport = nullptr;
  bool inrestore = false;     // a restore file is being applied
  bool backuponexit = false;  // a backup to write at the stop
  std::string backuponexitname;
  // Exit.
  bool exitrequested = false;
  bool doexit = false;
  bool resetandrestartonexit = false;
  bool reporterroronexit = false;
  // Hooks: tray clicks waiting for the program, position reports to retry.
  std::vector<std::string> traymessages;
  bool haslasttraymessage = false;
  std::string lasttraymessageidentification;
  bool positionunavailable = false;
  bool positionupdated = false;
  double positionlatitude = 0, positionlongitude = 0, positionaltitude = 0;
};

extern Run_State Run_state;
// The application record; it survives commits by its disk form.
Recno_Locker& Run_application();
// A fresh run's state: set-up starts from it, and so do tests.
void Run_ResetState();
// The application holder's run-time (null before set-up); the print root
// recomputed for the application record after a commit.
HolderRunTime* Run_ApplicationRunTime();
HolderRunTime* Run_ConnectivityRunTime();
HolderRunTime* Run_TrayMenuRunTime();
void Run_RecomputePrintRoot();
// The print root is not kept across a commit (it is read again afterwards)
// nor past the stop.
void Run_ReleasePrintRoot();

// Durability (main/runjournal): the first idle moment (the data file
// written, the journal opened), the replay of a journal left by the last
// run, one part of it per step, and the journal closed at a clean end.
void Run_StartDurability();
// Writes the data file after the first idle moment; the journal starts
// again empty.
void Run_WriteDataFile();
// A commit that followed protocol activity writes the data file, since the
// journal does not carry the message queues.
void Run_SyncAfterProtocol();
// Between steps: a change for a server waits for the data file, which is
// written for it.
void Run_WriteHeld();
// Writes the journal's pending lines (the end of an action or a step).
void Run_FlushJournal();
void Run_StartReplay();
void Run_ReplayStep();
void Run_CloseLog();
// The dump of a backup file named by the application.
void Run_Backup(const std::string& name);

// The collection timing after a commit, at the first step without work.
void Run_CollectionTiming();

// Written by the signal handler only.
extern volatile sig_atomic_t Run_interrupted;

// Recomputes the utilization figure every 10 seconds.
class Run_Utilization : public Alarm_Event {
 public:
  void WakeUp() override;
};

// The application settings kept across commits: the connectivity record and
// the tray menu record.
Recno_Locker& Run_network();
Recno_Locker& Run_systemtraymenu();
// The tray icon (graphical mode only), or null.
QSystemTrayIcon* Run_TrayIcon();
// The tray icon's images: the badge count drawn on each unless 0, all grey
// when gray; one image made so.
QIcon Run_SystemTrayIcon(Natural count, bool gray);
QImage Run_TrayImage(QImage image, Natural count, bool gray);
// The last badge count the settings took (0xFFFFFFFF before the first).
Natural Run_SystemTrayIconLastCount();

