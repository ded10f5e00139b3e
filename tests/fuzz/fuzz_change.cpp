// Fuzzes value changes in their disk and wire forms, and the merge of two
// changes read from outside. The first byte picks the holder (its low
// three bits), the wire form (bit 3), compression (bit 4) and a merge of two
// changes (bit 5); the rest is the form. A change that reads back writes a
// form that reads to a change writing the same form again; a refused one
// leaves the stream not ok and a well-formed tree.
#include "fuzz_holders.h"
#include "fuzz_support.h"
#include "type/change.h"

using namespace fuzzkinds;

namespace {

std::vector<uint8_t> Disk(const Change& c) {
  Fuzz_Stream out;
  c.Write(out);
  FUZZ_ASSERT(out.bytes.size() == c.DiskSize());
  return out.bytes;
}

std::vector<uint8_t> Wire(const Change& c, FuzzCommunicator& comm, bool compress) {
  Fuzz_Stream out;
  Context context;
  c.Send(comm, context, compress, out);
  return out.bytes;
}

// Reads one change in the chosen form.
Change ReadOne(FuzzKinds& kinds, int holder, bool wire, bool compress, Fuzz_Stream& in) {
  if (!wire) return Change_Read(*kinds.Holder(holder), in);
  Context context;
  Recno_CloneContext clone;
  return Change(*kinds.Communicator(holder), context, compress, in, clone);
}

// What was read must come back the same through its own form.
void RoundTrip(FuzzKinds& kinds, int holder, bool wire, bool compress, const Change& c) {
  std::vector<uint8_t> form = wire ? Wire(c, *kinds.Communicator(holder), compress) : Disk(c);
  Fuzz_Stream again(form.data(), form.size());
  Change back = ReadOne(kinds, holder, wire, compress, again);
  FUZZ_ASSERT(again.IsOk() && again.Exhausted());
  std::vector<uint8_t> second = wire ? Wire(back, *kinds.Communicator(holder), compress) : Disk(back);
  FUZZ_ASSERT(second == form);
  // Copies write the same form.
  Change copy(c);
  FUZZ_ASSERT(Disk(copy) == Disk(c));
}

void Run(FuzzKinds& kinds, const uint8_t* data, size_t size) {
  int holder = data[0] & 7;
  bool wire = data[0] & 8;
  bool compress = data[0] & 16;
  bool merge = data[0] & 32;
  Fuzz_Stream in(data + 1, size - 1);
  Change first = ReadOne(kinds, holder, wire, compress, in);
  Disk(first);  // whatever was read is a tree that can be written
  if (!in.IsOk()) return;
  RoundTrip(kinds, holder, wire, compress, first);
  if (!merge) return;
  Change second = ReadOne(kinds, holder, wire, compress, in);
  if (!in.IsOk()) return;
  if (Change_Merge(first, second)) {
    RoundTrip(kinds, holder, wire, compress, first);
    RoundTrip(kinds, holder, wire, compress, second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0) return 0;
  AutoUnlocker<String> frame;
  FuzzKinds kinds;
  try {
    Run(kinds, data, size);
  } catch (const Fuzz_Fatal& f) {
    // A descendant code of the disk form that the holder does not have.
    Fuzz_Check(f, {{"fuzz/holders", 1}});
  }
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  AutoUnlocker<String> frame;
  FuzzKinds kinds;
  // A string edit chain, a replace, a variant's inner change and a pair's.
  Change edit(Change::COPYSTR, 3,
              new Change(Change::DELETESTR, 2, new Change(Change::INSERTSTR, String("new"), new Change())));
  Change replace(Change::REPLACE, Nat::Make(7));
  Change none(Change::REPLACE);
  Change insideVariant(Change::NESTVIRTUAL, 2,
                       new Change(Change::INSERTSTR, String("x"), new Change()));
  Change variantReplace(Change::NESTVIRTUAL, 3,
                        new Change(Change::NESTBUILD, new Change(Change::REPLACE, Nat::Make(9)),
                                   new Change(Change::COPYSTR, 1, new Change())));
  Change pair(Change::NESTBUILD, new Change(Change::DELETESTR, 1, new Change()),
              new Change(Change::NESTVIRTUAL, 1, new Change(Change::REPLACE, Nat::Make(5))));
  struct Seed {
    const char* name;
    int holder;
    const Change* change;
    const Change* merged;
  } seeds[] = {
      {"string-edit", 1, &edit, nullptr},  {"replace", 0, &replace, nullptr},
      {"replace-none", 0, &none, nullptr}, {"variant", 3, &insideVariant, nullptr},
      {"variant-pair", 3, &variantReplace, nullptr}, {"pair", 5, &pair, nullptr},
      {"merge-edits", 1, &edit, &edit},
  };
  for (const Seed& s : seeds) {
    for (int form = 0; form < 3; form++) {
      bool wire = form > 0, compress = form == 2;
      std::vector<uint8_t> bytes = {
          uint8_t(s.holder | (wire ? 8 : 0) | (compress ? 16 : 0) | (s.merged ? 32 : 0))};
      auto add = [&](const Change& c) {
        std::vector<uint8_t> f = wire ? Wire(c, *kinds.Communicator(s.holder), compress) : Disk(c);
        bytes.insert(bytes.end(), f.begin(), f.end());
      };
      add(*s.change);
      if (s.merged) add(*s.merged);
      Fuzz_Seed(std::string(s.name) + (form == 0 ? "-disk" : form == 1 ? "-wire" : "-compressed"), bytes);
    }
  }
}
