// The application shell: load, set-up, main loop, commits, stop and shut-down.
// So far the load of the program (its nodes become objects, reserved names
// are bound), the shell's reserved objects with their binders, and what the
// lower modules call into.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "type/natural.h"
#include "type/recno.h"
#include "type/strings_.h"

class QPrinter;

using Run_Objects = std::vector<Re2<Object>>;

// The program's hooks as the main loop calls them; an empty entry means the
// program has no such method. Each gives true when the call took place (its
// action executed), false when it must be tried again in a later step.
struct Run_Calls {
  bool (*mainmethod)() = nullptr;
  // The s-th idle call of a step; sets wasoff when it ran out of time.
  bool (*idlemethod)(Natural s, bool& wasoff) = nullptr;
  bool (*remoteinvokemethod)(const std::string& parameters) = nullptr;
  bool (*filedialogcompletedmethod)(const std::string& id, const std::string& names) = nullptr;
  bool (*uploadimagemethod)(const std::string& id, const std::string& chunk) = nullptr;
  bool (*traymessagemethod)(const std::string& identifier) = nullptr;
  bool (*apimethod)(const std::string& url, Natural step) = nullptr;
  bool (*positionunavailablemethod)() = nullptr;
  bool (*positionupdatedmethod)(double latitude, double longitude, double altitude) = nullptr;
  // The reserved columns the hooks evaluate, with dependency tracking.
  Recno_Ref (*imagesectioncount)(const String& url) = nullptr;
  Recno_Ref (*imagesectioncontent)(const String& url, Natural section) = nullptr;
  Recno_Ref (*imagesizelimit)() = nullptr;
  // A new record of "Image".
  Recno_Ref (*newimage)() = nullptr;
  // The settings' columns on the application record.
  Recno_Ref (*setting)(int which) = nullptr;
  bool (*hassetting)(int which) = nullptr;
};

// The settings the shell reads from the application record.
enum Run_Setting {
  RUN_CONNECTIVITY,
  RUN_LEFTMARGIN,
  RUN_RIGHTMARGIN,
  RUN_TOPMARGIN,
  RUN_BOTTOMMARGIN,
  RUN_OVERRIDECURSOR,
  RUN_SYSTEMTRAYMENU,
  RUN_SYSTEMTRAYCOUNT,
  RUN_LANGUAGE,
  RUN_SETTINGS
};

// The native modules as the shell's phases call them, each list in its
// phase's order. A module joins when it is built; none has an empty entry.
struct Run_ModuleHooks {
  std::vector<void (*)()> setup;     // set-up, before the run-times are made
  std::vector<void (*)()> start;     // launch
  std::vector<bool (*)()> step;      // steps before recalculation; the first with work ends the step
  std::vector<bool (*)()> display;   // the display steps, graphical mode only
  std::vector<void (*)()> flush;     // the stop's last store flush
  std::vector<void (*)()> stop;      // stop, before the last flush
  std::vector<void (*)()> shutdown;  // shut-down, before the run-times are destroyed
  std::vector<void (*)()> release;   // shut-down, after the run-times are destroyed
  // The display modules' places; the lists run in every mode unless named
  // graphical, and each entry itself keeps to what a windowless run allows.
  std::vector<void (*)()> executors;    // set-up: their executors, once the run-times are prepared
  std::vector<void (*)()> launch;       // graphical launch, once the loop's timer exists
  std::vector<bool (*)()> early;        // graphical steps before the application's own work
  std::vector<void (*)()> beforeflush;  // commit: first of all
  std::vector<void (*)()> afterflush;   // commit: once the saved records are read back
  std::vector<void (*)()> flushend;     // commit: last of all
};
const Run_ModuleHooks& Run_Modules();
// The same table, open to a test that watches the phases.
Run_ModuleHooks& Run_ModuleTable();
using Run_Holders = std::map<StdString, Holder*, std::less<>>;

class Run {
 public:
  // Reads the program's bytecode: the working directory's file first, the
  // executable directory's when that fails or is missing; no usable file is
  // a fatal error. Turns every node into its object and binds the reserved
  // names. Returns the bytecode checksum.
  static Natural Load();
  // Keeps a loaded object; a holder is indexed by its name unless one of
  // that name came first.
  static void AddObject(Re2<Object> object);
  // The holder loaded first under name, or null.
  static Holder* LookupHolder(std::string_view name);
  // The loaded objects in load order, and the holder index.
  static const Run_Objects& Objects();
  static const Run_Holders& Holders();
  // Deletes the loaded objects, last first, with the holder index.
  static void ReleaseObjects();
  // The program version (bytecode checksum + 36) that names the data file.
  static void PutVersion(Natural version);
  static Natural GetVersion();
  // The working directory's bytecode failed to load and the executable
  // directory's copy was used.
  static bool WorkingBytecodeFailed();

  // Connects the lower modules' calls into the shell (the dependency
  // engine's speed-up); once at start, before the program is loaded.
  static void InstallHooks();
  // The presentation's calls of the run (part of InstallHooks).
  static void InstallPresentationHooks();

  // The main loop (main/runstep). A pool mapped a new chunk or the clock
  // asked: the next critical-memory test recomputes its figures.
  static void RefreshIsCritical();
  // Memory is critical: the dependency engine, the store or the general pool
  // beyond the critical limit (false while there is no application record).
  static bool IsCritical();
  // New work arose outside a step: the main loop runs its next step at once.
  static void SpeedUp();
  // The loop found no work twice in a row: the timer wakes every 500 ms.
  static void SlowDown();
  static bool FastMode();
  // Starts the step's 50 ms budget now; true once it is used up.
  static void ResetStepTime();
  static bool StepTooLong();
  // Every bounded computation polls it: the run empties for an exit, memory
  // is critical or the step's budget is used up.
  static bool ShouldStop();
  // Recalculates dependent results until none is left or the step must end;
  // false when the first pass found nothing to do.
  static bool Recalculate(unsigned level);
  // One main-loop step: commit consideration, then Step; the loop speed.
  static void MainStep(bool flag);
  // The main-loop timer's slot: one MainStep unless the loop is not running
  // or a step is already under way.
  static void TimerStep();
  // One step: the first module with work ends it (true).
  static bool Step(bool flag);
  // Starts the run and the event loop; returns when the loop has ended and
  // the run is stopped.
  static void DoLaunch();
  // The launch preparations.
  static void Start();
  static bool Running();
  // Stops the main-loop timer and leaves the loop's running state: no
  // further step runs (the desktop's commit request).
  static void HaltLoop();
  static bool Picturing();
  static bool IsModal();
  static void EnterModal();
  static void LeaveModal();
  static Natural Utilization();
  // Slow idle steps counted in the current 10-second period.
  static Natural Idles();
  // A remote invocation (another instance's parameters, a file to open):
  // handed to the program at once while the loop runs, else (or when the
  // program cannot take it yet) queued, the last queued first. True when
  // the program took it.
  static bool RemoteInvoke(const std::string& parameters);
  static size_t RemoteInvokesQueued();
  // An image to hand to the program in chunks of 32768 bytes.
  static void UploadImage(const std::string& id, const std::string& bytes);
  // A completed file dialog: identifier and file names.
  static void FileDialogCompleted(const std::string& id, const std::string& names);
  static void FileDialogCompleted0(const char* id, const char* names);
  // The print preview (main/runpreview). Its dialog asks for its pages (the
  // application object's slot): they begin on the dialog's printer, then
  // main-loop steps run until the program has drawn them and gone back to
  // screen mode (PreviewCompleted), or an exit was asked for, which ends
  // printer mode. The dialog was closed.
  static void PreviewRequested(QPrinter* printer);
  static void PreviewCompleted();
  static void PreviewFinished();

  // Exit (main/runexit).
  // Ends the event loop at once.
  static void RequestExit();
  // Once a graphical run's loop runs: a process that the toolkit ends
  // meanwhile (a lost display) leaves a warning and its journal, no report.
  static void GuardLoopExit();
  static bool ExitRequested();
  // The run is to empty itself and exit.
  static void DoExit();
  static bool Empty();
  // An interrupt signal arrived and the next step has not seen it yet.
  static bool Interrupted();
  static void ResetAndRestartOnExit();
  static void ReportErrorOnExit();
  static bool ShouldResetAndRestartOnExit();
  static bool ShouldReportErrorOnExit();
  // Installs the handlers of SIGINT, SIGHUP and SIGTERM, and gives the
  // saved ones back.
  static void InstallInterruptHandlers();
  static void RestoreInterruptHandlers();
  // Saves and flushes while every run-time exists; shuts the modules down
  // and destroys the run-times; releases the general pool and reports the
  // end ("Closing ...").
  static void Stop();
  static void Shutdown();
  // An outside module's set-up, once the run-times exist, and its shut-down,
  // before they are destroyed.
  static inline void (*modulesetup)() = nullptr;
  static inline void (*moduleshutdown)() = nullptr;
  static void Close();

  // Set-up (main/runsetup): the modules in their order, the run-times of
  // every loaded object and of the reserved ones, the hook executors, the
  // release of the loaded objects and the application record.
  static void Setup();
  // Set-up, launch, event loop, stop and shut-down.
  static void RunIt();
  // At launch: graphical mode, the print root and the idle steps from the
  // application record; the shell's derived result registered.
  static void ReadSettings();
  static void RegisterSecondary();
  // At shut-down: the derived result, the hook executors and every run-time
  // pointer the shell kept go.
  static void ForgetRunTimes();
  // Commits (main/runflush): when it is time (never inside a step), one
  // commit, everything durable to disk, a commit at the next opportunity.
  static void ConsiderFlush();
  static void Flush();
  static void Sync();
  static void CollectGarbage();
  // Backup and restore in the export text format (main/runjournal): one
  // transaction of all the program's own data to every export file; the
  // same to a file (at the stop when a restart was asked for); every
  // exportable object's data replaced by what a file holds. Files that
  // cannot be opened are skipped.
  static void Dump();
  static void Backup(const std::string& name);
  static void Restore(const std::string& name);
  // A restore file is being applied.
  static bool InRestore();
  // A journal left by the last run is being replayed.
  static bool Replaying();
  // The application record (null when "Application" made none).
  static Recno_Ref Application();
  static void SetApplication(const Recno_Ref& application);
  // The calls of the program's hooks (set-up installs them).
  static void InstallCalls(const Run_Calls& calls);
  static const Run_Calls& Calls();
  // The application's language word ("en" when none was set).
  static const char* Language();

  // Application hooks and the shell's system methods (main/runhooks).
  // A commit was requested and has not happened yet.
  static bool GarbageCollectionRequested();
  // A tray message was clicked: the program gets the identifier of the
  // last message shown.
  static void SystemTrayIconMessageClicked();
  // Hands a tray-message identifier to the program; queued for a later
  // step when it cannot take it now. True when it ran.
  static bool IdentifiedSystemTrayIconMessageClicked(const std::string& identifier);
  // A pasted image: a new record of "Image" names it; the bytes are queued
  // for the program in chunks. Returns the 40-digit id.
  static std::string PasteImage(const std::string& bytes);
  // The program's sections of an image address and one section's text.
  static Natural ImageSectionCount(const String& url);
  static String ImageSectionContent(const String& url, Natural section);
  static Natural ImageSizeLimit();
  // Position services: none on this platform.
  static bool RequestPosition();
  static bool PositionUnavailable();
  static bool PositionUpdated(double latitude, double longitude, double altitude);
  // An address of the program's interface and its step.
  static bool Api(const std::string& url, uint32_t step);
  static void InputSignature(std::string_view identifier, std::string_view file, Natural width,
                             Natural height, Natural flags);
  // Notifications of the client connections; no effect.
  static void ConnectingCountChanged(Natural count);
  static void ConnectionsCountChanged(Natural count);
  static void ClashCountChanged(Natural count);
  static void PendingReadsChanged(Natural count);
  // A transient message over every window, gone 4 seconds after the last.
  static void ShowEphemeralAlert(std::string_view message);
  // A tray message: "title|body"; the identifier comes back on a click.
  static void ShowSystemTrayIconMessage(std::string_view message, std::string_view identifier);
  // The tray message's title and body as shown.
  static std::pair<std::string, std::string> SplitTrayMessage(std::string_view message);
  // Sub-steps of the main loop: one queued tray click, one position retry.
  static bool TrayStep();
  static bool PositionStep();
  // Windows and timers of the hooks go at the stop.
  static void StopHooks();

  // Application settings, language and tray icon (main/runsettings).
  // Computes every setting from the application record (the derived result
  // "RUN"); a non-zero argument is an internal error.
  static void CalculateSettings(unsigned n);
  static void SwitchLanguage();
  static Recno_Ref Network();
  // The application's "Application_PrintRoot" as the run loop last read it
  // (at launch and after every commit); null when it has none.
  static Recno_Ref PrintRoot();
  // The tray icon in graphical mode, made at launch and deleted at the stop.
  static void CreateSystemTrayIcon();
  static void DeleteSystemTrayIcon();
  // The settings' state of a fresh run.
  static void ResetSettings();

  // Binders of the shell's reserved objects: each checks the object's typing
  // against the bound "Application" holder and stores it.
  static void ImageHolder(Re<Holder> holder);
  static void ImageSectionCountColumn(Re<Column> column);
  static void ImageSectionContentColumn(Re<Column> column);
  static void ApplicationColumn(Re<Column> column);
  static void UploadImageMethod(Re<Method> method);
  static void ApiMethod(Re<Method> method);
  static void PositionUnavailableMethod(Re<Method> method);
  static void PositionUpdatedMethod(Re<Method> method);
  static void SystemTrayIconMessageClickedMethod(Re<Method> method);

  // The shell's reserved objects, set while loading and cleared at the end
  // of set-up.
  static Re2<Holder> applicationholder;                   // "Application"
  static Re2<Holder> imageholder;                         // "Image"
  static Re2<Column> tiercolumn;                          // "Tier"
  static Re2<Column> picturingcolumn;                     // "Application_Picturing"
  static Re2<Column> printrootcolumn;                     // "Application_PrintRoot"
  static Re2<Column> connectivitycolumn;                  // "Application_Connectivity"
  static Re2<Column> languagecolumn;                      // "Application_Language"
  static Re2<Column> overridecursorcolumn;                // "Application_OverrideCursor"
  static Re2<Column> systemtraymenucolumn;                // "Application_SystemTrayMenu"
  static Re2<Column> systemtraycountcolumn;               // "Application_SystemTrayCount"
  static Re2<Column> imagesectioncountcolumn;             // "Application_ImageSectionCount"
  static Re2<Column> imagesectioncontentcolumn;           // "Application_ImageSectionContent"
  static Re2<Column> importingcolumn;                     // "Application_Importing"
  static Re2<Column> exportingcolumn;                     // "Application_Exporting"
  static Re2<Column> idlestepscolumn;                     // "Application_IdleSteps"
  static Re2<Column> leftmargincolumn;                    // "Application_LeftMargin"
  static Re2<Column> rightmargincolumn;                   // "Application_RightMargin"
  static Re2<Column> topmargincolumn;                     // "Application_TopMargin"
  static Re2<Column> bottommargincolumn;                  // "Application_BottomMargin"
  static Re2<Column> imagesizelimitcolumn;                // "Application_ImageSizeLimit"
  static Re2<Column> applicationcolumn;                   // "Application"
  static Re2<Method> idlemethod;                          // "Application_Idle"
  static Re2<Method> mainmethod;                          // "main"
  static Re2<Method> remoteinvokemethod;                  // "Application_RemoteInvoke"
  static Re2<Method> filedialogcompletedmethod;           // "Application_FileDialogCompleted"
  static Re2<Method> uploadimagemethod;                   // "Application_UploadImage"
  static Re2<Method> apimethod;                           // "Application_Api"
  static Re2<Method> positionunavailablemethod;           // "Application_PositionUnavailable"
  static Re2<Method> positionupdatedmethod;               // "Application_PositionUpdated"
  static Re2<Method> systemtrayiconmessageclickedmethod;  // "Application_SystemTrayIconMessageClicked"
};
