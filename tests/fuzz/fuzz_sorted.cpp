// Fuzzes sorted record vectors in their disk form: the count word, the
// segment, the front-coded records, and the per-element segment differences
// or links. The first byte picks the holder (its low three bits). A set that
// reads back writes a form that reads to a set writing the same form again;
// a refused one gives the null set and leaves the stream not ok.
#include "fuzz_holders.h"
#include "fuzz_support.h"
#include "type/sorted.h"

using namespace fuzzkinds;

namespace {

std::vector<uint8_t> Form(const Sorted_Ref& set) {
  Fuzz_Stream out;
  set.Write(out);
  FUZZ_ASSERT(out.bytes.size() == set.DiskSize0());
  return out.bytes;
}

void Check(const Sorted_Ref& set) {
  if (set.IsNull()) return;
  if (set.Level() == 0) {
    FUZZ_ASSERT(set.Segments0().size() == set.Content0().size());
    for (size_t i = 0; i < set.Content0().size(); i++) FUZZ_ASSERT(set.Content0()[i] != nullptr);
  } else {
    FUZZ_ASSERT(set.Content1().links.size() == set.Content1().recnos.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0) return 0;
  AutoUnlocker<String> frame;
  FuzzKinds kinds;
  FuzzHolder& holder = *kinds.Holder(data[0] & 7);
  try {
    Fuzz_Stream in(data + 1, size - 1);
    Sorted_Ref set(holder, in);
    if (!in.IsOk()) {
      FUZZ_ASSERT(set.IsNull());
    } else {
      Check(set);
      std::vector<uint8_t> form = Form(set);
      Fuzz_Stream again(form.data(), form.size());
      Sorted_Ref back(holder, again);
      FUZZ_ASSERT(again.IsOk() && again.Exhausted());
      Check(back);
      FUZZ_ASSERT(Form(back) == form);
      FUZZ_ASSERT(back.Level() == set.Level() && back.Segment() == set.Segment());
    }
  } catch (const Fuzz_Fatal& f) {
    Fuzz_Check(f, {});
  }
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  AutoUnlocker<String> frame;
  FuzzKinds kinds;
  auto seed = [&](const char* name, int holder, const Sorted_Ref& set) {
    std::vector<uint8_t> bytes = {uint8_t(holder)};
    std::vector<uint8_t> form = Form(set);
    bytes.insert(bytes.end(), form.begin(), form.end());
    Fuzz_Seed(name, bytes);
  };
  // Strings sharing prefixes, with per-element segments.
  Sorted00 strings;
  for (const char* s : {"apple", "applesauce", "apply", "banana", "band"}) strings.push_back(Str::Make(s));
  Sorted_Segments segments;
  for (Depend_PrimarySegment s : {5u, 9u, 9u, 2u, 100000u}) segments.push_back(s);
  seed("strings", 1, Sorted_Ref(strings, 7, segments));
  // Pairs (natural, string) sharing their head, with links.
  Sorted1 pairs;
  pairs.PushBack(Pair::Make(Nat::Make(1), Str::Make("a")), 10);
  pairs.PushBack(Pair::Make(Nat::Make(1), Str::Make("ab")), 11);
  pairs.PushBack(Pair::Make(Nat::Make(2), Str::Make("ab")), 12);
  seed("pairs-links", 4, Sorted_Ref(pairs, 3));
  // Variants of every descendant, and naturals.
  Sorted00 variants;
  variants.push_back(Variant::Make(1, Nat::Make(4)));
  variants.push_back(Variant::Make(2, Str::Make("v")));
  variants.push_back(Variant::Make(3, Pair::Make(Nat::Make(8), Str::Make("w"))));
  variants.push_back(Variant::Make(4, Variant::Make(1, Nat::Make(6))));
  seed("variants", 3, Sorted_Ref(variants, 0, Sorted_Segments(variants.size(), 1)));
  Sorted00 naturals;
  for (Natural n : {1u, 2u, 3u, 4000000000u}) naturals.push_back(Nat::Make(n));
  seed("naturals", 0, Sorted_Ref(naturals, 0, Sorted_Segments(naturals.size(), 0)));
  seed("empty", 0, Sorted_Ref(Sorted00(), 4, Sorted_Segments()));
}
