// The changeable imported column's set road: a local change applied at once
// and sent with the version it was made on, later changes gathered while the
// sent one is unanswered, and the answer reconciled with what was gathered.
// Each set is a journal line whose replay sets the value again: the message
// it made waited for the data file, so the server never saw it.
#include <string>

#include "connect/compress.h"
#include "error/errors.h"
#include "objects/importco.h"
#include "persist/writetok.h"
#include "runtime/holdcomm.h"
#include "runtime/holderrt.h"
#include "runtime/importco.h"

// Sets use their own endpoint, named after the column with "-CONNECT-SET", separate from the read
// question.
ImportedColumn_BaseChangable::ImportedColumn_BaseChangable(ImportedColumn& column)
    : ImportedColumn_Base(column), ImportedColumn_Setable(std::string(column.GetName()) + "-CONNECT-SET") {}

// Any change other than COPY is applied locally first; a null record changes nothing and sends
// nothing. Apply2 then yields the resulting value, and the entry decides what is sent. With no
// entry, the whole value goes with version 0. A SETTING entry gathers the change without sending.
// Otherwise the entry becomes SETTING. For example, a VALID entry at version 7 sends (record, 7,
// change), and a second change made before the answer is merged into the pending change.
bool ImportedColumn_BaseChangable::Apply0(const Recno_Ref& recno, Natural& version, Change& change) {
  if (change.GetType() == Change::COPY) return ImportedColumn_Base::Apply0(recno, version, change);
  if (!recno) {
    change = Change(Change::COPY);
    return false;
  }
  // This holds when a caller gives no version for a replacement, as the journal imports below do.
  bool diff = version == NOVERSION && change.GetType() == Change::REPLACE;
  Change scratch(Change::COPY);
  Recno_Ref value = Apply2(recno, diff, false, version, change, scratch).second;
  if (Exporting()) ExportChanged(recno, value);

  Store_Item item;
  received.Lookup(item, Record_RecnoNotNull(recno), recno->PrimaryPartition());
  if (!received.Exists(item)) {
    received.Insert(item, ImportedColumn_State(ImportedColumn_State::SETTING));
    received.Release(item);
    DoAskSet(recno, 0, Change(Change::REPLACE, value));
    return false;
  }
  ImportedColumn_State::State state = received.GetData(item).state;
  if (state == ImportedColumn_State::SETTING) {
    if (change.GetType() != Change::COPY) {
      ImportedColumn_State& data = received.GetDirtyData(item);
      Change merged(change);
      // The merge works on a copy, so a failed merge leaves the gathered change as it was before
      // it is replaced.
      if (PermanentColumn::TypeOf()->MergeChanges(data.pendingchange, merged)) {
        data.pendingchange = static_cast<Change&&>(merged);
      } else {
        // The whole new value is right against whatever was sent last.
        const StdString& name = Namable<Exim>::GetName();
        WriteWarning("ImportedColumn::Apply - changes of %.*s cannot be merged, the value is sent whole",
                     int(name.size()), name.data());
        data.pendingchange = Change(Change::REPLACE, value);
      }
    }
    received.Release(item);
    return false;
  }
  if (state == ImportedColumn_State::VALID && change.GetType() == Change::COPY) {
    received.Release(item);
    return false;
  }
  ImportedColumn_State& data = received.GetDirtyData(item);
  data.state = ImportedColumn_State::SETTING;
  Natural base = data.version;
  received.Release(item);
  if (state == ImportedColumn_State::VALID)
    DoAskSet(recno, base, change);
  else
    // INVALID or QUESTIONING: the local value may not be the server's, so
    // the whole value goes, even when nothing changed here.
    DoAskSet(recno, base, Change(Change::REPLACE, value));
  return false;
}

// The line goes through Apply0, so replaying it sends the set again. A line whose record or value
// cannot be imported is skipped.
void ImportedColumn_BaseChangable::ImportValue(Import::Line& line) {
  if (!Exim::InJournalReplay()) return ImportedColumn_Base::ImportValue(line);
  Recno_Ref recno = HolderOf()->ImportRecno(line);
  Recno_Ref value = TypeOf()->ImportRecno(line);
  if (!recno || !value) return;
  Natural version = NOVERSION;
  Change change(Change::REPLACE, value);
  Apply0(recno, version, change);
}

void ImportedColumn_BaseChangable::ImportNull(Import::Line& line) {
  if (!Exim::InJournalReplay()) return ImportedColumn_Base::ImportNull(line);
  Recno_Ref recno = HolderOf()->ImportRecno(line);
  if (!recno) return;
  Natural version = NOVERSION;
  Change change(Change::REPLACE, Recno_Ref());
  Apply0(recno, version, change);
}

// The token holds the record, the version and the change, in the order CompressPairQuestion reads
// them.
void ImportedColumn_BaseChangable::DoAskSet(const Recno_Ref& recno, Natural version, const Change& change) {
  auto* token = new WriteToken();
  recno->Write(*token);
  token->Write(version);
  change.Write(*token);
  ImportedColumn_Setable::Ask(Protocol_MessageTypes::WRITE, token, o, 0);
}

// On the wire the record comes first, then the version, then a tag. Tag 0 is followed by a
// non-null replacement value, tag 1 means a replacement by null, and tag 2 is followed by the
// change.
void ImportedColumn_BaseChangable::CompressPairQuestion(ImportedColumn_SetTag, WriteToken& token,
                                                        Compressable_Context& context, Writable& out) {
  Init();
  WriteToken_Reader in(token);
  Recno_Ref recno = PermanentColumn::HolderOf()->ReadRecno(in);
  Natural version = 0;
  in.Read(version);
  Change change = PermanentColumn::TypeOf()->ReadChange(in);
  const Communicable_Writable& endpoint = static_cast<ImportedColumn_Setable&>(*this);
  HolderComm_Sending sending(endpoint.GetName(), PermanentColumn::HolderOf(), recno);
  holdercommunicator->SendRecno(context, true, recno, out);
  out.Write(version);
  if (change.GetType() == Change::REPLACE && change.GetValue()) {
    out.Write(0u);
    typecommunicator->SendRecno(context, true, change.GetValue(), out);
  } else if (change.GetType() == Change::REPLACE) {
    out.Write(1u);
  } else {
    out.Write(2u);
    change.Send(*typecommunicator, context, true, out);
  }
}

// Faults here only mark the stream not ok, with no warning. An answer with nothing after its
// record reads as version 0 with a COPY change. The entry must be SETTING.
void ImportedColumn_BaseChangable::ReadPairAnswer(ImportedColumn_SetTag, Compressable_Context& context,
                                                  Readable& in, bool readonly) {
  Recno_Ref recno = ReadAnswerHead(context, in, false);
  if (!recno) return;
  Natural version = 0;
  Change change(Change::COPY);
  if (!in.Exhausted()) {
    in.Read(version);
    Recno_CloneContext clone;
    change = Change(*typecommunicator, context, true, in, clone);
  }
  if (!in.IsOk() || readonly) return;
  if (version == NOVERSION) return in.SetNotOk();

  Store_Item item;
  received.Lookup(item, Record_RecnoNotNull(recno), recno->PrimaryPartition());
  if (!received.Exists(item) || received.GetData(item).state != ImportedColumn_State::SETTING) {
    received.Release(item);
    return in.SetNotOk();
  }
  // Reconciled on copies: a server change that does not fit the local one
  // refuses the answer and changes nothing.
  Change pending(received.GetData(item).pendingchange);
  Change server(change);
  if (!Change_Merge(pending, server)) {
    received.Release(item);
    return in.SetNotOk();
  }
  ImportedColumn_State& data = received.GetDirtyData(item);
  data.version = version;
  data.pendingchange = Change(Change::COPY);
  // What remains of the gathered changes after the merge goes out again against the server's new
  // version, and the entry stays SETTING. For example, if nothing was gathered and the server sent
  // COPY, the entry becomes VALID and no value changes.
  bool resend = pending.GetType() != Change::COPY;
  if (!resend) data.state = ImportedColumn_State::VALID;
  received.Release(item);
  if (resend) DoAskSet(recno, version, pending);
  if (server.GetType() != Change::COPY) {
    Natural applied = NOVERSION;
    Change scratch(Change::COPY);
    Apply2(recno, false, false, applied, server, scratch);
  }
  Save(recno, o, context.Backend());
}
