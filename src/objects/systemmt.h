// SystemMethod: a method that runs a built-in action by name. The object
// checks at load time that its argument holder has the shape the action
// needs (a known name on a wrong shape ends the load); its run-time, chosen
// by the name, lives with the system method run-times.
#pragma once

#include <string_view>

#include "objects/method.h"

// The holders bound to the reserved names the shapes test by identity. The
// shell installs them before a program is loaded (they are bound by the
// presentation's modules); an unset entry matches no holder.
struct SystemMethod_Reserved {
  const Re2<Holder>* window = nullptr;   // "Window"
  const Re2<Holder>* control = nullptr;  // "Control"
  const Re2<Holder>* row = nullptr;      // "Row"
  const Re2<Holder>* pane = nullptr;     // "Pane"
  const Re2<Holder>* rgb = nullptr;      // "RGB"
};

class SystemMethod : public Method {
 public:
  // Stores the fields and checks the holder's shape for the action.
  SystemMethod(Re<Holder> holder, std::string_view action, std::string_view name);

  Re<Holder> HolderOf() override { return holder; }
  // Builds the run-time the action's name selects.
  void Run() override;

  static void InstallReserved(const SystemMethod_Reserved& reserved);

  Re<Holder> holder;
  StdString action;
};

// The shape group (1 to 17) of a built-in name, compared byte for byte; 0
// for a name with no load-time shape.
int SystemMethod_ShapeGroup(std::string_view action);
// The report number of the first test of group's shape that holder fails,
// 0 when it has the shape.
int SystemMethod_ShapeFailure(int group, Holder& holder);
