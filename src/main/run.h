// The application shell: load, set-up, main loop, commits, stop and shut-down.
// So far the load of the program (its nodes become objects, reserved names
// are bound), the shell's reserved objects with their binders, and what the
// lower modules call into.
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "type/natural.h"

using Run_Objects = std::vector<Re2<Object>>;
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

  // A pool mapped a new chunk: the next critical-memory test recomputes its
  // figures instead of trusting the last ones.
  static void RefreshIsCritical();
  // New work arose outside a step: the main loop runs its next step at once.
  static void SpeedUp();
  // The application's language word ("en" when none was set).
  static const char* Language();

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
