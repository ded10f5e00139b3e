// Shared sub-columns: the registry of the column kinds that own common
// sub-columns (opened at process start, before the program is loaded,
// and closed at the end of set-up, when no such column may be left), the
// list of each one's common sub-columns and the set of all of them, the
// chain of value slots an evaluation hands down, and the two run-time
// makers a column needs when a context lacks or holds one of its common
// sub-columns.
#pragma once

#include <set>

#include "objects/column.h"
#include "objects/object.h"
#include "type/recno.h"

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
  // The common sub-columns, ordered by their object names bytewise; empty
  // until InitCommon.
  Column_Vector common;

  // Enters the column into the registry, which must be open.
  Shareable();
  virtual ~Shareable();
  Shareable(const Shareable&) = delete;
  Shareable& operator=(const Shareable&) = delete;

  // The kind's candidates: what one operand reaches of what the other reads.
  virtual Shareable_Columns Init() = 0;
  // Computes common and adds it to the set of all common columns.
  void InitCommon();

  // Opens the registry; opening it twice is an internal error.
  static void Start();
  // InitCommon of every registered column; the registry must be open.
  static void InitAll();
  // Closes the registry, which must be open and empty, and forgets the
  // common columns.
  static void Stop();

  // Every column registered as a common (shared) sub-column.
  static Shareable_Columns& AllCommon();

  // The run-time makers: the column evaluation's own unless a test installs others.
  static void InstallHooks(Shareable_CreateWithContextHook createwithcontext,
                           Shareable_SimpleRunTimeHook simple);
  static Shareable_CreateWithContextHook CreateWithContext();
  static Shareable_SimpleRunTimeHook SimpleRunTime();
  // The column evaluation's makers.
  static void MakeShared(Column& column, const Object_Context& context, bool usesimple);
  static void MakeSimple(Column& column, const Object_Context& context, int position);
};

// One slot of the chain of common sub-column values, on the stack of the
// evaluation that computed the value.
class Shareable_Values {
 public:
  Recno_Ref value;
  bool occupied = false;
  const Shareable_Values* prev;

  explicit Shareable_Values(const Shareable_Values* enclosing) : prev(enclosing) {}
  Shareable_Values(const Shareable_Values&) = delete;
  Shareable_Values& operator=(const Shareable_Values&) = delete;

  void Occupy(const Recno_Ref& v) {
    value = v;
    occupied = true;
  }
  // The value position slots up the chain; the slot must be occupied.
  const Recno_Ref& Fetch(unsigned position) const { return Fetch(this, position); }
  // The same from a chain that may be null.
  static const Recno_Ref& Fetch(const Shareable_Values* chain, unsigned position);
};
