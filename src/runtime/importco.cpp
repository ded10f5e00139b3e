// The imported column's read road: the received states, the local read that
// asks once per record, the read question's body, the answer, change
// notices, soft resets, the local-only writes of imports and the full
// delete; and the column object's Run.
#include "runtime/importco.h"

#include <string>

#include "connect/compress.h"
#include "error/errors.h"
#include "objects/importco.h"
#include "persist/writetok.h"
#include "runtime/holdcomm.h"
#include "runtime/holderrt.h"
#include "util/autounlo.h"

namespace {

// The file name AssertFail reports, together with the number given at each call.
constexpr const char* FILE_ = "runtime/importco";

// Only the four enumerator values 1, 2, 4 and 5 pass. A stored 3, for example, is refused by the
// reading constructor.
bool KnownState(uint32_t state) {
  return state == ImportedColumn_State::INVALID || state == ImportedColumn_State::QUESTIONING ||
         state == ImportedColumn_State::VALID || state == ImportedColumn_State::SETTING;
}

// The stream is marked not ok as well as warned about, so the caller stops reading and changes
// nothing. Callers return its result straight away.
void Refuse(Readable& in, const char* warning) {
  WriteWarning("ImportedColumn communication error - %s", warning);
  in.SetNotOk();
}

}  // namespace

// The fields are read in the order Write puts them, so a change to one must be made in the other.
// The state is assigned only after it is checked, so a refused or short stream leaves the default
// INVALID.
ImportedColumn_State::ImportedColumn_State(Readable& in, const Structure* holder) {
  pendingchange = const_cast<Structure*>(holder)->ReadChange(in);
  uint32_t s = 0;
  in.Read(s);
  in.Read(version);
  if (!in.IsOk()) return;
  if (!KnownState(s)) {
    in.SetNotOk();
    return;
  }
  state = State(s);
}

void ImportedColumn_State::Write(Writable& out) const {
  pendingchange.Write(out);
  out.Write(uint32_t(state));
  out.Write(version);
}

// Each endpoint and the received store get their names from the column's name plus a suffix. The
// store uses the holder's and the type's run-times for its keys and pending changes.
ImportedColumn_Base::ImportedColumn_Base(ImportedColumn& column)
    : PermanentColumn(&*column.deflt->HolderOf()->RunTime(), &*column.deflt->TypeOf()->RunTime(),
                      column.GetName()),
      Resetable(column.o),
      Questionable_Asking(std::string(column.GetName()) + "-CONNECT-GET"),
      Forgetable_Readable(std::string(column.GetName()) + "-CONNECT-FORGET"),
      received((std::string(column.GetName()) + "-RECEIVED").c_str(), true, true,
               &*column.deflt->HolderOf()->RunTime(), &*column.deflt->TypeOf()->RunTime()),
      o(column.o) {}

// Each method that sends or receives calls this first, because the communicators are fetched on
// first use and not in the constructor.
void ImportedColumn_Base::Init() {
  if (!holdercommunicator) holdercommunicator = &PermanentColumn::HolderOf()->GetCommunicator();
  if (!typecommunicator) typecommunicator = &PermanentColumn::TypeOf()->GetCommunicator();
}

// A record without an entry yields a default state (INVALID, version 0), the same version a fresh
// question would carry.
ImportedColumn_State ImportedColumn_Base::StateOf(const Recno_Ref& recno, bool& found) {
  Store_Item item;
  received.Lookup(item, Record_RecnoNotNull(recno), recno->PrimaryPartition());
  found = received.Exists(item);
  ImportedColumn_State state = found ? received.GetData(item) : ImportedColumn_State();
  received.Release(item);
  return state;
}

// Only reads arrive here. The local value is always returned through Apply2. The result says
// whether that value is still pending: it is true while a question is outstanding and false once
// the entry is VALID or SETTING. Only INVALID entries and records without an entry send a
// question. For example, an INVALID entry with version 7 becomes QUESTIONING, and the question
// carries 7.
bool ImportedColumn_Base::Apply0(const Recno_Ref& recno, Natural& version, Change& change) {
  if (change.GetType() != Change::COPY) AssertFail(ERROR_INTERNAL, FILE_, 80);
  if (!recno) {
    // No store key holds a null record: it reads null and asks nothing.
    change = Change(Change::REPLACE, Recno_Ref());
    version = 0;
    return false;
  }
  Change local(Change::COPY);
  Apply2(recno, false, true, version, change, local);
  change = static_cast<Change&&>(local);

  Init();
  Store_Item item;
  received.Lookup(item, Record_RecnoNotNull(recno), recno->PrimaryPartition());
  Natural asked = 0;
  if (received.Exists(item)) {
    ImportedColumn_State::State state = received.GetData(item).state;
    // A QUESTIONING entry already has its question out, so no second one is asked. VALID and
    // SETTING entries hold a value the caller can use.
    if (state != ImportedColumn_State::INVALID) {
      received.Release(item);
      return state == ImportedColumn_State::QUESTIONING;
    }
    ImportedColumn_State& data = received.GetDirtyData(item);
    data.state = ImportedColumn_State::QUESTIONING;
    asked = data.version;
  } else {
    // A new entry starts at version 0, so the question asks with 0.
    received.Insert(item, ImportedColumn_State(ImportedColumn_State::QUESTIONING));
  }
  received.Release(item);

  // The question names the record itself: an entry's address changes when
  // its pending change grows, and freed addresses are taken again.
  auto* token = new WriteToken();
  recno->Write(*token);
  // Only the changeable kind sends the version, and CompressQuestion reads it under the same test.
  if (IsChangable()) token->Write(asked);
  Ask(Protocol_MessageTypes::READ, token, o, 0);
  return true;
}

// The token is read back in the order Apply0 wrote it: the record, then the version if the column
// is changeable.
void ImportedColumn_Base::CompressQuestion(WriteToken& token, Compressable_Context& context, Writable& out) {
  Init();
  WriteToken_Reader in(token);
  Recno_Ref recno = PermanentColumn::HolderOf()->ReadRecno(in);
  const Communicable_Writable& endpoint = static_cast<Questionable_Asking&>(*this);
  HolderComm_Sending sending(endpoint.GetName(), PermanentColumn::HolderOf(), recno);
  holdercommunicator->SendRecno(context, true, recno, out);
  if (IsChangable()) {
    Natural version = 0;
    in.Read(version);
    out.Write(version);
  }
}

// The dependency list comes before the record on the wire. Any fault returns null, and the stream
// is then not ok.
Recno_Ref ImportedColumn_Base::ReadAnswerHead(Compressable_Context& context, Readable& in, bool warn) {
  Init();
  auto fail = [&](const char* what) {
    if (warn)
      Refuse(in, what);
    else
      in.SetNotOk();
    return Recno_Ref();
  };
  if (!Forgetable_Readable::ReadDependencies(in)) return fail("ReadDependencies");
  Recno_CloneContext clone;
  Recno_Ref recno = holdercommunicator->ReceiveRecno(context, true, in, clone);
  if (!recno) return fail("recno");
  return recno;
}

// Every field is parsed before readonly is checked, so a read-only pass consumes the same bytes.
// The value type selects the change: 0 is a record value, 3 is a change, and 2 asks for
// invalidation. Any other type, such as 1, leaves a REPLACE with null. An answer is refused when
// its record has no entry, or when the entry is VALID or INVALID, because then no question was
// outstanding.
void ImportedColumn_Base::ReadAnswer(Compressable_Context& context, Readable& in, bool readonly) {
  Recno_Ref recno = ReadAnswerHead(context, in, true);
  if (!recno) return;
  uint32_t valuetype = 0;
  in.Read(valuetype);
  if (!in.IsOk()) return;
  Change change(Change::REPLACE, Recno_Ref());
  Recno_CloneContext clone;
  if (valuetype == 0) {
    Recno_Ref value = typecommunicator->ReceiveRecno(context, true, in, clone);
    if (!value) return Refuse(in, "value");
    change = Change(Change::REPLACE, value);
  } else if (valuetype == 3) {
    change = Change(*typecommunicator, context, true, in, clone);
  }
  Natural version = 0;
  if (IsChangable()) {
    in.Read(version);
    if (in.IsOk() && version == NOVERSION) return Refuse(in, "version");
  }
  if (!in.IsOk() || readonly) return;

  Store_Item item;
  received.Lookup(item, Record_RecnoNotNull(recno), recno->PrimaryPartition());
  if (!received.Exists(item)) {
    received.Release(item);
    std::string endpoint(QuestionName().data(), QuestionName().size());
    StdString text = PermanentColumn::HolderOf()->RecnoToString(recno, false);
    WriteWarning("ImportedColumn communication error - ! received.Exists %s %s", endpoint.c_str(),
                 text.c_str());
    in.SetNotOk();
    return;
  }
  ImportedColumn_State::State state = received.GetData(item).state;
  if (state == ImportedColumn_State::VALID || state == ImportedColumn_State::INVALID) {
    received.Release(item);
    return Refuse(in, state == ImportedColumn_State::VALID ? "state == VALID" : "state == INVALID");
  }
  // The item is released before Apply2 and Changed run, then looked up again to mark the entry
  // VALID with the server's version.
  if (state == ImportedColumn_State::QUESTIONING) {
    if (valuetype == 2) {
      // A version of 0 deletes the entry. Otherwise the entry becomes INVALID, keeping its version
      // for the next question.
      Invalidate(item, recno);
    } else {
      received.Release(item);
      Natural applied = NOVERSION;
      Change scratch(Change::COPY);
      Apply2(recno, false, false, applied, change, scratch);
      // The readers got the pending value: they read again in every case.
      if (change.GetType() == Change::COPY) Changed(recno);
      received.Lookup(item, Record_RecnoNotNull(recno), recno->PrimaryPartition());
      ImportedColumn_State& data = received.GetDirtyData(item);
      data.state = ImportedColumn_State::VALID;
      data.version = version;
      received.Release(item);
    }
  } else {
    // SETTING: the local change goes first; the answer is only filed.
    received.Release(item);
  }
  // Reached for invalidated, applied and SETTING answers alike.
  Save(recno, o, context.Backend());
}

// Only VALID entries are affected. Entries that are QUESTIONING or SETTING keep their outstanding
// exchange, and null or INVALID records change nothing.
void ImportedColumn_Base::Forget(const Recno_Ref& instance) {
  if (!instance) return;
  Store_Item item;
  received.Lookup(item, Record_RecnoNotNull(instance), instance->PrimaryPartition());
  if (!received.Exists(item) || received.GetData(item).state != ImportedColumn_State::VALID) {
    received.Release(item);
    return;
  }
  Invalidate(item, instance);
}

// A deleted entry and an INVALID entry with version 0 both lead Apply0 to ask with 0, so keeping
// such an entry would serve no purpose.
void ImportedColumn_Base::Invalidate(Store_Item& item, const Recno_Ref& recno) {
  ImportedColumn_State& data = received.GetDirtyData(item);
  if (data.version == 0)
    received.Delete(item);
  else
    data.state = ImportedColumn_State::INVALID;
  received.Release(item);
  Changed(recno);
}

Recno_Ref ImportedColumn_Base::ReadInstance(Readable& in) {
  return PermanentColumn::HolderOf()->ReadRecno(in);
}

// Every entry goes, including those waiting for an answer, unlike in DeleteAll. The keys are
// collected first and dropped afterwards, so the store is not changed while it is being walked.
void ImportedColumn_Base::Reset() {
  Forgetable_Readable::ResetDependencies(o);
  Sorted00 all;
  Store_Item item;
  Record_RecnoNotNull key;
  for (bool found = received.First(item, key); found; found = received.Next(item, key))
    all.push_back(key.recno);
  received.Release(item);
  DropReceived(all);
}

// Readers are told about every listed record, even when its entry was already gone.
void ImportedColumn_Base::DropReceived(const Sorted00& recnos) {
  Store_Item item;
  for (size_t i = 0; i < recnos.size(); i++) {
    AutoUnlocker<String> frame;
    Recno_Ref recno = recnos.Get(i);
    received.Lookup(item, Record_RecnoNotNull(recno), recno->PrimaryPartition());
    if (received.Exists(item)) received.Delete(item);
    received.Release(item);
    Changed(recno);
  }
}

// The received store is not touched, so this sends nothing and leaves the state as it was.
void ImportedColumn_Base::SetValue(const Recno_Ref& recno, const Recno_Ref& value) {
  if (!recno) return;
  Natural version = NOVERSION;
  Change change(Change::REPLACE, value);
  Change scratch(Change::COPY);
  Apply2(recno, false, false, version, change, scratch);
}

// For example, a VALID record loses its entry and falls back to its default. A QUESTIONING record
// keeps both its entry and its current value.
void ImportedColumn_Base::DeleteAll() {
  // Received values become unknown again: their entries go first, so that
  // the defaults below are never taken for the server's values.
  Sorted00 settled;
  Store_Item item;
  Record_RecnoNotNull key;
  for (bool found = received.First(item, key); found; found = received.Next(item, key)) {
    ImportedColumn_State::State state = received.GetData(item).state;
    if (state == ImportedColumn_State::VALID || state == ImportedColumn_State::INVALID)
      settled.push_back(key.recno);
  }
  received.Release(item);
  DropReceived(settled);
  // Outstanding answers are changes of the value they were asked on.
  Sorted00 keys = GetAll();
  for (size_t i = 0; i < keys.size(); i++) {
    AutoUnlocker<String> frame;
    Recno_Ref recno = keys.Get(i);
    bool found = false;
    StateOf(recno, found);
    // Records that had no entry, as well as those just dropped, take their default value.
    if (!found) SetValue(recno, CalculateDefault(recno));
  }
}

// deflt is the run-time of the default's column. It supplies the holder, the type and the
// defaults.
ImportedColumn_RunTime<-1>::ImportedColumn_RunTime(ImportedColumn& o)
    : ImportedColumn_Base(o), deflt(*o.deflt->RunTime(Object_Context())) {}

ImportedColumn_Changable<-1>::ImportedColumn_Changable(ImportedColumn& o)
    : ImportedColumn_BaseChangable(o), deflt(*o.deflt->RunTime(Object_Context())) {}

// Both the value and the flag are ignored.
Recno_Ref ImportedColumn_RunTime<-1>::Reverse(const Recno_Ref&, bool&) {
  return const_cast<HolderRunTime_Base&>(deflt.HolderOf()).CreateGlobal();
}

Recno_Ref ImportedColumn_Changable<-1>::Reverse(const Recno_Ref&, bool&) {
  return const_cast<HolderRunTime_Base&>(deflt.HolderOf()).CreateGlobal();
}

// The changeable flag chooses the adaptor. Only the read-only one is given an object context.
void ImportedColumn::Run() {
  if (changable)
    new ColumnRunTime_ChangableAdaptor<ImportedColumn_Changable<-1>>(*this);
  else
    new ColumnRunTime_Adaptor<ImportedColumn_RunTime<-1>>(*this, Object_Context());
}
