// The free bag's run-time and the bag object's Run.
#include "runtime/freeba.h"

#include "error/errors.h"
#include "objects/freeba.h"
#include "runtime/holderrt.h"
#include "runtime/tracing.h"

namespace {

// Both records are turned into text by their own holders; the first %s of the format always
// receives the text unknown.
void Report(const char* format, HolderRunTime_Base* keys, HolderRunTime_Base* elements,
            const Recno_Ref& element, const Recno_Ref& key) {
  StdString k = keys->RecnoToString(key, false);
  StdString e = elements->RecnoToString(element, false);
  WriteWarning(format, "unknown", k.c_str(), e.c_str());
}

}  // namespace

// The forward method's holder becomes the key holder and its base the element holder, matching how
// Report reads keys and elements.
FreeBag_Base::FreeBag_Base(FreeBag& o)
    : PermanentBag(&*o.holder->RunTime(), &*o.base->RunTime(), o.GetName()) {}

void FreeBag_Base::Inserted(const Recno_Ref& element, const Recno_Ref& key) {
  // Export comes first: while export files are open, nothing goes to the warning log even with
  // protocol tracing on.
  if (Exporting())
    ExportInserted(element, key);
  else if (RunTime_ProtocolVerbose())
    Report("FreeBag::Inserted %s - %s - %s", Engine::HolderOf(), BaseOf(), element, key);
}

void FreeBag_Base::Removed(const Recno_Ref& element, const Recno_Ref& key) {
  if (Exporting())
    ExportDeleted(element, key);
  else if (RunTime_ProtocolVerbose())
    Report("FreeBag::Deleted %s - %s - %s", Engine::HolderOf(), BaseOf(), element, key);
}

FreeBag_RunTime<-1>::FreeBag_RunTime(FreeBag& o) : FreeBag_Base(o) {}

// On a hit, the permanent bag's cursor is wrapped so that it yields records of the base holder; an
// empty result, with no first record, is returned as it came.
BagRunTime_Found FreeBag_RunTime<-1>::Find(const Recno_Ref& key, const Recno_Ref& start) {
  BagRunTime_Found found = PermanentBag::Find(key, start);
  if (!found.first.first) return found;
  found.second = new BagRunTime_RecnoRefToRecnoCursor<HolderRunTime_Base>(*BaseOf(), *found.second);
  return found;
}

// The bag runs through the changeable adaptor with this strategy.
void FreeBag::Run() { new BagRunTime_ChangableAdaptor<FreeBag_RunTime<-1>>(*this); }
