// Set-up of a run: the modules in their order, the run-times of the
// reserved objects the shell evaluates and of every loaded object, the
// release of the loaded objects, and the application record; then the run
// as a whole (set-up, launch, shut-down).
#include "error/errors.h"
#include "events/depend.h"
#include "main/configra.h"
#include "main/run.h"
#include "main/runstate.h"
#include "objects/bag.h"
#include "objects/column.h"
#include "objects/method.h"
#include "objects/object.h"
#include "persist/lowfile.h"
#include "persist/store.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "runtime/shareabl.h"
#include "type/numbers.h"
#include "type/recno.h"
#include "type/strings_.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/fastmem.h"
#include "util/mainmode.h"
#include "util/setup.h"
#include "util/startup.h"
#include "util/timer.h"

namespace {

// The run-times the shell evaluates and the executors of the program's
// hooks; forgotten at shut-down.
struct Run_RunTimes {
  // Run-time of the holder that "main" is defined on. CallMain builds the global record from it.
  HolderRunTime* global = nullptr;
  // The Boolean, Natural and String run-times are taken from the types of the
  // Application_Picturing, Application_IdleSteps and Tier columns. The String one builds the
  // parameters text and the hook arguments.
  HolderRunTime* boolean = nullptr;
  HolderRunTime* natural = nullptr;
  HolderRunTime* string = nullptr;
  // Taken from the holder of Application_Picturing. Setup has already checked that this holder is
  // "Application".
  HolderRunTime* application = nullptr;
  HolderRunTime* idle = nullptr;
  HolderRunTime* filedialogcompleted = nullptr;
  HolderRunTime* remoteinvoke = nullptr;
  HolderRunTime* uploadimage = nullptr;
  HolderRunTime* image = nullptr;
  HolderRunTime* traymessage = nullptr;
  HolderRunTime* api = nullptr;
  HolderRunTime* positionupdated = nullptr;
  // The holders that the image-section columns are defined on. Their records are built around a
  // URL before those columns are evaluated.
  HolderRunTime* imagesectioncountholder = nullptr;
  HolderRunTime* imagesectioncontentholder = nullptr;
  // The type of the required connectivity column, handed out by Run_ConnectivityRunTime.
  HolderRunTime* connectivity = nullptr;
  HolderRunTime* traymenu = nullptr;
  ColumnRunTime* imagesectioncount = nullptr;
  ColumnRunTime* imagesectioncontent = nullptr;
  ColumnRunTime* imagesizelimit = nullptr;
  // Indexed by Run_Setting. A slot stays null when its optional column is absent, and HasSetting
  // reports exactly that.
  ColumnRunTime* settings[RUN_SETTINGS] = {};
  ColumnRunTime* picturing = nullptr;
  ColumnRunTime* printroot = nullptr;
  ColumnRunTime* idlesteps = nullptr;
  // The "Application" column itself. Setup evaluates it statically on the joined parameters string
  // to obtain the application record.
  ColumnRunTime* application_ = nullptr;
  // Each executor is allocated with new in Setup and deleted in ForgetRunTimes. It is null when
  // its method is absent, and then the matching call in Run_Calls stays unset.
  MethodRunTime_Executor* idleexecutor = nullptr;
  MethodRunTime_Executor* remoteinvokeexecutor = nullptr;
  MethodRunTime_Executor* traymessageexecutor = nullptr;
  MethodRunTime_Executor* filedialogexecutor = nullptr;
  MethodRunTime_Executor* uploadexecutor = nullptr;
  MethodRunTime_Executor* apiexecutor = nullptr;
  MethodRunTime_Executor* positionunavailableexecutor = nullptr;
  MethodRunTime_Executor* positionupdatedexecutor = nullptr;
  MethodRunTime_Executor* mainexecutor = nullptr;
};
// Replaced by a default-constructed value in both Setup and ForgetRunTimes, so no pointer from an
// earlier run survives.
Run_RunTimes runtimes;

// The shell's own derived result; its settings come with the application
// settings.
class Run_Secondary : public Depend {
 public:
  // Ignores every argument. Each recalculation recomputes the settings exactly as
  // RegisterSecondary does the first time.
  bool Recalculate(Instance&, Mark&, unsigned&, uint32_t) override {
    Calculate();
    return false;
  }
  static void Calculate() { Run::CalculateSettings(0); }
};
// Created by Setup after Depend::Start, registered by RegisterSecondary, and deleted by
// ForgetRunTimes. While it is null, RegisterSecondary does nothing.
Run_Secondary* secondary = nullptr;

// A required reserved object the program lacks: set-up cannot go on.
[[noreturn]] void Missing(const char* name) {
  // The warning names the missing declaration; AssertFail then ends set-up. The noreturn attribute
  // lets Need return *handle without a fallback path.
  WriteWarning("Run::Setup - the program declares no \"%s\"", name);
  AssertFail(ERROR_MISMATCH, "main/runsetup", 440);
}

// Returns the declared object, or stops set-up through Missing when the handle is empty. For
// example, Need(mainmethod, "main") yields the main Method.
template <class T>
T& Need(const Re2<T>& handle, const char* name) {
  if (handle.Empty()) Missing(name);
  return *handle;
}

HolderRunTime* HolderRunTimeOf(Re<Holder> holder) { return holder->RunTime().Get(); }
ColumnRunTime* ColumnRunTimeOf(Column& column) { return column.RunTime().Get(); }

// Returns null for an absent optional method. Otherwise it builds an executor over the method's
// run-time with the given flags; runtimes owns it until ForgetRunTimes.
MethodRunTime_Executor* ExecutorOf(const Re2<Method>& method, uint32_t flags) {
  if (method.Empty()) return nullptr;
  return new MethodRunTime_Executor(*method->RunTime().Get(), flags);
}

// Built from data and size rather than a C string, so embedded NUL characters survive; the joined
// parameters rely on this.
String Text(const std::string& text) { return String(text.data(), (uint32_t)text.size()); }

// A reserved column's value for a record: its static evaluation, or once
// through the full one when the column is not static.
Recno_Ref Evaluate(ColumnRunTime* column, bool isstatic, const Recno_Ref& record) {
  if (!column) return Recno_Ref();
  if (isstatic) return column->GetStatic2(record, nullptr);
  return column->Get2(record, nullptr).first;
}

// Every reserved column of the shell, in the order its run-times are made.
struct Run_ReservedColumn {
  // Setup compares handle addresses to decide which runtimes slot receives the column's run-time.
  Re2<Column>* handle;
  const char* name;
  // When the handle is empty, a required column stops set-up through Missing; an optional one is
  // skipped and its slots stay null.
  bool required;
};

// Default to true; Setup overwrites each flag from its column's Static().
bool staticpicturing = true, staticprintroot = true, staticidlesteps = true;
// Set by ReadSettings and Run_RecomputePrintRoot, and emptied by Run_ReleasePrintRoot.
Recno_Ref printroot;

// The calls of the program's hooks through their executors.
bool CallMain() {
  // IdleStep stores this result in mainexecuted and keeps calling main on later steps until it
  // returns true.
  return runtimes.mainexecutor->PrepareInvokeExecute(runtimes.global->CreateGlobal(), false, false);
}

// The argument record is (application, step). wasoff is read from the executor's shared state
// after the call; IdleStep uses it to clear lastidlewasnotoff.
bool CallIdle(Natural step, bool& wasoff) {
  Recno_Ref record = runtimes.idle->CreateBuild(Run::Application(), runtimes.natural->CreateNatural(step));
  bool executed = runtimes.idleexecutor->PrepareInvokeExecute(record, false, false);
  wasoff = MethodRunTime_Executor::WasOff();
  return executed;
}

bool CallRemoteInvoke(const std::string& parameters) {
  Recno_Ref record =
      runtimes.remoteinvoke->CreateBuild(Run::Application(), runtimes.string->CreateString(Text(parameters)));
  return runtimes.remoteinvokeexecutor->PrepareInvokeExecute(record, false, false);
}

// The holder's tail is a pair holder whose head and tail both take strings. For example, id "a"
// with names "b" yields (application, ("a", "b")).
Recno_Ref PairRecord(HolderRunTime* holder, const std::string& first, const std::string& second) {
  HolderRunTime_Base* pair = holder->TailHolder();
  Recno_Ref tail = pair->CreateBuild(pair->HeadHolder()->CreateString(Text(first)),
                                     pair->TailHolder()->CreateString(Text(second)));
  return holder->CreateBuild(Run::Application(), tail);
}

// A false result makes FileDialogStep put the completion back on the queue for a later step.
bool CallFileDialogCompleted(const std::string& id, const std::string& names) {
  return runtimes.filedialogexecutor->PrepareInvokeExecute(
      PairRecord(runtimes.filedialogcompleted, id, names), false, false);
}

// A false result leaves the chunk index unchanged, so UploadStep sends the same chunk again on a
// later step.
bool CallUploadImage(const std::string& id, const std::string& chunk) {
  return runtimes.uploadexecutor->PrepareInvokeExecute(PairRecord(runtimes.uploadimage, id, chunk), false,
                                                       false);
}

// Each hook's record is made with that hook's own argument holder, whose
// shape its binder checked.
bool CallTrayMessage(const std::string& identifier) {
  Recno_Ref record = runtimes.traymessage->CreateBuild(
      Run::Application(), runtimes.traymessage->TailHolder()->CreateString(Text(identifier)));
  return runtimes.traymessageexecutor->PrepareInvokeExecute(record, false, false);
}

// (application, (text, natural)) of a holder of that shape.
Recno_Ref TextNaturalRecord(HolderRunTime* holder, const String& text, Natural n) {
  HolderRunTime_Base* pair = holder->TailHolder();
  Recno_Ref tail =
      pair->CreateBuild(pair->HeadHolder()->CreateString(text), pair->TailHolder()->CreateNatural(n));
  return holder->CreateBuild(Run::Application(), tail);
}

bool CallApi(const std::string& url, Natural step) {
  return runtimes.apiexecutor->PrepareInvokeExecute(TextNaturalRecord(runtimes.api, Text(url), step), false,
                                                    false);
}

// The application record itself is the only argument; no holder record is built.
bool CallPositionUnavailable() {
  return runtimes.positionunavailableexecutor->PrepareInvokeExecute(Run::Application(), false, false);
}

// Each coordinate is multiplied by Number::ONE before Number::FromDouble. The leaves are built
// first, then the place pair, then the position pair.
bool CallPositionUpdated(double latitude, double longitude, double altitude) {
  HolderRunTime_Base* position = runtimes.positionupdated->TailHolder();  // ((lat, lon), alt)
  HolderRunTime_Base* place = position->HeadHolder();                     // (lat, lon)
  Recno_Ref alt = position->TailHolder()->CreateNumber(Number::FromDouble(altitude * Number::ONE));
  Recno_Ref lon = place->TailHolder()->CreateNumber(Number::FromDouble(longitude * Number::ONE));
  Recno_Ref lat = place->HeadHolder()->CreateNumber(Number::FromDouble(latitude * Number::ONE));
  Recno_Ref record = runtimes.positionupdated->CreateBuild(
      Run::Application(), position->CreateBuild(place->CreateBuild(lat, lon), alt));
  return runtimes.positionupdatedexecutor->PrepareInvokeExecute(record, false, false);
}

// A full evaluation, not a static one, of the count column on (application, url). The call is
// installed only when that column exists.
Recno_Ref EvaluateImageSectionCount(const String& url) {
  HolderRunTime* holder = runtimes.imagesectioncountholder;
  Recno_Ref record = holder->CreateBuild(Run::Application(), holder->TailHolder()->CreateString(url));
  return runtimes.imagesectioncount->Get2(record, nullptr).first;
}

Recno_Ref EvaluateImageSectionContent(const String& url, Natural section) {
  Recno_Ref record = TextNaturalRecord(runtimes.imagesectioncontentholder, url, section);
  return runtimes.imagesectioncontent->Get2(record, nullptr).first;
}

Recno_Ref EvaluateImageSizeLimit() {
  return runtimes.imagesizelimit->Get2(Run::Application(), nullptr).first;
}

// A fresh record of the image holder. It is offered only when the program declares an image
// holder.
Recno_Ref NewImage() { return runtimes.image->NewRecno(); }

// The settings are read with dependency tracking, so the derived result
// that reads them follows their changes.
Recno_Ref Setting(int which) {
  // Returns an empty record when the column is absent or before any application record has been
  // set.
  ColumnRunTime* column = runtimes.settings[which];
  Recno_Ref application = Run::Application();
  if (!column || !application.ref) return Recno_Ref();
  return column->Get2(application, nullptr).first;
}

// Reports only whether the column exists, not whether it has a value.
bool HasSetting(int which) { return runtimes.settings[which] != nullptr; }

}  // namespace

// The order is fixed. State is reset and the module set-ups run, then reserved objects are looked
// up and their run-times made, every loaded object's run-time is installed, executors and calls
// are created, the objects are released, and finally the application record is computed.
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
  // "main" must sit on a holder, because that holder becomes runtimes.global and CallMain builds
  // its record from it.
  Re<Holder> global = main.HolderOf();
  if (global.Empty()) {
    WriteWarning("Run::Setup - \"main\" is defined on no holder");
    AssertFail(ERROR_MISMATCH, "main/runsetup", 442);
  }
  // runtimes.application is read from this column's holder below, so the column must belong to
  // "Application".
  if (!(picturing.HolderOf() == Re<Holder>(applicationholder))) {
    WriteWarning("Run::Setup - \"Application_Picturing\" is not a column of \"Application\"");
    AssertFail(ERROR_MISMATCH, "main/runsetup", 441);
  }
  runtimes = Run_RunTimes();
  runtimes.global = HolderRunTimeOf(global);
  runtimes.boolean = HolderRunTimeOf(picturing.TypeOf());
  runtimes.natural = HolderRunTimeOf(idlesteps.TypeOf());
  runtimes.string = HolderRunTimeOf(tier.TypeOf());
  runtimes.application = HolderRunTimeOf(picturing.HolderOf());
  runtimes.idle = HolderRunTimeOf(idle.HolderOf());
  // Optional hooks get a holder run-time only when their method is declared; otherwise the slot
  // stays null.
  if (!filedialogcompletedmethod.Empty())
    runtimes.filedialogcompleted = HolderRunTimeOf(filedialogcompletedmethod->HolderOf());
  if (!remoteinvokemethod.Empty()) runtimes.remoteinvoke = HolderRunTimeOf(remoteinvokemethod->HolderOf());
  if (!uploadimagemethod.Empty()) runtimes.uploadimage = HolderRunTimeOf(uploadimagemethod->HolderOf());
  if (!systemtrayiconmessageclickedmethod.Empty())
    runtimes.traymessage = HolderRunTimeOf(systemtrayiconmessageclickedmethod->HolderOf());
  if (!apimethod.Empty()) runtimes.api = HolderRunTimeOf(apimethod->HolderOf());
  if (!positionupdatedmethod.Empty())
    runtimes.positionupdated = HolderRunTimeOf(positionupdatedmethod->HolderOf());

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
  // Run-times are made in table order. Missing required columns stop set-up, and missing optional
  // ones leave their pointers null.
  for (const Run_ReservedColumn& c : columns) {
    if (c.handle->Empty()) {
      if (c.required) Missing(c.name);
      continue;
    }
    ColumnRunTime* runtime = ColumnRunTimeOf(**c.handle);
    if (c.handle == &picturingcolumn) runtimes.picturing = runtime;
    if (c.handle == &printrootcolumn) runtimes.printroot = runtime;
    if (c.handle == &idlestepscolumn) runtimes.idlesteps = runtime;
    if (c.handle == &applicationcolumn) runtimes.application_ = runtime;
    if (c.handle == &imagesectioncountcolumn) runtimes.imagesectioncount = runtime;
    if (c.handle == &imagesectioncontentcolumn) runtimes.imagesectioncontent = runtime;
    if (c.handle == &imagesizelimitcolumn) runtimes.imagesizelimit = runtime;
    // Maps a column handle to its settings slot; for example, leftmargincolumn fills
    // settings[RUN_LEFTMARGIN]. Columns not listed here, such as the picturing column, touch no
    // slot.
    const std::pair<Re2<Column>*, Run_Setting> settings[] = {
        {&connectivitycolumn, RUN_CONNECTIVITY},
        {&leftmargincolumn, RUN_LEFTMARGIN},
        {&rightmargincolumn, RUN_RIGHTMARGIN},
        {&topmargincolumn, RUN_TOPMARGIN},
        {&bottommargincolumn, RUN_BOTTOMMARGIN},
        {&overridecursorcolumn, RUN_OVERRIDECURSOR},
        {&systemtraymenucolumn, RUN_SYSTEMTRAYMENU},
        {&systemtraycountcolumn, RUN_SYSTEMTRAYCOUNT},
        {&languagecolumn, RUN_LANGUAGE},
    };
    for (const auto& setting : settings)
      if (c.handle == setting.first) runtimes.settings[setting.second] = runtime;
  }
  // Needs no emptiness check: the connectivity column is required in the table, so set-up would
  // have stopped already.
  runtimes.connectivity = HolderRunTimeOf(connectivitycolumn->TypeOf());
  if (!systemtraymenucolumn.Empty()) runtimes.traymenu = HolderRunTimeOf(systemtraymenucolumn->TypeOf());
  if (!imagesectioncountcolumn.Empty())
    runtimes.imagesectioncountholder = HolderRunTimeOf(imagesectioncountcolumn->HolderOf());
  if (!imagesectioncontentcolumn.Empty())
    runtimes.imagesectioncontentholder = HolderRunTimeOf(imagesectioncontentcolumn->HolderOf());
  // All three columns are required in the table, so they are non-empty here.
  staticpicturing = picturingcolumn->Static();
  staticprintroot = printrootcolumn->Static();
  staticidlesteps = idlestepscolumn->Static();

  // The hook methods and the image holder.
  for (Re2<Method>* m : {&mainmethod, &idlemethod, &remoteinvokemethod, &systemtrayiconmessageclickedmethod,
                         &filedialogcompletedmethod, &uploadimagemethod})
    if (!m->Empty()) (*m)->RunTime();
  if (!imageholder.Empty()) runtimes.image = HolderRunTimeOf(imageholder);
  for (Re2<Method>* m : {&apimethod, &positionunavailablemethod, &positionupdatedmethod})
    if (!m->Empty()) (*m)->RunTime();

  // The base run-time of every loaded object, the last loaded first.
  const Run_Objects& objects = Objects();
  // Walks from the last index down to 0. With no objects the condition fails at once, and the
  // unsigned index never wraps. Objects that are none of the four kinds are skipped.
  for (size_t i = objects.size(); i-- > 0;) {
    Object* object = objects[i].Get();
    if (Holder* h = object->ToHolder())
      Object::InstallRunTime(*h->RunTime().Get());
    else if (Method* m = object->ToMethod())
      Object::InstallRunTime(*m->RunTime().Get());
    else if (Column* c = object->ToColumn())
      Object::InstallRunTime(*c->RunTime().Get());
    else if (Bag* b = object->ToBag())
      Object::InstallRunTime(*b->RunTime().Get());
  }
  // Runs only after every base run-time is installed, followed by preparation and the module
  // executor hooks.
  Recursive::ActivateAll();
  Preparable::PrepareAll();
  for (void (*executors)() : Run_Modules().executors) executors();

  // The executors of the program's hooks.
  runtimes.idleexecutor = ExecutorOf(idlemethod, METHOD_IDLE);
  runtimes.remoteinvokeexecutor = ExecutorOf(remoteinvokemethod, METHOD_REMOTEINVOKE);
  runtimes.traymessageexecutor = ExecutorOf(systemtrayiconmessageclickedmethod, METHOD_TRAYMESSAGE);
  runtimes.filedialogexecutor = ExecutorOf(filedialogcompletedmethod, METHOD_FILEDIALOG);
  // The upload hook uses the same METHOD_FILEDIALOG flags as the file-dialog hook.
  runtimes.uploadexecutor = ExecutorOf(uploadimagemethod, METHOD_FILEDIALOG);
  runtimes.apiexecutor = ExecutorOf(apimethod, METHOD_API);
  runtimes.positionunavailableexecutor = ExecutorOf(positionunavailablemethod, METHOD_POSITION);
  runtimes.positionupdatedexecutor = ExecutorOf(positionupdatedmethod, METHOD_POSITION);
  runtimes.mainexecutor = ExecutorOf(mainmethod, METHOD_MAIN);
  Run_Calls calls;
  // main and idle are required, so these two calls are always set. Every other call is set only
  // when its executor or column exists, and a null call makes the step drop queued work of that
  // kind.
  calls.mainmethod = CallMain;
  calls.idlemethod = CallIdle;
  if (runtimes.remoteinvokeexecutor) calls.remoteinvokemethod = CallRemoteInvoke;
  if (runtimes.filedialogexecutor) calls.filedialogcompletedmethod = CallFileDialogCompleted;
  if (runtimes.uploadexecutor) calls.uploadimagemethod = CallUploadImage;
  if (runtimes.traymessageexecutor) calls.traymessagemethod = CallTrayMessage;
  if (runtimes.apiexecutor) calls.apimethod = CallApi;
  if (runtimes.positionunavailableexecutor) calls.positionunavailablemethod = CallPositionUnavailable;
  if (runtimes.positionupdatedexecutor) calls.positionupdatedmethod = CallPositionUpdated;
  if (runtimes.imagesectioncount) calls.imagesectioncount = EvaluateImageSectionCount;
  if (runtimes.imagesectioncontent) calls.imagesectioncontent = EvaluateImageSectionContent;
  if (runtimes.imagesizelimit) calls.imagesizelimit = EvaluateImageSizeLimit;
  if (runtimes.image) calls.newimage = NewImage;
  calls.setting = Setting;
  calls.hassetting = HasSetting;
  InstallCalls(calls);

  // Only run-times live on.
  Configuration::ClearAll();
  Depletable::Shutdown();
  Object::StartDestruction();
  ReleaseObjects();
  Object::Stop();
  Shareable::Stop();
  FastMemory<400>::Stop();
  FastMemory<400>::Start();
  if (modulesetup) modulesetup();

  Startable::StartAll();
  // Makes IdleStep run main first, before any idle method call.
  Run_state.mainexecuted = false;
  Object::ReportStatistics();
  Depend::Start();
  // Created only after Depend::Start.
  secondary = new Run_Secondary();

  // The application record from the parameters joined by NUL characters.
  AutoUnlocker<String> frame;
  std::string joined;
  // A NUL goes between parameters, never before the first. For "a" and "bc" the text is "a\0bc", 4
  // bytes long. A parameter with no string still gets its separator, so "a", "", "c" gives
  // "a\0\0c".
  for (Natural n = 1; n <= ::Setup::ParamCount(); ++n) {
    if (n > 1) joined += '\0';
    String p = ::Setup::ParamString(n);
    if (p.Str()) joined.append(p.Str(), p.Length());
  }
  Recno_Ref parameters = runtimes.string->CreateString(Text(joined));
  // A static evaluation of the Application column on the parameters text. When the result is empty
  // no application is set, and RunIt later reports "Main without Launch".
  Recno_Ref application = runtimes.application_->GetStatic2(parameters, nullptr);
  if (application.ref) SetApplication(application);
}

void Run::ReadSettings() {
  Run_State& s = Run_state;
  Recno_Ref application = Application();
  // In blind mode picturing is false and the column is not evaluated at all; an empty value also
  // reads as false.
  s.picturing =
      !Main_IsBlind() && Evaluate(runtimes.picturing, staticpicturing, application).GetBoolOrFalse();
  {
    // A pane record read at launch may make strings.
    AutoUnlocker<String> frame;
    printroot = Evaluate(runtimes.printroot, staticprintroot, application);
  }
  // An empty value gives 0, and IdleStep then calls the idle method zero times.
  s.idlesteps = Evaluate(runtimes.idlesteps, staticidlesteps, application).GetNaturalOrZero();
}

void Run::RegisterSecondary() {
  if (!secondary) return;  // no set-up, no derived result
  AutoUnlocker<String> frame;
  // The mark is taken before Calculate runs, so the registered result covers the reads that
  // Calculate makes.
  Depend::Mark mark = Depend::ActiveStep();
  Run_Secondary::Calculate();
  secondary->PutSecondary(Depend::Instance{0, secondary}, mark, 1000, 0);
}

void Run::ForgetRunTimes() {
  // Deleting a null pointer does nothing, so absent hooks need no check. The empty Run_Calls then
  // leaves the step with no hooks to call.
  delete secondary;
  secondary = nullptr;
  for (MethodRunTime_Executor* e :
       {runtimes.idleexecutor, runtimes.remoteinvokeexecutor, runtimes.traymessageexecutor,
        runtimes.filedialogexecutor, runtimes.uploadexecutor, runtimes.apiexecutor,
        runtimes.positionunavailableexecutor, runtimes.positionupdatedexecutor, runtimes.mainexecutor})
    delete e;
  runtimes = Run_RunTimes();
  InstallCalls(Run_Calls());
}

// utilization is a local registered by address with the alarm and lives until RunIt returns.
// Launch happens only with an application record, and shut-down is skipped on a premature close.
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

// These return null before Setup and after ForgetRunTimes.
HolderRunTime* Run_ApplicationRunTime() { return runtimes.application; }
HolderRunTime* Run_ConnectivityRunTime() { return runtimes.connectivity; }
HolderRunTime* Run_TrayMenuRunTime() { return runtimes.traymenu; }

void Run_RecomputePrintRoot() {
  // Without an application record the previous print root is kept unchanged.
  if (Run::Application().ref) printroot = Evaluate(runtimes.printroot, staticprintroot, Run::Application());
}

void Run_ReleasePrintRoot() { printroot.Clear(); }

// The last computed value; it is empty before ReadSettings and after Run_ReleasePrintRoot.
Recno_Ref Run::PrintRoot() { return printroot; }
