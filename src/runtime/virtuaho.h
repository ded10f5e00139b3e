// The variant holder's run-time (values dispatched to the descendants'
// context holders, nested changes NESTVIRTUAL) and its communicator, which
// sends descendants by name, or through a second move-to-front list of codes
// (rank + 1), so that two sides numbering descendants differently agree.
#pragma once

#include "objects/virtuaho.h"
#include "runtime/holdcomm.h"
#include "runtime/virtuaho_e.h"

class VirtualHolder_Adaptor : public HolderRunTime_Adaptor<VirtualHolder_RunTime> {
 public:
  // Registers itself first, then finds (or makes) the context holders'
  // run-times in rank order, so that a recursive type finds this one.
  explicit VirtualHolder_Adaptor(VirtualHolder& holder);

  // No record for a null context unless the descendant is a marker.
  Recno_Ref CreateVirtual(Natural descendant, const Recno_Ref& context) override {
    return Record::Create(Value(descendant, context));
  }
  Recno_Kind Kind() override { return RK_VIRTUAL; }
  HolderRunTime_Base* ContextHolder(Natural descendant) override {
    return descendant < evaluator.Count() ? evaluator.bases[descendant] : nullptr;
  }
  bool HasGlobalContext(Natural descendant) override {
    return descendant < evaluator.Count() && evaluator.globalcontext[descendant];
  }
  // The rank's digits, "[", the context's text, "]".
  Recno_Ref ReadFromCString(const char*& text) override;
  Change ReadChange(Readable& in) override { return Change_Read(*this, in); }
  void Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out) override;
  bool ApplyChange(const Change& change, Recno_Ref& value) override;
  bool MergeChanges(const Change& earlier, Change& later) override;
  StdString ChangeToString(const Change& change) override;
  HolderRunTime_Communicator* CreateCommunicator() override;
  void Deallocate(FastMemory_Pool& pool, Recno_Pooled& pooled) override;
  Recno_Ref FromPooled(Recno_CloneContext& context, const Recno_Pooled& pooled) override;
  // The descendant's name ("MAXNATURAL", "LOCALSTART" for the markers),
  // then the context's fields.
  void ExportRecno(const Recno_Ref& record, Exim_Value& out) override;
  // A descendant's exact name, then its context's fields; markers never import.
  Recno_Ref ImportRecno(Import::Line& line) override;

  // The rank of an exact name; the count of descendants when there is none.
  Natural RankOf(const char* name, uint32_t length) const;
};

class VirtualHolder_Communicator;

// The list user of descendant codes (rank + 1); codes travel plain by name.
class VirtualHolder_CompressableDescendant : public Compressable_Generic<unsigned, unsigned, unsigned> {
 public:
  explicit VirtualHolder_CompressableDescendant(VirtualHolder_Communicator& owner) : owner(&owner) {}
  bool IsEqual(const unsigned& entry, const unsigned& value) override { return entry == value; }
  void DestroyRead(FastMemory_Pool&, unsigned&) override {}
  void DestroyWrite(FastMemory_Pool&, unsigned&) override {}
  unsigned WriteUncompressed(Compressable_Context& context, const unsigned& code, Writable& out) override;
  unsigned ReadUncompressed(Compressable_Context& context, Readable& in) override;
  void DuplicateRead(unsigned&) override {}
  void DuplicateWrite(unsigned&) override {}

 private:
  VirtualHolder_Communicator* owner;
};

class VirtualHolder_Communicator : public CommunicableHolder {
 public:
  explicit VirtualHolder_Communicator(VirtualHolder_Adaptor& source)
      : CommunicableHolder(source), variant(&source), descendants(*this) {}

  // Called when a peer names a descendant this side does not know; the
  // client installs its version-clash report here.
  static inline void (*versionclash)() = nullptr;

  // Asks every context holder for its communicator, in rank order; a
  // recursive type receives this one.
  void Init() override;
  HolderRunTime_Communicator* GetContext(Natural descendant) override {
    return descendant < bases.size() ? bases[descendant] : nullptr;
  }
  void SendDescendant(Compressable_Context& context, bool compress, Natural descendant,
                      Writable& out) override;
  // 0xFFFFFFFF for a descendant that is not recognised.
  Natural ReceiveDescendant(Compressable_Context& context, bool compress, Readable& in) override;
  void SendUncompressedRecno(const Recno_Ref& record, Writable& out) override;
  Recno_Ref ReceiveUncompressedRecno(Readable& in) override;
  Recno_Pooled SendCompressedRecno2(Compressable_Context& context, const Recno_Ref& record,
                                    Writable& out) override;
  Recno_Pooled ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) override;
  // The first descendant whose context's null reads as no value, and that
  // null; else the first whose context's null is refused; else a descendant
  // the receiver cannot identify, so that it refuses the message.
  void SendCompressedNull2(Compressable_Context& context, HolderNull_Path& path, Writable& out) override;
  void SendUncompressedNull(HolderNull_Path& path, Writable& out) override;
  HolderNull_Read NullRead(HolderNull_Path& path) override;
  bool SentAsNone(const Recno_Ref& record) override;

  // The name of the code's rank as a string.
  void WriteUncompressedDescendant(unsigned code, Writable& out);
  // The code of a name; 0 for an unreadable or unknown one.
  unsigned ReadUncompressedDescendant(Readable& in);

 private:
  // The rank whose null SendCompressedNull2 sends, or the count of ranks for
  // none, and what the receiver reads; this communicator is on the path.
  size_t NullRank(HolderNull_Path& path, HolderNull_Read& read);

  VirtualHolder_Adaptor* variant;
  VirtualHolder_CompressableDescendant descendants;
  std::vector<HolderRunTime_Communicator*> bases;
};
