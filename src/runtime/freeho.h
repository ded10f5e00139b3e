// The free holder's run-time (records made on demand under the run's GUID)
// and its communicator, whose GUIDs go through one list shared by every free
// holder of a connection.
#pragma once

#include "objects/freeho.h"
#include "runtime/basicho.h"
#include "runtime/freeho_e.h"
#include "runtime/holdcomm.h"

class FreeHolder_Adaptor : public BasicHolder_Adaptor<FreeHolder_RunTime, FreeHolder> {
 public:
  using BasicHolder_Adaptor::BasicHolder_Adaptor;

  Recno_Ref CreateFree(Guid guid, Natural lid) override { return Record::Create(Value(guid, lid)); }
  // The record of a 20-byte GUID-and-number text; none for any other.
  Recno_Ref LookupRecno(const String& key) override;
  Recno_Ref NewRecno() override;
  void ReclaimRecno() override;
  Recno_Kind Kind() override { return RK_FREE; }
  HolderRunTime_Communicator* CreateCommunicator() override;
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) override { pooled.DeallocateFree(pool); }
  Recno_Ref FromPooled(Recno_CloneContext&, const Recno_Pooled& pooled) override {
    return CreateFree(pooled.GetGuid(), pooled.GetLid());
  }
  void ExportRecno(const Recno_Ref& record, Exim_Value& out) override;
  Recno_Ref ImportRecno(Import::Line& line) override;
};

// One GUID as an entry of the shared list; its plain form is the full GUID.
struct FreeHolder_GuidCompress {
  Guid guid;

  FreeHolder_GuidCompress() = default;
  explicit FreeHolder_GuidCompress(Guid g) : guid(g) {}
  // The full GUID; an unreadable or empty one gives the empty GUID.
  explicit FreeHolder_GuidCompress(Readable& in);
  void Write(Writable& out) const { guid.WriteFull(out); }
  bool operator==(const FreeHolder_GuidCompress& other) const { return guid.Equal(other.guid); }
};

class FreeHolder_GuidCommunicator
    : public Compressable_Simple<FreeHolder_GuidCompress, FreeHolder_GuidCompress> {};

class FreeHolder_Communicator : public CommunicableHolder {
 public:
  explicit FreeHolder_Communicator(HolderRunTime_Base& source);
  ~FreeHolder_Communicator() override;

  Recno_Ref ReceiveUncompressedRecno(Readable& in) override;
  void SendUncompressedRecno(const Recno_Ref& record, Writable& out) override;
  Recno_Pooled SendCompressedRecno2(Compressable_Context& context, const Recno_Ref& record,
                                    Writable& out) override;
  Recno_Pooled ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) override;
  // A miss in the GUID list and the empty GUID: the receiver reads no value
  // and its stream fails, so that it refuses the message.
  void SendCompressedNull2(Compressable_Context& context, HolderNull_Path& path, Writable& out) override;
  // The empty GUID and the number 0, refused the same way.
  void SendUncompressedNull(HolderNull_Path& path, Writable& out) override;
  HolderNull_Read NullRead(HolderNull_Path&) override { return HOLDERNULL_REFUSED; }

  // The GUID list user of all free holders, alive while one of them is.
  static inline FreeHolder_GuidCommunicator* guidcommunicator = nullptr;
  static inline unsigned guidlock = 0;
};
