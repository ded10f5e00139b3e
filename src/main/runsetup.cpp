// Set-up of a run: the modules in their order, the run-times of the
// reserved objects the shell evaluates and of every loaded object, the
// release of the loaded objects, and the application record; then the run
// as a whole (set-up, launch, shut-down).
#include "error/errors.h"
#include "events/depend.h"
#include "main/configra.h"
#include "main/run.h"
#include "main/runstate.h"
#include "objects/column.h"
#include "objects/method.h"
#include "objects/object.h"
#include "platform/main.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/shareabl.h"
#include "type/strings_.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "util/startup.h"
#include "util/timer.h"

namespace {

// The run-times the shell evaluates; forgotten at shut-down.
struct Run_RunTimes {
  HolderRunTime* global = nullptr;
  HolderRunTime* boolean = nullptr;
  HolderRunTime* natural = nullptr;
  HolderRunTime* string = nullptr;
  HolderRunTime* application = nullptr;
  HolderRunTime* idle = nullptr;
  ColumnRunTime* picturing = nullptr;
  ColumnRunTime* idlesteps = nullptr;
  ColumnRunTime* application_ = nullptr;
};
Run_RunTimes runtimes;

// A required reserved object the program lacks: set-up cannot go on.
[[noreturn]] void Missing(const char* name) {
  WriteWarning("Run::Setup - the program declares no \"%s\"", name);
  AssertFail(ERROR_MISMATCH, "main/run", 440);
}

template <class T>
T& Need(const Re2<T>& handle, const char* name) {
  if (handle.Empty()) Missing(name);
  return *handle;
}

HolderRunTime* HolderRunTimeOf(Re<Holder> holder) { return holder->RunTime().Get(); }
ColumnRunTime* ColumnRunTimeOf(Column& column) { return column.RunTime().Get(); }

// Every required column of the shell, in the order its run-times are made.
struct Run_ReservedColumn {
  Re2<Column>* handle;
  const char* name;
  bool required;
};

}  // namespace

void Run::Setup() {
  Counter::Setup();
  Timer::Setup();
  Run_ResetState();
  Object::StopConstruction();
  for (void (*setup)() : Run_Modules().setup) setup();
  WriteWarning("Run::RunIt - starting main runtime activations");

  // The holders the shell makes records of.
  Method& main = Need(mainmethod, "main");
  Column& picturing = Need(picturingcolumn, "Application_Picturing");
  Column& idlesteps = Need(idlestepscolumn, "Application_IdleSteps");
  Column& tier = Need(tiercolumn, "Tier");
  Need(applicationholder, "Application");
  Method& idle = Need(idlemethod, "Application_Idle");
  Re<Holder> global = main.HolderOf();
  if (global.Empty()) {
    WriteWarning("Run::Setup - \"main\" is defined on no holder");
    AssertFail(ERROR_MISMATCH, "main/run", 442);
  }
  if (!(picturing.HolderOf() == Re<Holder>(applicationholder))) {
    WriteWarning("Run::Setup - \"Application_Picturing\" is not a column of \"Application\"");
    AssertFail(ERROR_MISMATCH, "main/run", 441);
  }
  runtimes.global = HolderRunTimeOf(global);
  runtimes.boolean = HolderRunTimeOf(picturing.TypeOf());
  runtimes.natural = HolderRunTimeOf(idlesteps.TypeOf());
  runtimes.string = HolderRunTimeOf(tier.TypeOf());
  runtimes.application = HolderRunTimeOf(picturing.HolderOf());
  runtimes.idle = HolderRunTimeOf(idle.HolderOf());

  // The reserved columns.
  const Run_ReservedColumn columns[] = {
      {&picturingcolumn, "Application_Picturing", true},
      {&printrootcolumn, "Application_PrintRoot", true},
      {&connectivitycolumn, "Application_Connectivity", true},
      {&languagecolumn, "Application_Language", false},
      {&overridecursorcolumn, "Application_OverrideCursor", false},
      {&systemtraymenucolumn, "Application_SystemTrayMenu", false},
      {&systemtraycountcolumn, "Application_SystemTrayCount", false},
      {&imagesectioncountcolumn, "Application_ImageSectionCount", false},
      {&imagesectioncontentcolumn, "Application_ImageSectionContent", false},
      {&importingcolumn, "Application_Importing", true},
      {&exportingcolumn, "Application_Exporting", true},
      {&applicationcolumn, "Application", true},
      {&idlestepscolumn, "Application_IdleSteps", true},
      {&leftmargincolumn, "Application_LeftMargin", true},
      {&rightmargincolumn, "Application_RightMargin", true},
      {&topmargincolumn, "Application_TopMargin", true},
      {&bottommargincolumn, "Application_BottomMargin", true},
      {&imagesizelimitcolumn, "Application_ImageSizeLimit", false},
      {&tiercolumn, "Tier", true},
  };
  for (const Run_ReservedColumn& c : columns) {
    if (c.handle->Empty()) {
      if (c.required) Missing(c.name);
      continue;
    }
    ColumnRunTime* runtime = ColumnRunTimeOf(**c.handle);
    if (c.handle == &picturingcolumn) runtimes.picturing = runtime;
    if (c.handle == &idlestepscolumn) runtimes.idlesteps = runtime;
    if (c.handle == &applicationcolumn) runtimes.application_ = runtime;
  }
  // The method run-times, the run-times of every loaded object, the hook
  // executors and the release of the loaded objects follow once methods
  // have their run-times.
  AssertFail(ERROR_MISMATCH, "main/run", 443);
}

void Run::RunIt() {
  Setup();
  Run_Utilization utilization;
  Alarm::Register(&utilization, 10);
  if (Application().ref)
    DoLaunch();
  else
    WriteWarning("Main without Launch");
  if (!Main_InPrematureClose()) Shutdown();
}
