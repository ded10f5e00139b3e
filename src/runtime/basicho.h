// BasicHolder_Adaptor<E, H>: the run-time adaptor shared by the holders of
// plain values (boolean, natural, number, string, free): made for a holder H
// or for none, values read from text through the evaluator E, changes read
// and diffed the generic way. A kind overrides what it does otherwise.
#pragma once

#include "runtime/holderrt.h"
#include "type/change.h"

template <class E, class H>
class BasicHolder_Adaptor : public HolderRunTime_Adaptor<E> {
 public:
  typedef typename HolderRunTime_Adaptor<E>::Record Record;

  BasicHolder_Adaptor() : HolderRunTime_Adaptor<E>(nullptr) {}
  explicit BasicHolder_Adaptor(H& holder) : HolderRunTime_Adaptor<E>(&holder) {}

  Recno_Ref ReadFromCString(const char*& text) override {
    return Record::Create(this->evaluator.ReadFromCString(text));
  }
  Change ReadChange(Readable& in) override { return Change_Read(*this, in); }
  void Diff(const Recno_Ref& a, const Recno_Ref& b, Change& out) override {
    HolderRunTime_Stub::Diff(a, b, out);
  }
};
