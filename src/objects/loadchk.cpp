// The loader's holder check: a conditional or enumerated node whose
// condition or selector is defined on records of another kind than those
// its branches are called on is refused at load.
#include "error/errors.h"
#include "objects/loader.h"

namespace {

// Whether an operand defined on holder reader reads the records of holder
// records soundly: the same holder, two global holders, two holders of one
// basic kind, or two pairs whose heads and tails are alike so. An empty
// handle (a sequence of no methods) reads nothing. Free and variant holders
// read only their own records.
bool SameRecords(const Re<Holder>& records, const Re<Holder>& reader) {
  Holder* a = records.Get();
  Holder* b = reader.Get();
  if (!a || !b || a == b) return true;
  if (a->Global() || b->Global()) return a->Global() && b->Global();
  if (a->IsIndexed() || b->IsIndexed())
    return a->IsIndexed() && b->IsIndexed() && SameRecords(a->HeadType(), b->HeadType()) &&
           SameRecords(a->TailType(), b->TailType());
  bool basic = a->IsNatural() || a->IsBool() || a->IsNumber() || a->IsString();
  return basic && a->IsNatural() == b->IsNatural() && a->IsBool() == b->IsBool() &&
         a->IsNumber() == b->IsNumber() && a->IsString() == b->IsString();
}

}  // namespace

void Loader_CheckRecords(const char* kind, std::string_view name, int opcode, Re<Holder> records,
                         std::initializer_list<Re<Holder>> readers) {
  for (const Re<Holder>& reader : readers) {
    if (SameRecords(records, reader)) continue;
    WriteWarning("Byte code wrong - %s - %.*s", kind, int(name.size()), name.data());
    AssertFail(ERROR_INTERNAL, "objects/loader", opcode);
  }
}
