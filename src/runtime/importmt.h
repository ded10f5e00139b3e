// The imported method's run-time: invoking yields an action that, executed,
// sends one WRITE naming the record on the method's endpoint; the server
// runs the method and answers nothing. Each invocation is also a journal
// line (under the endpoint's name), which the replay of a journal invokes
// again: the first never left before the data file held it.
#pragma once

#include "connect/endpoint.h"
#include "connect/resetable.h"
#include "runtime/methodrt.h"
#include "util/exim.h"

class HolderRunTime_Base;
class HolderRunTime_Communicator;
class ImportedMethod;

template <int tag>
class ImportedMethod_RunTime;

template <>
class ImportedMethod_RunTime<-1> : public Resetable, public Communicable_Writable, public Exim {
 public:
  HolderRunTime_Base& holder;
  HolderRunTime_Communicator* communicator = nullptr;
  const Natural o;
  const StdString name;

  explicit ImportedMethod_RunTime(ImportedMethod& method);

  // Evaluates nothing: the action is the whole invocation.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record);
  void FlagDependencies(uint32_t) {}
  HolderRunTime_Base* HolderOf() { return &holder; }

  // A method's origin counts as writable; a soft reset leaves it alone.
  bool CanWrite() override { return true; }
  void Reset() override {}

  // Queues the invocation of the record, unless the handshake clashed.
  void InvokeRemotely(const Recno_Ref& record);
  // The record, compressed against the connection it goes out on.
  void Compress(WriteToken& token, Compressable_Context& context, bool compress, Writable& out) override;

  // Invocations are no data of the program's: "I" lines invoke again while
  // a journal is replayed; elsewhere they fail.
  bool IsFree() override { return false; }
  void ImportInsert(Import::Line& line) override;
};

template <int tag>
class ImportedMethod_Action;

template <>
class ImportedMethod_Action<-1> : public MethodRunTime_Action {
 public:
  ImportedMethod_RunTime<-1>& owner;
  Recno_Ref recno;

  ImportedMethod_Action(ImportedMethod_RunTime<-1>& owner, const Recno_Ref& recno)
      : owner(owner), recno(recno) {}

  void Execute() override { owner.InvokeRemotely(recno); }
  bool IsCallback() override { return false; }
};
