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
