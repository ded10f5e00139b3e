// Shareable: the registry of the column kinds that own common sub-columns.
// It is opened at process start, before the program is loaded, and closed at
// the end of set-up, when no such column may be left. It also keeps the set
// of columns registered as common sub-columns and the two run-time makers a
// column needs when a context provides or still lacks such a sub-column;
// the column evaluation installs them.
#pragma once

#include <set>

#include "objects/object.h"

class Column;

using Shareable_Columns =
    std::set<Column*, std::less<Column*>, MakeAllocator<Column*, FastMemory<100>::Check<23>>>;

// Makes the run-time of column for a context that lacks one of its common
// sub-columns (usesimple false for bytecode up to version 12).
using Shareable_CreateWithContextHook = void (*)(Column& column, const Object_Context& context,
                                                 bool usesimple);
// Makes the run-time of column for a context that holds the column itself at
// position (counted from the end): its value comes from the enclosing
// evaluation.
using Shareable_SimpleRunTimeHook = void (*)(Column& column, const Object_Context& context, int position);

class Shareable {
 public:
  // Enters the column into the registry, which must be open.
  Shareable();
  virtual ~Shareable();
  Shareable(const Shareable&) = delete;
  Shareable& operator=(const Shareable&) = delete;

  // Opens the registry; opening it twice is an internal error.
  static void Start();
  // Closes the registry; no shareable column may be left.
  static void Stop();

  // Every column registered as a common (shared) sub-column.
  static Shareable_Columns& AllCommon();

  // The run-time makers; null until the column evaluation installs them.
  static void InstallHooks(Shareable_CreateWithContextHook createwithcontext,
                           Shareable_SimpleRunTimeHook simple);
  static Shareable_CreateWithContextHook CreateWithContext();
  static Shareable_SimpleRunTimeHook SimpleRunTime();
};
