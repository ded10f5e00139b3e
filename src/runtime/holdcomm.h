// The compressing communicator (CommunicableHolder): a holder's wire side
// whose values travel against the connection's move-to-front list of that
// holder, a miss followed by the kind's own plain part; and the name of what
// is being sent, for the warnings of values that cannot go as they are.
#pragma once

#include <string>
#include <string_view>

#include "connect/compress.h"
#include "runtime/holderrt.h"

// Names the endpoint and the record whose values are being written while it
// lives (the imported objects set one around each message body), so that a
// value sent otherwise than it is can say where it came from.
class HolderComm_Sending {
 public:
  HolderComm_Sending(std::string_view endpoint, HolderRunTime_Base* holder, const Recno_Ref& record);
  ~HolderComm_Sending();
  HolderComm_Sending(const HolderComm_Sending&) = delete;
  HolderComm_Sending& operator=(const HolderComm_Sending&) = delete;

  // "<endpoint>, record <text>" of the innermost one; "no endpoint" when none.
  static std::string What();

 private:
  std::string_view endpoint;
  HolderRunTime_Base* holder;
  const Recno_Ref& record;
  HolderComm_Sending* outer;
};

class CommunicableHolder : public HolderRunTime_Communicator,
                           public Compressable_Generic<Recno_Pooled, Recno_Pooled, Recno_Ref> {
 public:
  explicit CommunicableHolder(HolderRunTime_Base& source) : source(&source) {}

  // What follows a miss byte, and its pooled value held once.
  virtual Recno_Pooled SendCompressedRecno2(Compressable_Context& context, const Recno_Ref& record,
                                            Writable& out) = 0;
  // Empty on failure.
  virtual Recno_Pooled ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) = 0;
  // What follows the miss byte of a null (see SendCompressedNull).
  virtual void SendCompressedNull2(Compressable_Context& context, HolderNull_Path& path, Writable& out) = 0;

  // A miss, the kind's null, and an empty entry at the front of the list,
  // where the receiver puts what it read: nothing is ever found there.
  void SendCompressedNull(Compressable_Context& context, HolderNull_Path& path, Writable& out) final {
    uint8_t miss = 255;
    out.WriteMem(&miss, 1);
    SendCompressedNull2(context, path, out);
    PushFirstWrite(context, GetWriteIndex(context), Recno_Pooled());
  }

  HolderRunTime_Base* Source() override { return source; }
  Recno_Pooled SendCompressedRecno(Compressable_Context& context, const Recno_Ref& record,
                                   Writable& out) override {
    return CompressWrite(context, record, out);
  }
  Recno_Pooled ReceiveCompressedRecno(Compressable_Context& context, Readable& in) override;

  // Differing cached hashes settle most entries without a look at the value.
  bool IsEqual(const Recno_Pooled& entry, const Recno_Ref& value) override {
    if (entry.IsNull()) return false;
    uint64_t hash = entry.Hash();
    if (hash != 0 && hash != value.Hash()) return false;
    return value->PooledEqual(entry);
  }
  // One pass over the cached hashes; only an entry with the value's hash (or
  // none yet) is compared.
  int Find(const WriteIndex& list, const Recno_Ref& value) override {
    uint64_t hash = value.Hash();
    for (unsigned i = 0; i < list.occupied; i++) {
      const Recno_Pooled& entry = list.values[i];
      if (entry.IsNull()) continue;
      uint64_t h = entry.Hash();
      if ((h == 0 || h == hash) && value->PooledEqual(entry)) return int(i);
    }
    return -1;
  }
  // Entries left empty by a failed read keep their place and hold nothing.
  void DestroyRead(FastMemory_Pool& pool, Recno_Pooled& entry) override {
    if (!entry.IsNull()) entry.Destroy(pool, *source);
  }
  void DestroyWrite(FastMemory_Pool& pool, Recno_Pooled& entry) override {
    if (!entry.IsNull()) entry.Destroy(pool, *source);
  }
  Recno_Pooled WriteUncompressed(Compressable_Context& context, const Recno_Ref& value,
                                 Writable& out) override {
    return SendCompressedRecno2(context, value, out);
  }
  Recno_Pooled ReadUncompressed(Compressable_Context& context, Readable& in) override;
  void DuplicateRead(Recno_Pooled& entry) override {
    if (!entry.IsNull()) entry.Duplicate();
  }
  void DuplicateWrite(Recno_Pooled& entry) override {
    if (!entry.IsNull()) entry.Duplicate();
  }

 protected:
  HolderRunTime_Base* source;
};

// The communicator of the kinds that always travel plain (global, boolean,
// natural): the compressed operations write and read the plain form too.
class PlainHolder_Communicator : public HolderRunTime_Communicator {
 public:
  explicit PlainHolder_Communicator(HolderRunTime_Base& source) : source(&source) {}
  HolderRunTime_Base* Source() override { return source; }
  void SendRecno(Compressable_Context&, bool, const Recno_Ref& record, Writable& out) override {
    SendUncompressedRecno(record, out);
  }
  Recno_Ref ReceiveRecno(Compressable_Context&, bool, Readable& in, Recno_CloneContext&) override {
    return ReceiveUncompressedRecno(in);
  }
  // The natural 0, which is neither a boolean nor a natural record.
  void SendCompressedNull(Compressable_Context&, HolderNull_Path&, Writable& out) override { out.Write(0u); }
  void SendUncompressedNull(HolderNull_Path&, Writable& out) override { out.Write(0u); }
  HolderNull_Read NullRead(HolderNull_Path&) override { return HOLDERNULL_NONE; }

 protected:
  HolderRunTime_Base* source;
};
