// Holders and communicators for the fuzz harnesses of changes and sorted
// vectors: the test value kinds (naturals, strings, pairs, variants, the
// global record) with readers that take any bytes. A descendant code a
// variant does not have is refused as the registry refuses an unknown
// number: with a fatal report (fuzz/holders 1), which the harnesses accept.
#pragma once

#include <map>
#include <string>

#include "error/errors.h"
#include "type/valuekinds.h"

namespace fuzzkinds {

using namespace valuekinds;

class FuzzHolder {
 public:
  explicit FuzzHolder(Recno_Kind k) : kind(k) {}
  FuzzHolder(FuzzHolder* h, FuzzHolder* t) : kind(RK_BUILD), head(h), tail(t) {}

  Recno_Kind kind;
  FuzzHolder* head = nullptr;
  FuzzHolder* tail = nullptr;
  std::map<Natural, FuzzHolder*> contexts;

  Recno_Kind Kind() const { return kind; }
  FuzzHolder& HeadHolder() { return *head; }
  FuzzHolder& TailHolder() { return *tail; }
  FuzzHolder* ContextHolder(Natural d) {
    auto it = contexts.find(d);
    if (it == contexts.end()) AssertFail(ERROR_INTERNAL, "fuzz/holders", 1);
    return it->second;
  }

  Recno_Ref ReadRecno(Readable& in) {
    switch (kind) {
      case RK_GLOBAL:
        return Global::Make();
      case RK_NATURAL: {
        unsigned v = 0;
        in.Read(v);
        return in.IsOk() && v ? Nat::Make(v) : Recno_Ref();
      }
      case RK_STRING: {
        String s;
        in.Read(s);
        return in.IsOk() ? Str::Make(std::string(s.Str() ? s.Str() : "", s.Length())) : Recno_Ref();
      }
      case RK_BUILD: {
        Recno_Ref h = head->ReadRecno(in);
        Recno_Ref t = tail->ReadRecno(in);
        return h && t ? Pair::Make(h, t) : Recno_Ref();
      }
      case RK_VIRTUAL: {
        unsigned d = 0;
        in.Read(d);
        if (!in.IsOk() || !contexts.count(d)) return Recno_Ref();
        Recno_Ref c = contexts[d]->ReadRecno(in);
        return c ? Variant::Make(d, c) : Recno_Ref();
      }
      default:
        return Recno_Ref();
    }
  }

  // The prefix-coded form: position leading components are the previous
  // record's (one per natural, one per byte of a string).
  Recno_Ref ReadRecnoFrom(unsigned& position, const Recno_Ref& previous, Readable& in) {
    switch (kind) {
      case RK_NATURAL:
        position--;
        return previous;
      case RK_STRING: {
        const std::string& before = static_cast<const Str*>(previous.ref)->value;
        String rest;
        in.Read(rest);
        if (!in.IsOk()) return Recno_Ref();
        // More shared bytes than the previous record has is damage.
        if (position > before.size()) {
          in.SetNotOk();
          return Recno_Ref();
        }
        std::string value = before.substr(0, position) + std::string(rest.Str() ? rest.Str() : "", rest.Length());
        position = 0;
        return Str::Make(value);
      }
      case RK_BUILD: {
        const Pair* p = static_cast<const Pair*>(previous.ref);
        Recno_Ref h = head->ReadRecnoFrom(position, p->head, in);
        if (!h) return Recno_Ref();
        Recno_Ref t = position ? tail->ReadRecnoFrom(position, p->tail, in) : tail->ReadRecno(in);
        return h && t ? Pair::Make(h, t) : Recno_Ref();
      }
      default:
        return ReadRecno(in);
    }
  }
};

class FuzzCommunicator {
 public:
  explicit FuzzCommunicator(FuzzHolder& h) : holder(h) {}
  FuzzHolder& holder;
  FuzzCommunicator* head = nullptr;
  FuzzCommunicator* tail = nullptr;
  std::map<Natural, FuzzCommunicator*> contexts;

  FuzzHolder& Source() { return holder; }
  FuzzCommunicator* GetHead() { return head; }
  FuzzCommunicator* GetTail() { return tail; }
  FuzzCommunicator* GetContext(Natural d) { return contexts.count(d) ? contexts[d] : nullptr; }

  void SendRecno(Context& context, bool compress, const Recno_Ref& record, Writable& out) {
    context.sent++;
    if (compress) {
      uint8_t marker = 255;
      out.WriteMem(&marker, 1);
    }
    record->Write(out);
  }
  Recno_Ref ReceiveRecno(Context& context, bool compress, Readable& in, Recno_CloneContext&) {
    context.received++;
    if (compress) {
      uint8_t marker = 0;
      in.ReadMem(&marker, 1);
      if (marker != 255) in.SetNotOk();
    }
    Recno_Ref record = holder.ReadRecno(in);
    if (!record) in.SetNotOk();
    return record;
  }
  void SendDescendant(Context&, bool, Natural d, Writable& out) { out.Write(unsigned(d)); }
  Natural ReceiveDescendant(Context&, bool, Readable& in) {
    unsigned d = 0;
    in.Read(d);
    return holder.contexts.count(d) ? d : 4294967295u;
  }
};

// Naturals, strings, the global record, a pair (string, variant) and a
// variant whose descendants are a natural (1), a string (2), a pair
// (natural, string) (3) and the variant itself (4), with their communicators.
struct FuzzKinds {
  FuzzHolder nat{RK_NATURAL}, str{RK_STRING}, global{RK_GLOBAL}, variant{RK_VIRTUAL};
  FuzzHolder inner{&nat, &str};
  FuzzHolder pair{&str, &variant};
  FuzzCommunicator natC{nat}, strC{str}, globalC{global}, variantC{variant}, innerC{inner}, pairC{pair};

  FuzzKinds() {
    variant.contexts = {{1, &nat}, {2, &str}, {3, &inner}, {4, &variant}};
    variantC.contexts = {{1, &natC}, {2, &strC}, {3, &innerC}, {4, &variantC}};
    innerC.head = &natC;
    innerC.tail = &strC;
    pairC.head = &strC;
    pairC.tail = &variantC;
  }
  FuzzHolder* Holder(int i) {
    FuzzHolder* all[] = {&nat, &str, &global, &variant, &inner, &pair};
    return all[i % 6];
  }
  FuzzCommunicator* Communicator(int i) {
    FuzzCommunicator* all[] = {&natC, &strC, &globalC, &variantC, &innerC, &pairC};
    return all[i % 6];
  }
};

}  // namespace fuzzkinds
