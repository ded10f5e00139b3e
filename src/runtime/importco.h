// The imported column's run-times: a permanent column holding the local copy
// of a server tier's column, with the received state of every record asked
// ("-RECEIVED": pending change, state, version), the read road (one question
// per record, answers replacing or patching the local value), change notices
// and soft resets, and for the changeable kind the set road (a local change
// applied at once, sent with the version it was made on, later changes
// gathered and reconciled with the server's answer).
#pragma once

#include "connect/forget.h"
#include "connect/question.h"
#include "connect/resetable.h"
#include "runtime/askpair.h"
#include "runtime/columnrt.h"
#include "runtime/permanco.h"

class HolderRunTime_Communicator;
class ImportedColumn;

// The received state of one record.
struct ImportedColumn_State {
  typedef HolderRunTime_Base Structure;
  enum State : uint32_t { INVALID = 1, QUESTIONING = 2, VALID = 4, SETTING = 5 };

  State state = INVALID;
  Natural version = 0;
  Change pendingchange;

  ImportedColumn_State() = default;
  explicit ImportedColumn_State(State s, Natural v = 0) : state(s), version(v) {}
  // The disk form: the pending change for a value of the holder, then the
  // state and the version. A state no run wrote marks the stream not ok.
  ImportedColumn_State(Readable& in, const Structure* holder);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return pendingchange.DiskSize() + 8; }
  void Flush() {}
};

typedef Store_Primary<Record_RecnoNotNull, ImportedColumn_State> ImportedColumn_Received;

// The read-only kind's road; the changeable kind adds the set road below.
class ImportedColumn_Base : public PermanentColumn,
                            public Resetable,
                            public Questionable_Asking,
                            public Forgetable_Readable {
 public:
  HolderRunTime_Communicator* holdercommunicator = nullptr;
  HolderRunTime_Communicator* typecommunicator = nullptr;
  ImportedColumn_Received received;
  const Natural o;

  ImportedColumn_Base(ImportedColumn& column);

  virtual bool IsChangable() { return false; }

  // A read: the local value, pending while its question is outstanding.
  bool Apply0(const Recno_Ref& recno, Natural& version, Change& change) override;
  // Stores a value in the local copy only.
  void SetValue(const Recno_Ref& recno, const Recno_Ref& value) override;
  bool IsFree() override { return false; }
  // Received values go back to their defaults; records whose answer is
  // outstanding keep value and state.
  void DeleteAll() override;

  bool CanWrite() override { return IsChangable(); }
  void Reset() override;

  void CompressQuestion(WriteToken& token, Compressable_Context& context, Writable& out) override;
  void ReadAnswer(Compressable_Context& context, Readable& in, bool readonly) override;

  void Forget(const Recno_Ref& instance) override;
  Recno_Ref ReadInstance(Readable& in) override;

  // Fetches the two communicators on first use.
  void Init();
  // The record's state (found false when it has no entry).
  ImportedColumn_State StateOf(const Recno_Ref& recno, bool& found);

 protected:
  // Reads the dependency list and the record of an answer; null after a
  // fault (the reader is then not ok; warn: whether to write a warning).
  Recno_Ref ReadAnswerHead(Compressable_Context& context, Readable& in, bool warn);
  // Deletes the records' entries and tells their readers.
  void DropReceived(const Sorted00& recnos);
  // The record's value is to be asked again: its entry (found at item) goes
  // when it holds no version, else becomes INVALID; releases the item and
  // tells the readers.
  void Invalidate(Store_Item& item, const Recno_Ref& recno);
};

// The second question/answer pair of a changeable column, for its sets.
struct ImportedColumn_SetTag {};
typedef AskPair<ImportedColumn_SetTag> ImportedColumn_Setable;

class ImportedColumn_BaseChangable : public ImportedColumn_Base, public ImportedColumn_Setable {
 public:
  explicit ImportedColumn_BaseChangable(ImportedColumn& column);

  bool IsChangable() override { return true; }
  // A COPY change reads; any other sets the record's value, which is also a
  // journal line.
  bool Apply0(const Recno_Ref& recno, Natural& version, Change& change) override;
  // While a journal is replayed its lines set values as the program did;
  // other imports change the local copy only.
  void ImportValue(Import::Line& line) override;
  void ImportNull(Import::Line& line) override;
  // Queues one set message for the record.
  void DoAskSet(const Recno_Ref& recno, Natural version, const Change& change);

  void CompressPairQuestion(ImportedColumn_SetTag, WriteToken& token, Compressable_Context& context,
                            Writable& out) override;
  void ReadPairAnswer(ImportedColumn_SetTag, Compressable_Context& context, Readable& in,
                      bool readonly) override;
};

template <int tag>
class ImportedColumn_RunTime;
template <int tag>
class ImportedColumn_Changable;

// The strategy of the read-only kind.
template <>
class ImportedColumn_RunTime<-1> : public ImportedColumn_Base {
 public:
  ColumnRunTime_Base& deflt;

  explicit ImportedColumn_RunTime(ImportedColumn& o);

  Recno_Ref CalculateDefault(const Recno_Ref& recno) override { return deflt.GetStatic2(recno, nullptr); }
  Recno_Ref GetStatic2(const Recno_Ref&, Shareable_Values*) { ColumnRunTime_NoGetStatic(); }
  Recno_Level Get2(const Recno_Ref& recno, Shareable_Values*) { return PermanentColumn::Get(recno); }
  // The record holder's global record, whatever the value.
  Recno_Ref Reverse(const Recno_Ref& value, bool& after);
  Cost GetMaxCost() { return Cost(1); }
  void FlagDependencies(uint32_t) {}
  const HolderRunTime_Base& TypeOf() { return deflt.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return deflt.HolderOf(); }
};

// The strategy of the changeable kind.
template <>
class ImportedColumn_Changable<-1> : public ImportedColumn_BaseChangable {
 public:
  ColumnRunTime_Base& deflt;

  explicit ImportedColumn_Changable(ImportedColumn& o);

  Recno_Ref CalculateDefault(const Recno_Ref& recno) override { return deflt.GetStatic2(recno, nullptr); }
  Recno_Level Get(const Recno_Ref& recno) { return PermanentColumn::Get(recno); }
  bool Apply(const Recno_Ref& recno, Natural& version, Change& change) {
    return Apply0(recno, version, change);
  }
  // The record holder's global record, whatever the value.
  Recno_Ref Reverse(const Recno_Ref& value, bool& after);
  void FlagVersioned() { PermanentColumn::FlagVersioned(); }
  const HolderRunTime_Base& TypeOf() { return deflt.TypeOf(); }
  const HolderRunTime_Base& HolderOf() { return deflt.HolderOf(); }
};
