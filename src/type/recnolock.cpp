// Carrying record numbers across a commit and holding them in store records.
#include "type/recnolock.h"

#include "error/errors.h"

namespace {
const char* const TAG = "type/recnolock";
}

void Recno_Locker::Save() {
  if (issaved) AssertFail(ERROR_INTERNAL, TAG, 310);
  savednull = recno.IsNull();
  if (!savednull) {
    WriteToken token;
    recno->Write(token);
    saved.assign(token.GetData().dptr, size_t(token.GetData().dsize));
    recno.Clear();
  }
  issaved = true;
}

void Recno_Locker::CheckSaved() const {
  if (!issaved) AssertFail(ERROR_INTERNAL, TAG, 320);
}
