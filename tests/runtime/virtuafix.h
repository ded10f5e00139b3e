// Test support for the virtual columns, bags and methods: the variant "T"
// they dispatch on, made over a fixture's natural holder, and its records
// on each descendant.
#pragma once

#include <string>
#include <vector>

#include "objects/virtuaho.h"
#include "runtime/virtuaho_e.h"

// The variant "T" declares b (strings), a (naturals) and ab (the global
// holder), so the ranks are a 0, ab 1, b 2.
template <class Fixture>
class VariantTest : public Fixture {
 protected:
  // Makes the variant, a over `naturals`.
  void MakeVariant(Holder& naturals) {
    a = &naturals;
    s = &this->template Make<StringHolder>();
    g = &this->template Make<GlobalHolder>();
    t = &this->template Make<VirtualHolder>("T");
    t->Inherit("b", Re<Holder>(*s));
    t->Inherit("a", Re<Holder>(*a));
    t->Inherit("ab", Re<Holder>(*g));
  }

  Recno_Ref A(Natural v) { return this->H(*t).CreateVirtual(0, this->Nat(*a, v)); }
  Recno_Ref AB() { return this->H(*t).CreateVirtual(1, this->H(*g).CreateGlobal()); }
  Recno_Ref B(const std::string& v) { return this->H(*t).CreateVirtual(2, this->Str(*s, v)); }
  Recno_Ref Marker(Natural m) { return this->H(*t).CreateVirtual(m, Recno_Ref()); }
  // What one implementation was handed in a case of a table: the key or
  // record as text, nothing when the case names none.
  static std::vector<std::string> OneOrNone(const std::string& text) {
    return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
  }

  Holder *a = nullptr, *s = nullptr, *g = nullptr;
  VirtualHolder* t = nullptr;
};
