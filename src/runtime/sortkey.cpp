// Packed-key sorting and merging of record vectors.
#include "runtime/sortkey.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>
#include <utility>

#include "runtime/bldholdr_e.h"
#include "runtime/conholdr_e.h"
#include "runtime/freeho_e.h"
#include "runtime/recnogen.h"

namespace {

typedef unsigned __int128 Wide;

// A record's key and its layout: the components' kinds and widths, which
// must be the same for every record of a vector for keys to compare as the
// records do.
struct Packed {
  Wide key = 0;
  unsigned bits = 0;
  uint64_t layout = 1;

  bool Push(uint64_t value, unsigned width, unsigned kind) {
    if (bits + width > 128 || layout >> 58) return false;
    key = (key << width) | value;
    bits += width;
    layout = layout << 3 | kind;
    return true;
  }
};

// stable: only kinds whose keys depend on no table (a free record's rank
// moves as GUIDs come), so that keys kept beside a set stay right.
bool Pack(const Recno& record, Packed& packed, bool stable = false) {
  const std::type_info& type = typeid(record);
  if (type == typeid(Recno_Generic<ConstantHolder_Value>)) {
    return packed.Push(Recno_Generic<ConstantHolder_Value>::RecnoToC(record).value, 32, 1);
  }
  if (type == typeid(Recno_Generic<FreeHolder_Value>)) {
    if (stable) return false;
    const FreeHolder_Value& v = Recno_Generic<FreeHolder_Value>::RecnoToC(record);
    // No GUID comes before every GUID, which come in their rank's order.
    uint64_t rank = v.guid.compressed == 0 ? 0 : uint64_t(Guid::Rank(v.guid)) + 1;
    if (rank > UINT32_MAX) return false;
    return packed.Push(rank << 32 | v.lid, 64, 2);
  }
  if (type == typeid(Recno_Generic<BuildHolder_Recno>)) {
    const BuildHolder_Recno& v = Recno_Generic<BuildHolder_Recno>::RecnoToC(record);
    if (!v.head || !v.tail || packed.layout >> 58) return false;
    packed.layout = packed.layout << 3 | 3;
    return Pack(*v.head, packed, stable) && Pack(*v.tail, packed, stable);
  }
  return false;
}

template <class K>
struct Keyed {
  K key;
  Recno* record;
};

// The keys of every record of the runs, in order, ascending as the records
// are in the result's order; false (keyed left unspecified) when a record
// has no key or a layout other than the first's.
template <class K>
bool KeysOf(const std::vector<const Sorted00*>& runs, bool ascending, unsigned bits, uint64_t layout,
            std::vector<Keyed<K>>& keyed) {
  for (const Sorted00* run : runs) {
    for (Recno* record : run->base) {
      Packed packed;
      if (!Pack(*record, packed) || packed.bits != bits || packed.layout != layout) return false;
      K key = K(packed.key);
      keyed.push_back(Keyed<K>{ascending ? key : K(~key), record});
    }
  }
  return true;
}

// The layout of the first record of the runs; false when there is none or
// it has no key.
bool FirstLayout(const std::vector<const Sorted00*>& runs, unsigned& bits, uint64_t& layout) {
  for (const Sorted00* run : runs) {
    if (run->empty()) continue;
    Packed packed;
    if (!Pack(*run->base.front(), packed)) return false;
    bits = packed.bits;
    layout = packed.layout;
    return true;
  }
  return false;
}

template <class K>
bool KeyBefore(const Keyed<K>& a, const Keyed<K>& b) {
  return a.key < b.key;
}

// Sorts the records of one vector by key; false when they have none.
template <class K>
bool SortKeyed(Sorted00& records, bool ascending, unsigned bits, uint64_t layout) {
  std::vector<Keyed<K>> keyed;
  keyed.reserve(records.size());
  if (!KeysOf<K>({&records}, ascending, bits, layout, keyed)) return false;
  std::sort(keyed.begin(), keyed.end(), KeyBefore<K>);
  for (size_t i = 0; i < keyed.size(); i++) records.base[i] = keyed[i].record;
  return true;
}

// Merges the runs by key, neighbours pairwise in rounds so that ties keep
// the earlier run's record first; false when a record has no key.
template <class K>
bool MergeKeyed(std::vector<Sorted00>& runs, bool ascending, unsigned bits, uint64_t layout, Sorted00& all) {
  std::vector<const Sorted00*> sources;
  std::vector<size_t> bounds{0};
  size_t total = 0;
  for (const Sorted00& run : runs) {
    sources.push_back(&run);
    total += run.size();
    bounds.push_back(total);
  }
  std::vector<Keyed<K>> keyed, other;
  keyed.reserve(total);
  if (!KeysOf<K>(sources, ascending, bits, layout, keyed)) return false;
  other.resize(total);
  while (bounds.size() > 2) {
    std::vector<size_t> next{0};
    size_t i = 0;
    for (; i + 2 < bounds.size(); i += 2) {
      auto a = keyed.begin() + ptrdiff_t(bounds[i]), b = keyed.begin() + ptrdiff_t(bounds[i + 1]),
           e = keyed.begin() + ptrdiff_t(bounds[i + 2]);
      std::merge(a, b, b, e, other.begin() + ptrdiff_t(bounds[i]), KeyBefore<K>);
      next.push_back(bounds[i + 2]);
    }
    if (i + 1 < bounds.size()) {
      // An odd run out goes on unmerged.
      std::copy(keyed.begin() + ptrdiff_t(bounds[i]), keyed.begin() + ptrdiff_t(bounds[i + 1]),
                other.begin() + ptrdiff_t(bounds[i]));
      next.push_back(bounds[i + 1]);
    }
    keyed.swap(other);
    bounds.swap(next);
  }
  all.clear();
  all.base.reserve(total);
  for (const Keyed<K>& k : keyed) all.base.push_back(k.record);
  // The references moved into the result.
  for (Sorted00& run : runs) Sorted00::Base().swap(run.base);
  return true;
}

bool Before(const Recno* a, const Recno* b, bool ascending) {
  if (a == b) return false;
  int c = a->FullCompare(*b);
  return ascending ? c < 0 : c > 0;
}

}  // namespace

void SortKey_Sort(Sorted00& records, bool ascending) {
  unsigned bits = 0;
  uint64_t layout = 0;
  if (records.size() > 1 && FirstLayout({&records}, bits, layout)) {
    if (bits <= 64 ? SortKeyed<uint64_t>(records, ascending, bits, layout)
                   : SortKeyed<Wide>(records, ascending, bits, layout))
      return;
  }
  records.Sort(ascending);
}

Sorted00 SortKey_MergeRuns(std::vector<Sorted00>& runs, bool ascending) {
  Sorted00 all;
  if (runs.empty()) return all;
  if (runs.size() > 1) {
    std::vector<const Sorted00*> sources;
    for (const Sorted00& run : runs) sources.push_back(&run);
    unsigned bits = 0;
    uint64_t layout = 0;
    if (FirstLayout(sources, bits, layout) &&
        (bits <= 64 ? MergeKeyed<uint64_t>(runs, ascending, bits, layout, all)
                    : MergeKeyed<Wide>(runs, ascending, bits, layout, all))) {
      runs.clear();
      return all;
    }
  }
  auto before = [ascending](const Recno* a, const Recno* b) { return Before(a, b, ascending); };
  // Pairwise, in rounds: every record is compared about log2(runs) times.
  while (runs.size() > 1) {
    std::vector<Sorted00> next;
    for (size_t i = 0; i + 1 < runs.size(); i += 2) {
      Sorted00::Base& a = runs[i].base;
      Sorted00::Base& b = runs[i + 1].base;
      if (a.empty()) {
        next.push_back(static_cast<Sorted00&&>(runs[i + 1]));
        continue;
      }
      if (b.empty() || !before(b.front(), a.back())) {
        // The second run lies wholly after the first: it is appended.
        a.insert(a.end(), b.begin(), b.end());
        b.clear();
        next.push_back(static_cast<Sorted00&&>(runs[i]));
        continue;
      }
      Sorted00 merged;
      merged.base.reserve(a.size() + b.size());
      std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged.base), before);
      a.clear();
      b.clear();
      next.push_back(static_cast<Sorted00&&>(merged));
    }
    if (runs.size() % 2) next.push_back(static_cast<Sorted00&&>(runs.back()));
    runs.swap(next);
  }
  all = static_cast<Sorted00&&>(runs.front());
  runs.clear();
  return all;
}

bool SortKey_Stable64(const Recno& record, uint64_t& key, uint64_t& layout, unsigned& bits) {
  Packed packed;
  if (!Pack(record, packed, true) || packed.bits > 64) return false;
  key = uint64_t(packed.key);
  layout = packed.layout;
  bits = packed.bits;
  return true;
}
