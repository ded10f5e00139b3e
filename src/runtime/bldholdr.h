// The pair holder's run-time (components through the head and tail holders,
// nested changes NESTBUILD) and its compressing communicator.
#pragma once

#include "objects/bldholdr.h"
#include "runtime/bldholdr_e.h"
#include "runtime/holdcomm.h"

class BuildHolder_Adaptor : public HolderRunTime_Adaptor<BuildHolder_RunTime<-1>> {
 public:
  // A pair of two run-times, of no object.
  BuildHolder_Adaptor(HolderRunTime_Base& head, HolderRunTime_Base& tail)
      : HolderRunTime_Adaptor<BuildHolder_RunTime<-1>>(nullptr, head, tail) {}
  // Registers itself first, then finds (or makes) the components' run-times,
  // so that a component leading back to this pair finds it.
  explicit BuildHolder_Adaptor(BuildHolder& holder);

  Recno_Kind Kind() override { return RK_BUILD; }
  HolderRunTime_Base* HeadHolder() override { return evaluator.head; }
  HolderRunTime_Base* TailHolder() override { return evaluator.tail; }
  // No record without a head; a null tail is kept.
  Recno_Ref CreateBuild(const Recno_Ref& head, const Recno_Ref& tail) override {
    return Record::Create(Value(head, tail, evaluator.tail));
  }
  Recno_Ref GetHead(const Recno_Ref& pair) override { return Record::Get(pair).head; }
  Recno_Ref GetTail(const Recno_Ref& pair) override { return Record::Get(pair).tail; }
  // "(", the head's text, "x", the tail's text, ")".
  Recno_Ref ReadFromCString(const char*& text) override;
  Change ReadChange(Readable& in) override { return Change_Read(*this, in); }
  void Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out) override;
  bool ApplyChange(const Change& change, Recno_Ref& value) override;
  bool MergeChanges(const Change& earlier, Change& later) override;
  StdString ChangeToString(const Change& change) override;
  HolderRunTime_Communicator* CreateCommunicator() override;
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) override;
  Recno_Ref FromPooled(Recno_CloneContext& context, const Recno_Pooled& pooled) override;
  void ExportRecno(const Recno_Ref& record, Exim_Value& out) override;
  Recno_Ref ImportRecno(Import::Line& line) override;
};

class BuildHolder_Communicator : public CommunicableHolder {
 public:
  using CommunicableHolder::CommunicableHolder;
  // Asks the components' holders for their communicators.
  void Init() override;
  HolderRunTime_Communicator* GetHead() override { return head; }
  HolderRunTime_Communicator* GetTail() override { return tail; }
  void SendUncompressedRecno(const Recno_Ref& record, Writable& out) override;
  Recno_Ref ReceiveUncompressedRecno(Readable& in) override;
  Recno_Pooled SendCompressedRecno2(Compressable_Context& context, const Recno_Ref& record,
                                    Writable& out) override;
  Recno_Pooled ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) override;
  // The head's null, then the tail's unless the head's reads as no value.
  void SendCompressedNull2(Compressable_Context& context, HolderNull_Path& path, Writable& out) override;
  void SendUncompressedNull(HolderNull_Path& path, Writable& out) override;
  HolderNull_Read NullRead(HolderNull_Path& path) override;
  bool SentAsNone(const Recno_Ref& record) override;

 private:
  // The pair has no tail, the receiver would refuse the tail's null and
  // reads the pair's own null as no pair: it goes as that null.
  bool SentAsNull(const BuildHolder_Recno& v);
  void WarnSentAsNull();

  HolderRunTime_Communicator* head = nullptr;
  HolderRunTime_Communicator* tail = nullptr;
};
