// The application shell: load, set-up, main loop, commits, stop and shut-down.
#include "main/run.h"

#include <string>

#include "connect/client.h"
#include "error/errors.h"
#include "main/bytecode.h"
#include "main/configra.h"
#include "objects/loader.h"
#include "objects/systemmt.h"
#include "platform/security.h"
#include "render/control.h"
#include "render/model.h"
#include "render/toolkit.h"
#include "render/window.h"
#include "runtime/sysops.h"
#include "runtime/systabs.h"
#include "type/strings_.h"
#include "util/autounlo.h"
#include "util/setup.h"

namespace {

// Set only when the working directory's bytecode fails to read, and left set for the rest of the
// process; WorkingBytecodeFailed reads it.
bool workingbytecodefailed = false;
// Null until the first Load; Objects and Holders stand in an empty static for it, and
// ReleaseObjects deletes it and sets it back to null.
Run_Objects* objects = nullptr;
Run_Holders* holders = nullptr;

// While the loader reads nodes, it hands every new object to AddObject and each reserved name to
// Configuration's Insert call for that object's kind, whose row then stores it or passes it to its
// binder.
const Loader_Shell SHELL = {Run::AddObject, Configuration::InsertHolder, Configuration::InsertColumn,
                            Configuration::InsertBag, Configuration::InsertMethod};

}  // namespace

// The reserved handles; they stay empty unless the loaded program declares the matching name.
Re2<Holder> Run::applicationholder;
Re2<Holder> Run::imageholder;
Re2<Column> Run::tiercolumn;
Re2<Column> Run::picturingcolumn;
Re2<Column> Run::printrootcolumn;
Re2<Column> Run::connectivitycolumn;
Re2<Column> Run::languagecolumn;
Re2<Column> Run::overridecursorcolumn;
Re2<Column> Run::systemtraymenucolumn;
Re2<Column> Run::systemtraycountcolumn;
Re2<Column> Run::imagesectioncountcolumn;
Re2<Column> Run::imagesectioncontentcolumn;
Re2<Column> Run::importingcolumn;
Re2<Column> Run::exportingcolumn;
Re2<Column> Run::idlestepscolumn;
Re2<Column> Run::leftmargincolumn;
Re2<Column> Run::rightmargincolumn;
Re2<Column> Run::topmargincolumn;
Re2<Column> Run::bottommargincolumn;
Re2<Column> Run::imagesizelimitcolumn;
Re2<Column> Run::applicationcolumn;
Re2<Method> Run::idlemethod;
Re2<Method> Run::mainmethod;
Re2<Method> Run::remoteinvokemethod;
Re2<Method> Run::filedialogcompletedmethod;
Re2<Method> Run::uploadimagemethod;
Re2<Method> Run::apimethod;
Re2<Method> Run::positionunavailablemethod;
Re2<Method> Run::positionupdatedmethod;
Re2<Method> Run::systemtrayiconmessageclickedmethod;

// The frame releases the strings locked during the load when Load returns.
Natural Run::Load() {
  AutoUnlocker<String> frame;
  ByteCode bytecode;
  // An empty name means there is no working copy, so the install directory's file is read at once
  // without a warning.
  std::string working = Setup::UpdatedByteCodeFileName();
  bool loaded = false;
  if (!working.empty()) {
    bytecode.Load(working);
    loaded = bytecode.ReadSuccess();
    if (!loaded) {
      WriteWarning("Working directory bytecode compromised - using the one the install directory");
      workingbytecodefailed = true;
    }
  }
  if (!loaded) {
    bytecode.Load(Setup::ByteCodeFileName());
    // With neither file readable the run cannot go on, so this is fatal rather than a warning.
    if (!bytecode.ReadSuccess()) AssertFail(ERROR_MISMATCH, "main/run", 57);
  }
  Client::TierCheckSums(bytecode.GetTierCheckSums());
  Depletable::Setup();
  // The shell, the hooks and the reserved holders must be in place before Loader::Setup and the
  // node loop below, because loading a node can bind a reserved name or reach these hooks at once.
  Loader::InstallShell(SHELL);
  // The built-ins that name the shell's, the clients' and the login
  // contexts' operations reach them through these hooks, and VvmClone
  // reports whether the working directory's bytecode failed.
  Setup::SetWorkingBytecodeFailed(WorkingBytecodeFailed);
  SystemMethod_shellhooks = {RequestExit,
                             [] { RequestPosition(); },
                             ResetAndRestartOnExit,
                             ReportErrorOnExit,
                             Dump,
                             CollectGarbage,
                             Backup,
                             Restore,
                             ShowEphemeralAlert,
                             ShowSystemTrayIconMessage,
                             PrintRoot,
                             Client::ConnectAll,
                             Client::DisconnectAll,
                             Client::GoOffline,
                             Client::GoOnline};
  SystemColumn_shellhooks = {Utilization,
                             Client::ClashCount,
                             Client::SoftClashCount,
                             Client::VersionClashCount,
                             Client::ConnectingCount,
                             Security_SourceName,
                             Security_InitContext,
                             Security_AcceptContext};
  SystemMethod::InstallReserved(
      {&Window_holder, &Control_holder, &Model_rowholder, &Toolkit::paneholder, &Toolkit::rgbholder});
  Tiers_Forget();
  Loader::Setup();
  // On a second load, the bindings are emptied before the objects are destroyed, so that no
  // reserved handle points at a destroyed object.
  if (objects) {
    // A second load in one process starts from nothing.
    Configuration::ClearAll();
    ReleaseObjects();
  }
  objects = new Run_Objects();
  holders = new Run_Holders();
  Natural index;
  int opcode;
  while (bytecode.Next(index, opcode)) Loader::LoadByteCode(opcode, bytecode, index);
  Loader::Shutdown();
  Setup::SetByteCodeVersion(bytecode.GetVersion());
  return bytecode.GetCheckSum();
}

// Requires a Load to have made the containers. The vector keeps load order, while map emplace
// leaves an existing key alone, so with two holders named "Item" the index keeps the first.
void Run::AddObject(Re2<Object> object) {
  objects->push_back(object);
  if (Holder* holder = object->ToHolder()) holders->emplace(StdString(holder->GetName()), holder);
}

// The map's transparent comparator lets the string_view be looked up without building a StdString;
// returns null before any load.
Holder* Run::LookupHolder(std::string_view name) {
  if (!holders) return nullptr;
  auto it = holders->find(name);
  return it == holders->end() ? nullptr : it->second;
}

// The static empty list lets callers iterate before the first load or after a release.
const Run_Objects& Run::Objects() {
  static const Run_Objects none;
  return objects ? *objects : none;
}

const Run_Holders& Run::Holders() {
  static const Run_Holders none;
  return holders ? *holders : none;
}

// The index holds raw pointers into the objects, so it goes first. The countdown destroys the
// objects in reverse load order; with 3 objects that is 2, 1, 0, and with none the loop body never
// runs.
void Run::ReleaseObjects() {
  delete holders;
  holders = nullptr;
  if (!objects) return;
  for (size_t i = objects->size(); i-- > 0;) (*objects)[i].Destroy();
  delete objects;
  objects = nullptr;
}

void Run::PutVersion(Natural v) { Setup::SetProgramVersion(v); }
Natural Run::GetVersion() { return Setup::ProgramVersion(); }
bool Run::WorkingBytecodeFailed() { return workingbytecodefailed; }

// The shell's binders. A pair type is an indexed holder with the given head
// and tail; "the Application holder" is the one bound to "Application" now.
namespace {

// Each binder passes its own line tag, so a failed check names the exact typing rule that the
// object broke.
void Require(bool ok, int reason, int line) {
  if (!ok) AssertFail(reason, "main/run", line);
}

// A method without a holder (an empty sequence) fails its first check.
bool IsIndexed(const Re<Holder>& holder) { return !holder.Empty() && holder->IsIndexed(); }

// While no "Application" holder is bound, this is false, so any binder that checks against the
// Application holder fails.
bool IsApplication(const Re<Holder>& holder) {
  return !Run::applicationholder.Empty() && holder == Re<Holder>(Run::applicationholder);
}

}  // namespace

// A second object bound to "Image" is fatal.
void Run::ImageHolder(Re<Holder> holder) {
  Require(imageholder.Empty(), ERROR_MISMATCH, 98);
  imageholder = holder;
}

// The column must be a Natural on a pair holder keyed by (Application, String), for example the
// count for one image address of the application.
void Run::ImageSectionCountColumn(Re<Column> column) {
  Require(column->TypeOf()->IsNatural(), ERROR_MISMATCH, 140);
  Re<Holder> on = column->HolderOf();
  Require(on->IsIndexed(), ERROR_MISMATCH, 141);
  Require(IsApplication(on->HeadType()), ERROR_MISMATCH, 142);
  Require(on->TailType()->IsString(), ERROR_MISMATCH, 143);
  imagesectioncountcolumn = column;
}

// The column must be a String on a pair holder keyed by (Application, (String, Natural)), that is,
// one section's text by address and section number.
void Run::ImageSectionContentColumn(Re<Column> column) {
  Require(column->TypeOf()->IsString(), ERROR_MISMATCH, 148);
  Re<Holder> on = column->HolderOf();
  Require(on->IsIndexed(), ERROR_MISMATCH, 149);
  Require(IsApplication(on->HeadType()), ERROR_MISMATCH, 150);
  Re<Holder> tail = on->TailType();
  Require(tail->IsIndexed(), ERROR_MISMATCH, 151);
  Require(tail->HeadType()->IsString(), ERROR_MISMATCH, 152);
  Require(tail->TailType()->IsNatural(), ERROR_MISMATCH, 153);
  imagesectioncontentcolumn = column;
}

// The column's type must be the Application holder itself, and the column must be static, bound
// only once, and held on a String holder. Failures here are reported as internal errors, not
// mismatches.
void Run::ApplicationColumn(Re<Column> column) {
  Require(IsApplication(column->TypeOf()), ERROR_INTERNAL, 168);
  Require(column->Static(), ERROR_INTERNAL, 169);
  Require(applicationcolumn.Empty(), ERROR_INTERNAL, 170);
  Require(column->HolderOf()->IsString(), ERROR_INTERNAL, 171);
  applicationcolumn = column;
}

// The duplicate check comes first here, before any typing check.
void Run::SystemTrayIconMessageClickedMethod(Re<Method> method) {
  Require(systemtrayiconmessageclickedmethod.Empty(), ERROR_MISMATCH, 235);
  Re<Holder> on = method->HolderOf();
  Require(IsIndexed(on), ERROR_MISMATCH, 236);
  Require(IsApplication(on->HeadType()), ERROR_MISMATCH, 237);
  Require(on->TailType()->IsString(), ERROR_MISMATCH, 238);
  systemtrayiconmessageclickedmethod = method;
}

// The method's holder must be (Application, (String, String)), matching the id and chunk strings
// of the upload call.
void Run::UploadImageMethod(Re<Method> method) {
  Re<Holder> on = method->HolderOf();
  Require(IsIndexed(on), ERROR_MISMATCH, 264);
  Require(IsApplication(on->HeadType()), ERROR_MISMATCH, 265);
  Re<Holder> tail = on->TailType();
  Require(tail->IsIndexed(), ERROR_MISMATCH, 266);
  Require(tail->HeadType()->IsString(), ERROR_MISMATCH, 267);
  Require(tail->TailType()->IsString(), ERROR_MISMATCH, 268);
  Require(uploadimagemethod.Empty(), ERROR_MISMATCH, 269);
  uploadimagemethod = method;
}

// The method's holder must be (Application, (String, Natural)), matching the address and the step
// that the Api call passes.
void Run::ApiMethod(Re<Method> method) {
  Re<Holder> on = method->HolderOf();
  Require(IsIndexed(on), ERROR_MISMATCH, 275);
  Require(IsApplication(on->HeadType()), ERROR_MISMATCH, 276);
  Re<Holder> tail = on->TailType();
  Require(tail->IsIndexed(), ERROR_MISMATCH, 278);
  Require(tail->HeadType()->IsString(), ERROR_MISMATCH, 279);
  Require(tail->TailType()->IsNatural(), ERROR_MISMATCH, 280);
  apimethod = method;
}

// No pair is involved here: the method must sit directly on the Application holder, since the call
// takes no arguments.
void Run::PositionUnavailableMethod(Re<Method> method) {
  Require(IsApplication(method->HolderOf()), ERROR_MISMATCH, 286);
  positionunavailablemethod = method;
}

// The method's holder must be (Application, ((Number, Number), Number)), matching the latitude,
// longitude and altitude of the call.
void Run::PositionUpdatedMethod(Re<Method> method) {
  Re<Holder> on = method->HolderOf();
  Require(IsIndexed(on), ERROR_MISMATCH, 293);
  Require(IsApplication(on->HeadType()), ERROR_MISMATCH, 294);
  Re<Holder> tail = on->TailType();
  Require(tail->IsIndexed(), ERROR_MISMATCH, 296);
  Re<Holder> position = tail->HeadType();
  Require(position->IsIndexed(), ERROR_MISMATCH, 297);
  Require(position->HeadType()->IsNumber(), ERROR_MISMATCH, 298);
  Require(position->TailType()->IsNumber(), ERROR_MISMATCH, 299);
  Require(tail->TailType()->IsNumber(), ERROR_MISMATCH, 300);
  positionupdatedmethod = method;
}
