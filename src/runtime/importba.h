// The imported bag's run-time: a permanent bag holding the local copy of a
// server tier's bag, the part table of each group ("-RECEIVED") with its
// states and question sizes, the locks of unanswered local changes
// ("-LOCKED", "-TOTALED"), the part record under which an answered part is
// filed for change notices, the three question endpoints (parts, inserts,
// removals), the cursor that asks for each part a walk enters, and the
// import batch of text lines.
#pragma once

#include <cstdint>
#include <vector>

#include "connect/forget.h"
#include "connect/resetable.h"
#include "persist/storecache.h"
#include "runtime/askpair.h"
#include "runtime/permanba.h"
#include "runtime/recnogen.h"
#include "type/recnolock.h"

class ImportedBag;
class HolderRunTime_Communicator;

// The read-count warning's threshold, shared by every imported bag.
extern Natural ImportedBag_toreport;

// The part table of one group: n ascending ends and n + 1 parts. Part 0 holds
// the elements up to endswith[0], part i those after endswith[i-1] up to
// endswith[i], part n the rest.
struct ImportedBag_State {
  typedef HolderRunTime_Base Structure;  // the element holder
  enum State : uint32_t { INVALID = 1, QUESTIONING = 2, VALID = 3 };
  static constexpr uint32_t FIRSTSIZE = 16384;

  Sorted00 endswith;
  std::vector<uint32_t> state;
  std::vector<uint32_t> segments;
  std::vector<uint32_t> maxs;

  ImportedBag_State() = default;
  // A new table: one part being asked, on the segment.
  explicit ImportedBag_State(uint32_t segment);
  ImportedBag_State(Readable& in, const Structure* element);

  // n, the front-coded ends, then state, segment and size of each part.
  void Write(Writable& out) const;
  uint32_t DiskSize() const;
  void Flush() {}

  size_t Ends() const { return endswith.size(); }
  // The part holding the record: the lower bound of it among the ends.
  size_t PartOf(const Recno& record) const;
  // The start of part i (null for part 0) and its end (null for the last).
  Recno_Ref StartOf(size_t i) const { return i == 0 ? Recno_Ref() : endswith.Get(i - 1); }
  Recno_Ref EndOf(size_t i) const { return i < Ends() ? endswith.Get(i) : Recno_Ref(); }
};

// The two holders a lock key is read with.
struct ImportedBag_Holders {
  HolderRunTime_Base* group = nullptr;
  HolderRunTime_Base* element = nullptr;
};

// (group, locked record): the group's disk form, then the record's.
struct ImportedBag_LockKey : Record_RecnoNotNull {
  typedef ImportedBag_Holders Structure;
  Recno_Ref lock;

  ImportedBag_LockKey() = default;
  ImportedBag_LockKey(const Recno_Ref& group, const Recno_Ref& record)
      : Record_RecnoNotNull(group), lock(record) {}
  ImportedBag_LockKey(Readable& in, const Structure* holders);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return recno->DiskSize0() + lock->DiskSize0(); }
  uint64_t Hash() const { return Recno_Hash(recno.Hash(), lock.Hash()); }
  bool operator==(const ImportedBag_LockKey& o) const { return recno.Equal(o.recno) && lock.Equal(o.lock); }
};

// The value of a part record (group, start; no start for part 0). It only
// serves as the instance a change notice names, so most record operations
// are internal errors.
struct ImportedBag_PartRecno : Recno_Stub {
  static constexpr Recno_Kind KIND = RK_GLOBAL;  // never asked: Kind is an internal error
  static constexpr uint32_t WITHSTART = 1;
  static constexpr uint32_t NOSTART = 1000001;

  Recno_Ref group;
  Recno_Ref start;

  ImportedBag_PartRecno() = default;
  ImportedBag_PartRecno(const Recno_Ref& group, const Recno_Ref& start) : group(group), start(start) {}

  // A part record in its disk form; a null group, or a marker followed by a
  // null start, is an internal error.
  static Recno_Ref Read(Readable& in, HolderRunTime_Base& groups, HolderRunTime_Base& elements);
  static Recno_Ref Make(const Recno_Ref& group, const Recno_Ref& start);

  bool IsNull() const { return group.IsNull(); }
  void Write(Writable& out) const;
  unsigned DiskSize0() const { return group->DiskSize0() + 4 + (start ? start->DiskSize0() : 0); }
  int FullCompare(const ImportedBag_PartRecno& other) const;
  [[noreturn]] int HeadCompare(const ImportedBag_PartRecno& other) const;
  bool Equal(const ImportedBag_PartRecno& other) const;
  int CompressedCompare(const ImportedBag_PartRecno& other) const { return FullCompare(other); }
  String ToString() const;
  void WriteFrom(unsigned& position, Writable& out) const;
  unsigned DiskSize0From(unsigned& position) const;
  unsigned DiffPos(const ImportedBag_PartRecno& other) const;
  uint64_t Hash0() const { return 0; }
  unsigned ExtraSize() const { return group.MemSize() + start.MemSize(); }
  ImportedBag_PartRecno Reconstruct(char*& end) const;
  [[noreturn]] ImportedBag_PartRecno Clone(Recno_CloneContext& context) const;
};

template <>
Recno_Kind Recno_Generic<ImportedBag_PartRecno>::Kind() const;

// The three question pairs, told apart by their tags.
struct ImportedBag_PartTag {};
struct ImportedBag_InsertTag {};
struct ImportedBag_RemoveTag {};
typedef AskPair<ImportedBag_PartTag> ImportedBag_PartAsking;
typedef AskPair<ImportedBag_InsertTag> ImportedBag_InsertAsking;
typedef AskPair<ImportedBag_RemoveTag> ImportedBag_RemoveAsking;

class ImportedBag_RunTimeBase : public PermanentBag,
                                public Resetable,
                                public ImportedBag_PartAsking,
                                public Forgetable_Readable {
 public:
  // Held decoded between commits: an answer changes a few parts of a table
  // that may have thousands.
  typedef Store_CachedPrimary<Record_RecnoOrNull, ImportedBag_State> Received;
  typedef Store_Primary<ImportedBag_LockKey, Record_Natural> Locked;
  typedef Store_Primary<Record_RecnoNotNull, Record_Natural> Totaled;

  explicit ImportedBag_RunTimeBase(ImportedBag& o);
  ~ImportedBag_RunTimeBase() override;

  HolderRunTime_Communicator* holdercommunicator = nullptr;
  HolderRunTime_Communicator* typecommunicator = nullptr;
  Recno_Ref postgroup;
  Sorted00 postrecnos;
  bool postclear = false;
  ImportedBag_Holders holders;
  Received received;
  Locked locked;
  Totaled totaled;
  const Natural o;

  // Reads: the local copy at once, pending while an entered part is not
  // valid; each part entered that must be asked is asked once.
  BagRunTime_Found Find(const Recno_Ref& group, const Recno_Ref& recno);
  // Records the read of part pi and asks for it when it is INVALID; true
  // while it is not VALID.
  bool CheckPart(const Recno_Ref& group, Store_Item& item, size_t pi);
  // Checks the parts from after checkafter up to the one holding the
  // result's element (to the end when the group ended).
  void CheckResult(const Recno_Ref& group, Recno_Level& result, Recno_Ref& checkafter);
  void AskPart(const Recno_Ref& group, const Recno_Ref& startafter, uint32_t max);
  void Init();

  // Finds part (group, startafter) and settles it: with endswith before its
  // end (or in the open last part) the part splits there; else it becomes
  // VALID (INVALID when forgotten or answered off) and endswith its end.
  bool LookupPart(const Recno_Ref& group, const Recno_Ref& startafter, Recno_Ref& endswith, bool withinforget,
                  bool isoff);

  // The elements of the local copy after start (not equal to it) up to and
  // including end (null: to the end), read from the store.
  Sorted00 LocalStretch(const Recno_Ref& group, const Recno_Ref& start, const Recno_Ref& end);
  bool IsLocked(const Recno_Ref& group, const Recno_Ref& record);
  // Counts a lock of the record in the group up or down.
  void Lock(const Recno_Ref& record, const Recno_Ref& group, bool lock);

  // Exim and the engine's questions.
  bool IsFree() override { return false; }
  void DeleteAll() override;
  void Flush() override { FlushIt(false); }
  bool IsVolatile(const Recno_Ref& group) override;
  void SetValue(const Recno_Ref& group, const Recno_Ref& recno, bool clear) override;
  void FlushIt(bool intransaction);

  virtual bool IsChangable() { return false; }
  bool CanWrite() override { return IsChangable(); }
  void Reset() override;
  void CompressPairQuestion(ImportedBag_PartTag, WriteToken& token, Compressable_Context& context,
                            Writable& out) override;
  void ReadPairAnswer(ImportedBag_PartTag, Compressable_Context& context, Readable& in,
                      bool readonly) override;
  Recno_Ref ReadInstance(Readable& in) override;
  void Forget(const Recno_Ref& instance) override;

  // Files an answered part for change notices under the answer's
  // dependency numbers; drops every filing of the tier.
  virtual void FileAnswer(const Recno_Ref& instance, uint8_t backend) {
    Forgetable_Readable::Save(instance, o, backend);
  }
  virtual void DropFiled() { Forgetable_Readable::ResetDependencies(o); }

  // The endpoint name the read-count warning gives.
  const StdString& PartQuestionName() const { return ImportedBag_PartAsking::QuestionName(); }

 private:
  // Reads the answer's records after its head; false (stream not ok) on a
  // fault.
  bool ReadRecords(Compressable_Context& context, Readable& in, uint32_t n, const Recno_Ref& start,
                   Sorted00& recnos);
};

class ImportedBag_ChangableBase : public ImportedBag_RunTimeBase,
                                  public ImportedBag_InsertAsking,
                                  public ImportedBag_RemoveAsking {
 public:
  explicit ImportedBag_ChangableBase(ImportedBag& o);

  bool IsChangable() override { return true; }
  void Inserted(const Recno_Ref& recno, const Recno_Ref& group) override;
  void Removed(const Recno_Ref& recno, const Recno_Ref& group) override;
  using ImportedBag_RunTimeBase::CompressPairQuestion;
  using ImportedBag_RunTimeBase::ReadPairAnswer;
  void CompressPairQuestion(ImportedBag_InsertTag, WriteToken& token, Compressable_Context& context,
                            Writable& out) override;
  void ReadPairAnswer(ImportedBag_InsertTag, Compressable_Context& context, Readable& in,
                      bool readonly) override;
  // A removal's question and answer have the form of an insertion's.
  void CompressPairQuestion(ImportedBag_RemoveTag, WriteToken& token, Compressable_Context& context,
                            Writable& out) override {
    CompressPairQuestion(ImportedBag_InsertTag(), token, context, out);
  }
  void ReadPairAnswer(ImportedBag_RemoveTag, Compressable_Context& context, Readable& in,
                      bool readonly) override {
    ReadPairAnswer(ImportedBag_InsertTag(), context, in, readonly);
  }

  // Locks the record and makes the queued form of its message.
  WriteToken* PrepareMessage(const Recno_Ref& record, const Recno_Ref& group);

  // While a journal is replayed its lines insert and remove as the program
  // did; other imports change the local copy only.
  void ImportInsert(Import::Line& line) override;
  void ImportDelete(Import::Line& line) override;
};

// The cursor over one group: steps the local copy and checks each part the
// walk enters.
class ImportedBag_Cursor : public BagRunTime_Cursor<Recno_Ref> {
 public:
  ImportedBag_RunTimeBase& source;
  Recno_Ref group;
  Recno_Ref checkafter;
  BagRunTime_Cursor<Recno_Ref>* cursor;

  ImportedBag_Cursor(ImportedBag_RunTimeBase& source, const Recno_Ref& group, const Recno_Ref& checkafter,
                     BagRunTime_Cursor<Recno_Ref>* cursor)
      : source(source), group(group), checkafter(checkafter), cursor(cursor) {}
  ~ImportedBag_Cursor() override { delete cursor; }

  Recno_Level StepNext(const Recno_Ref& startwith) override;
  // The rest straight from the local copy: nothing is checked or asked.
  void ParcelRest(BagRunTime_ParcelCallback& callback) override { cursor->ParcelRest(callback); }
};

template <int tag>
class ImportedBag_RunTime;
template <int tag>
class ImportedBag_Changable;

// The strategies of the read-only and the changeable kind.
template <>
class ImportedBag_RunTime<-1> : public ImportedBag_RunTimeBase {
 public:
  HolderRunTime_Base& type;
  HolderRunTime_Base& holder;

  explicit ImportedBag_RunTime(ImportedBag& o);

  BagRunTime_Found Find(const Recno_Ref& group, const Recno_Ref& start);
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};

template <>
class ImportedBag_Changable<-1> : public ImportedBag_ChangableBase {
 public:
  HolderRunTime_Base& type;
  HolderRunTime_Base& holder;

  explicit ImportedBag_Changable(ImportedBag& o);

  void Insert(const Recno_Ref& record, const Recno_Ref& group) { InsertRemove(record, group, false); }
  void Remove(const Recno_Ref& record, const Recno_Ref& group) { InsertRemove(record, group, true); }
  BagRunTime_Found Find(const Recno_Ref& group, const Recno_Ref& start);
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return type; }
  const HolderRunTime_Base& HolderOf() { return holder; }
};
