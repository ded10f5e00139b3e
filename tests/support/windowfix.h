// Test support for the windows over a whole program: the control kinds'
// scene (kindfix.h) with the window records as naturals, the real box kind
// for code 2, the reserved window columns as plain maps by record number,
// and "Window_CloseRequested" and "Window_Idle" recording their calls in
// the scene's log.
#pragma once

#include <map>
#include <set>
#include <string>

#include "support/kindfix.h"

class Window_Instance;
class Window_MainWindowInstance;

class WindowScene : public KindScene {
 public:
  // Before the program starts.
  explicit WindowScene(ModelProgram& program);
  // Deletes the windows left before the run stops.
  ~WindowScene();

  std::map<Natural, Natural> windowflags, content, closemessage, idlesteps;
  std::map<Natural, std::string> titles;
  std::set<Natural> hidden, closeall;

  ReservedColumn *flagscolumn, *contentcolumn, *closemessagecolumn, *idlestepscolumn, *titlecolumn,
      *hiddencolumn, *closeallcolumn;

  // Record n of "Window".
  static Recno_Ref WindowRecord(Natural n);
  // Opens window n as "Gui::Start" does (no position or size given unless
  // passed) and settles.
  QWidget* Open(Natural n, Natural width = 1000000, Natural height = 1000000, Natural x = 1000000,
                Natural y = 1000000);
  static Window_Instance* Find(Natural n);
  static Window_MainWindowInstance* Main(Natural n);
};

// The kinds' program with "Window" a natural holder.
std::string WindowProgram();
