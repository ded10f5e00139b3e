// The splitter's shared pieces: the part key's hash, its report, the refusal
// of the base Recalculated, record texts for its warnings and the value-cache
// key of a part.
#include "runtime/splitter.h"

uint64_t Splitter_PartKey::Hash() const {
  uint64_t h = group.Hash();
  if (startswith) h = Recno_Hash(h, startswith.Hash());
  return h;
}

void Splitter_Report(const char* text) { WriteWarning("Splitter %s %s: %s", "unknown", "unknown", text); }

void Splitter_NoRecalculated() { AssertFail(ERROR_INTERNAL, "runtime/splitter", 229); }

StdString Splitter_Text(HolderRunTime_Base* holder, const Recno_Ref& record) {
  if (!record) return StdString("null");
  if (!holder) {
    String s = record->ToString();
    return StdString(s.Str() ? s.Str() : "", s.Length());
  }
  return holder->RecnoToString(record, false);
}

Recno_Ref Splitter_CacheKey(const Recno_Ref& group, const Recno_Ref& start) {
  return Recno_Generic<BuildHolder_Recno>::Create(BuildHolder_Recno(group, start, nullptr));
}
