// The shell's run state shared by its files: the loop, the queues of work
// handed in from outside, the exit flags and the application record.
#pragma once

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "main/run.h"
#include "type/recnolock.h"
#include "util/alarm.h"

class QIcon;
class QImage;
class QMenu;
class QSystemTrayIcon;
class QTimer;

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
  // Exit.
  bool exitrequested = false;
  bool doexit = false;
  bool resetandrestartonexit = false;
  bool reporterroronexit = false;
  bool collectgarbage = false;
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

// What the settings call in the display modules, installed by them; an
// empty entry does nothing.
struct Run_SettingsHooks {
  void (*setmargins)(Natural left, Natural right, Natural top, Natural bottom) = nullptr;
  // A cursor name (also the empty text), or null to remove the override.
  void (*setoverridecursor)(const String* name) = nullptr;
  // The context menu of a menu record (owned by the menu module).
  QMenu* (*traymenu)(const Recno_Ref& menu) = nullptr;
};
extern Run_SettingsHooks Run_settingshooks;
