// The free column's run-time and the column object's Run.
#include "runtime/freeco.h"

#include "error/errors.h"
#include "objects/freeco.h"
#include "runtime/holderrt.h"
#include "runtime/tracing.h"

// A plain read is one with no version and a COPY change. Afterwards the caller's change is
// replaced by out, which starts as a COPY and is filled by Apply2. The result is false in every
// case.
bool FreeColumn_Base::Apply0(const Recno_Ref& recno, Natural& version, Change& change) {
  Change out(Change::COPY);
  bool get = version == NOVERSION && change.GetType() == Change::COPY;
  Recno_Ref value = Apply2(recno, false, get, version, change, out).second;
  // Only a real change is exported or logged: one that has a version and whose type is not COPY.
  if (version != NOVERSION && change.GetType() != Change::COPY) {
    if (Exporting()) {
      ExportChanged(recno, value);
    } else if (RunTime_ProtocolVerbose()) {
      StdString record = HolderOf()->RecnoToString(recno, false);
      StdString text = value ? TypeOf()->RecnoToString(value, false) : StdString("null");
      WriteWarning("FreeColumn::Changed %s - %s - %s", "unknown", record.c_str(), text.c_str());
    }
  }
  change = static_cast<Change&&>(out);
  return false;
}

// An imported value is applied as a REPLACE whose version starts as NOVERSION, so it is written
// without the read path and, unless Apply2 sets a version, is neither exported nor logged.
void FreeColumn_Base::SetValue(const Recno_Ref& recno, const Recno_Ref& value) {
  Natural version = NOVERSION;
  Change change(Change::REPLACE, value);
  Apply0(recno, version, change);
}

// The default column's run-time is built in the empty context and is read statically for records
// without a value.
FreeColumn_RunTime<-1>::FreeColumn_RunTime(FreeColumn& o)
    : FreeColumn_Base(&*o.HolderOf()->RunTime(), &*o.TypeOf()->RunTime(), o.GetName()),
      deflt(*o.deflt->RunTime(Object_Context())) {}

Recno_Ref FreeColumn_RunTime<-1>::Reverse(const Recno_Ref&, bool&) {
  // The default column's holder is reached as const, so it is cast to create its global record.
  return const_cast<HolderRunTime_Base&>(deflt.HolderOf()).CreateGlobal();
}

void FreeColumn::Run() { new ColumnRunTime_ChangableAdaptor<FreeColumn_RunTime<-1>>(*this); }
