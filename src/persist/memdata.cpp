// The trie of an arena: node layouts, lookup, insertion, replacement,
// deletion, ordered steps both ways, seeking by leaf address and reading a
// found key back. Every write into a node is announced to the arena first.
// The persistent arena is the data file, outside input: a node is checked
// once, when it is first read on a way down or a step, before anything it
// says is followed.
#include "persist/memdata.h"

#include <cstring>

#include "error/errors.h"
#include "util/compact.h"
#include "util/fastmem_arena.h"

namespace {

const char* const SOURCE = "persist/memdata";

constexpr uint32_t HEADER = 5;      // parent address and parent byte
constexpr uint32_t MASKSIZE = 32;
constexpr uint32_t ROOTMASK = 48;   // offset of the root's mask
constexpr uint32_t ROOTSUBNODES = 80;
constexpr uint32_t PREFETCHFAR = 10;   // children ahead whose node a step asks for
constexpr uint32_t PREFETCHNEAR = 4;   // children ahead whose first leaf a step asks for
constexpr uint32_t PREFETCHSPAN = 48;  // bytes of a block asked for beyond its first

// Set bits of a word. Without the processor's instruction the compiler's
// builtin is a library call, too slow for the mask tests of every step.
inline uint32_t PopCount(uint64_t x) {
#if defined(__POPCNT__)
  return uint32_t(__builtin_popcountll(x));
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return uint32_t((x * 0x0101010101010101ull) >> 56);
#endif
}

int32_t ReadCompact(const unsigned char* p, int& count) { return Compact::Read(p, nullptr, count); }

// The address of child index in a node's array of child addresses (unaligned).
uint32_t ChildAt(const unsigned char* subnodes, uint32_t index) {
  uint32_t a;
  memcpy(&a, subnodes + 4 * index, 4);
  return a;
}

unsigned char* Resolve(FastMemory_New* m, uint32_t address) {
  if (address == 0) AssertFail(ERROR_INTERNAL, SOURCE, 24);
  return reinterpret_cast<unsigned char*>(m->Start()) + uint64_t(address) * 8;
}

// Where an address points, unchecked: for a node about to be checked, or a
// prefetch (which never faults).
const unsigned char* Place(FastMemory_New* m, uint32_t address) {
  return reinterpret_cast<const unsigned char*>(m->Start()) + uint64_t(address) * 8;
}

// Damage found in the trie: the node at address says what cannot be.
[[noreturn]] void Damage(FastMemory_New* m, uint32_t address, int line) {
  m->Damaged(uint64_t(address) * 8, SOURCE, line);
}

uint32_t AddressOf(FastMemory_New* m, const void* p) {
  uint64_t offset = m->OffsetOf(p);
  if (offset % 8 != 0) WriteError("Internal Error 7me30: start=%p p=%p", static_cast<void*>(m->Start()), p);
  return static_cast<uint32_t>(offset / 8);
}

uint32_t InnerSize(uint32_t seglen, uint32_t children) {
  return HEADER + Compact::Size(~int32_t(seglen)) + seglen + MASKSIZE + 4 * children;
}

uint32_t LeafSize(uint32_t datalen) { return HEADER + Compact::Size(0) + Compact::Size(int32_t(datalen)) + datalen; }

bool IsLeaf(const unsigned char* node) {
  int n;
  return ReadCompact(node + HEADER, n) >= 0;
}

// The mask of an inner node: bit b of word b / 64 for a child under byte b.
// Inner nodes place it at any byte offset, so words are copied out.
struct MemData_Mask {
  unsigned char* bytes;

  uint64_t Word(int w) const {
    uint64_t x;
    memcpy(&x, bytes + 8 * w, 8);
    return x;
  }
  uint32_t OnCount() const {
    uint32_t n = 0;
    for (int w = 0; w < 4; w++) n += PopCount(Word(w));
    return n;
  }
  // Whether byte b has a child, and its index (the set bits below b).
  bool IsOn(unsigned b, uint32_t& index) const {
    index = 0;
    for (unsigned w = 0; w < b / 64; w++) index += PopCount(Word(w));
    uint64_t word = Word(b / 64);
    uint64_t below = (b % 64) ? word & ((uint64_t(1) << (b % 64)) - 1) : 0;
    index += PopCount(below);
    return (word >> (b % 64)) & 1;
  }
  // Lowest (highest, backward) set bit, or -1.
  int FirstOn(bool backward) const { return backward ? NextOn(256, true) : NextOn(-1, false); }
  // Next set bit above (below, backward) b, or -1.
  int NextOn(int b, bool backward) const {
    if (!backward) {
      for (int i = b + 1; i < 256;) {
        uint64_t word = Word(i / 64) >> (i % 64);
        if (word) return i + __builtin_ctzll(word);
        i = (i / 64 + 1) * 64;
      }
    } else {
      for (int i = b - 1; i >= 0;) {
        uint64_t word = Word(i / 64);
        if (i % 64 != 63) word &= (uint64_t(1) << (i % 64 + 1)) - 1;
        if (word) return (i / 64) * 64 + 63 - __builtin_clzll(word);
        i = (i / 64) * 64 - 1;
      }
    }
    return -1;
  }
  bool Bit(unsigned b) const { return (Word(b / 64) >> (b % 64)) & 1; }
  void Set(FastMemory_New* m, unsigned b, bool on) {
    unsigned char* p = bytes + 8 * (b / 64);
    m->PrepareForWrite(p, 8);
    uint64_t word = Word(b / 64);
    if (on) word |= uint64_t(1) << (b % 64);
    else word &= ~(uint64_t(1) << (b % 64));
    memcpy(p, &word, 8);
  }
};

// What a node's header says of its layout, once checked: the node lies
// whole (with all its key bytes, mask, children or data) inside the blocks
// the arena has handed out, after the root.
struct MemData_Fields {
  const unsigned char* header;
  bool leaf;
  uint32_t keyat;      // the leaf's key or the inner node's segment: where
  uint32_t keylength;  // it starts in the node, and its length
  uint32_t maskat;     // inner node: its mask, and its children
  uint32_t count;
  uint32_t dataat;     // leaf: its data
  uint32_t datalength;
};

constexpr uint64_t FIRSTNODE = FASTMEMORY_PAGE + sizeof(MemData_RootLayout);

// False when the node at address would reach past the blocks handed out.
bool Inspect(FastMemory_New* m, uint32_t address, MemData_Fields& f) {
  uint64_t offset = uint64_t(address) * 8;
  uint64_t end = m->UsedEnd();
  if (offset < FIRSTNODE || offset >= end) return false;
  const unsigned char* p = Place(m, address);
  const unsigned char* limit = p + (end - offset);
  int32_t k;
  int n;
  if (!Compact::ReadWithin(p + HEADER, limit, k, n)) return false;
  uint64_t room = uint64_t(limit - p);
  f.header = p;
  f.keyat = HEADER + uint32_t(n);
  if (k < 0) {
    f.leaf = false;
    f.keylength = uint32_t(~k);
    uint64_t maskat = uint64_t(f.keyat) + f.keylength;
    if (maskat + MASKSIZE > room) return false;
    f.maskat = uint32_t(maskat);
    f.count = MemData_Mask{const_cast<unsigned char*>(p) + maskat}.OnCount();
    return maskat + MASKSIZE + 4 * uint64_t(f.count) <= room;
  }
  f.leaf = true;
  f.keylength = uint32_t(k);
  uint64_t lengthat = uint64_t(f.keyat) + f.keylength;
  int32_t d;
  if (lengthat >= room || !Compact::ReadWithin(p + lengthat, limit, d, n) || d < 0) return false;
  f.dataat = uint32_t(lengthat) + uint32_t(n);
  f.datalength = uint32_t(d);
  return uint64_t(f.dataat) + f.datalength <= room;
}

// Reads the child whose address a node holds at slot, under a byte,
// checked: it fits the arena, and its parent pointer names that node and
// byte (so no way down comes back to a node above). Damage is named where
// the read began: at the slot for an address that leads nowhere or to a
// node that does not hang there, at the child for a child that does not fit.
MemData_Fields Follow(FastMemory_New* m, const unsigned char* slot, uint32_t parent, unsigned byte) {
  uint32_t child = ChildAt(slot, 0);
  uint64_t offset = uint64_t(child) * 8;
  MemData_Fields f;
  if (offset < FIRSTNODE || offset >= m->UsedEnd()) m->Damaged(m->OffsetOf(slot), SOURCE, 960);
  if (!Inspect(m, child, f)) Damage(m, child, 960);
  uint32_t named;
  memcpy(&named, f.header, 4);
  if (named != parent || f.header[4] != byte) m->Damaged(m->OffsetOf(slot), SOURCE, 962);
  return f;
}

// An inner node (or the root) read in place.
struct MemData_NonLeaf {
  unsigned char* header;
  MemData_Chunk key;          // the segment
  MemData_Mask layout;
  unsigned char* subnodes;
  uint32_t subnodecount;

  MemData_NonLeaf(FastMemory_New* m, uint32_t address, bool isroot) {
    header = Resolve(m, address);
    if (isroot) {
      key = MemData_Chunk(header + ROOTMASK, 0);
      layout.bytes = header + ROOTMASK;
      subnodes = header + ROOTSUBNODES;
    } else {
      int n;
      int32_t k = ReadCompact(header + HEADER, n);
      if (k >= 0) AssertFail(ERROR_INTERNAL, SOURCE, 335);
      uint32_t seglen = uint32_t(~k);
      key = MemData_Chunk(header + HEADER + n, seglen);
      layout.bytes = header + HEADER + n + seglen;
      subnodes = layout.bytes + MASKSIZE;
    }
    subnodecount = layout.OnCount();
  }
  uint32_t Size() const { return InnerSize(key.length, subnodecount); }
  uint32_t GetNode(uint32_t index) const {
    if (index >= subnodecount) AssertFail(ERROR_INTERNAL, SOURCE, 353);
    return ChildAt(subnodes, index);
  }
};

void WriteParent(FastMemory_New* m, uint32_t child, uint32_t parent, unsigned char byte) {
  unsigned char* c = Resolve(m, child);
  m->PrepareForWrite(c, HEADER);
  memcpy(c, &parent, 4);
  c[4] = byte;
}

// Stores a child address at an index and writes the child's parent pointer.
void PutNode(FastMemory_New* m, uint32_t node, unsigned char* subnodes, uint32_t index, uint32_t child,
             unsigned char byte) {
  m->PrepareForWrite(subnodes + 4 * index, 4);
  memcpy(subnodes + 4 * index, &child, 4);
  WriteParent(m, child, node, byte);
}

uint32_t CreateNonLeaf(FastMemory_New* m, MemData_Chunk segment, const MemData_Mask* mask, uint32_t children) {
  uint32_t size = InnerSize(segment.length, children);
  auto* p = static_cast<unsigned char*>(m->Allocate(size));
  m->PrepareForWrite(p, size);
  memset(p, 0, HEADER);
  unsigned char* q = Compact::Write(p + HEADER, ~int32_t(segment.length));
  if (segment.length) memcpy(q, segment.chunk, segment.length);
  q += segment.length;
  if (mask) memcpy(q, mask->bytes, MASKSIZE);
  else memset(q, 0, MASKSIZE);
  return AddressOf(m, p);
}

uint32_t CreateLeaf(FastMemory_New* m, uint32_t datalen) {
  uint32_t size = LeafSize(datalen);
  auto* p = static_cast<unsigned char*>(m->Allocate(size));
  m->PrepareForWrite(p, size - datalen);
  memset(p, 0, HEADER);
  unsigned char* q = Compact::Write(p + HEADER, 0);
  Compact::Write(q, int32_t(datalen));
  return AddressOf(m, p);
}

// A leaf read in place.
struct MemData_Leaf {
  unsigned char* header;
  MemData_Chunk key;
  unsigned char* lengthfield;
  MemData_Chunk data;

  MemData_Leaf(FastMemory_New* m, uint32_t address) {
    header = Resolve(m, address);
    int n;
    int32_t k = ReadCompact(header + HEADER, n);
    key = MemData_Chunk(header + HEADER + n, uint32_t(k));
    lengthfield = header + HEADER + n + k;
    int32_t d = ReadCompact(lengthfield, n);
    data = MemData_Chunk(lengthfield + n, uint32_t(d));
  }
  uint32_t Size() const { return uint32_t(data.chunk + data.length - header); }
  // Rewrites the data length in place (the block keeps its rounded size).
  void ChangeSize(FastMemory_New* m, uint32_t datalen) {
    m->PrepareForWrite(lengthfield, 5);
    Compact::Write(lengthfield, int32_t(datalen));
  }
};

void DestroyNode(FastMemory_New* m, uint32_t address) {
  unsigned char* p = Resolve(m, address);
  uint32_t size = IsLeaf(p) ? MemData_Leaf(m, address).Size() : MemData_NonLeaf(m, address, false).Size();
  m->Deallocate(p, size);
}

// The byte of a node's child at an index.
unsigned ByteOf(const MemData_Mask& mask, uint32_t index, int line) {
  int b = mask.FirstOn(false);
  for (uint32_t i = 0; i < index && b >= 0; i++) b = mask.NextOn(b, false);
  if (b < 0) AssertFail(ERROR_INTERNAL, SOURCE, line);
  return unsigned(b);
}

}  // namespace

uint32_t MemData_Chunk::Match(const MemData_Chunk& other) const {
  uint32_t n = length < other.length ? length : other.length;
  uint32_t i = 0;
  while (i < n && chunk[i] == other.chunk[i]) i++;
  return i;
}

MemData_RootLayout* MemData_Root(FastMemory_New* arena) {
  return static_cast<MemData_RootLayout*>(arena->First());
}

void MemData_Init(FastMemory_New* arena) {
  if (arena->First()) return;
  void* p = arena->Allocate(sizeof(MemData_RootLayout));
  // Only a damaged header (nothing allocated, yet blocks handed out) puts
  // the root elsewhere.
  if (arena->OffsetOf(p) != FASTMEMORY_PAGE) arena->Damaged(0, SOURCE, 950);
  arena->PrepareForWrite(p, ROOTSUBNODES);
  memset(p, 0, ROOTSUBNODES);
}

// ---------------------------------------------------------------------------
// The cursor

MemData_Cursor::MemData_Cursor(const MemData_Cursor& other) { *this = other; }

MemData_Cursor& MemData_Cursor::operator=(const MemData_Cursor& other) {
  if (this == &other) return *this;
  memory = other.memory;
  root = other.root;
  overflow = other.overflow;
  memcpy(nodes, other.nodes, sizeof nodes);
  stack = other.stack == other.nodes ? nodes : overflow.data();
  capacity = other.capacity;
  depth = other.depth;
  leaf = other.leaf;
  tail = other.tail;
  unmatching = other.unmatching;
  compressed = other.compressed;
  prepared = other.prepared;
  padded = other.padded;
  return *this;
}

void MemData_Cursor::Clear() {
  memory = nullptr;
  root = 0;
  overflow.clear();
  stack = nodes;
  capacity = INLINE;
  depth = 0;
  leaf = 0;
  tail = MemData_Chunk();
  unmatching = 0;
  compressed = 0;
  prepared = false;
  padded = false;
}

void MemData_Cursor::Deepen() {
  if (stack == nodes) overflow.assign(nodes, nodes + INLINE);
  overflow.resize(2 * capacity);
  stack = overflow.data();
  capacity *= 2;
}

// A node of the way down as read from the trie: where its mask is; its
// children are counted when first needed.
MemData_Cursor::Node MemData_Cursor::MakeNode(uint32_t address, bool isroot, uint8_t key,
                                              uint16_t pos) const {
  uint32_t maskat = ROOTMASK;
  if (!isroot) {
    const unsigned char* header = Resolve(memory, address);
    int n;
    int32_t k = ReadCompact(header + HEADER, n);
    if (k >= 0) AssertFail(ERROR_INTERNAL, SOURCE, 335);
    maskat = HEADER + uint32_t(n) + uint32_t(~k);
  }
  return Node{address, key, pos, maskat, UNCOUNTED};
}

uint32_t MemData_Cursor::Count(Node& node) const {
  if (node.count == UNCOUNTED)
    node.count = uint16_t(MemData_Mask{Resolve(memory, node.address) + node.maskat}.OnCount());
  return node.count;
}

// The segment of a node on the way down (empty for the root).
MemData_Chunk MemData_Cursor::Segment(const Node& node) const {
  const unsigned char* header = Resolve(memory, node.address);
  if (node.address == root) return MemData_Chunk(header + ROOTMASK, 0);
  uint32_t start = HEADER + uint32_t(Compact::Length(header[HEADER]));
  return MemData_Chunk(header + start, node.maskat - start);
}

MemData_RootLayout* MemData_Cursor::RootLayout() const {
  return reinterpret_cast<MemData_RootLayout*>(Resolve(memory, root));
}

void MemData_Cursor::Lookup(FastMemory_New* arena, MemData_Chunk key, bool prepareForNext) {
  if (memory) AssertFail(ERROR_INTERNAL, SOURCE, 1021);
  memory = arena;
  prepared = prepareForNext;
  tail = key;
  void* r = arena->First();
  if (!r) return;
  root = AddressOf(arena, r);
  if (arena->UsedEnd() < FIRSTNODE) Damage(arena, root, 960);
  PushNode(MakeNode(root, true));
  for (;;) {
    Node& bottom = Bottom();
    MemData_Mask mask{Resolve(memory, bottom.address) + bottom.maskat};
    unsigned c = 0;
    if (tail.length == 0) {
      // The store's keys are prefix-free: a key that ends above other keys
      // was not written so.
      if (!prepared) Damage(memory, bottom.address, 1040);
      padded = true;
    } else {
      c = tail.chunk[0];
      tail.Advance(1);
      compressed++;
    }
    uint32_t index;
    bool on = mask.IsOn(c, index);
    bottom.key = uint8_t(c);
    bottom.pos = uint16_t(index);
    if (!on) return;
    // The bit is set, so the index is within the children.
    const unsigned char* slot = mask.bytes + MASKSIZE + 4 * index;
    uint32_t child = ChildAt(slot, 0);
    MemData_Fields f = Follow(memory, slot, bottom.address, c);
    MemData_Chunk key(f.header + f.keyat, f.keylength);
    uint32_t m = key.Match(tail);
    if (f.leaf) {
      unmatching = key.length - m;
      tail.Advance(m);
      compressed += m;
      leaf = child;
      return;
    }
    PushNode(Node{child, 0, 0, f.maskat, uint16_t(f.count)});
    tail.Advance(m);
    compressed += m;
    if (m < key.length) {
      unmatching = key.length - m;
      return;
    }
  }
}

bool MemData_Cursor::Exists() const { return leaf != 0 && unmatching == 0 && tail.length == 0; }

MemData_Chunk MemData_Cursor::ConstData() const { return MemData_Leaf(memory, leaf).data; }

unsigned char* MemData_Cursor::DirtyData() {
  MemData_Chunk d = ConstData();
  memory->PrepareForWrite(d.chunk, d.length);
  return const_cast<unsigned char*>(d.chunk);
}

uint32_t MemData_Cursor::Address() const { return leaf; }

// The new entry for the key bytes still unmatched: a leaf, or an inner node
// holding all of them but the last and the leaf under the last.
uint32_t MemData_Cursor::BuildEntry(uint32_t size, unsigned char& lastbyte) {
  uint32_t newleaf = CreateLeaf(memory, size);
  leaf = newleaf;
  if (tail.length == 0) return newleaf;
  MemData_Chunk segment = tail.Head(1);
  lastbyte = tail.chunk[tail.length - 1];
  uint32_t inner = CreateNonLeaf(memory, segment, nullptr, 1);
  MemData_NonLeaf node(memory, inner, false);
  node.layout.Set(memory, lastbyte, true);
  PutNode(memory, inner, node.subnodes, 0, newleaf, lastbyte);
  return inner;
}

// Adds an entry under the bottom node's missing byte (add), or removes the
// bottom node's current child. A node whose rounded size allows it changes
// in place; otherwise a copy one child larger (smaller) takes its place.
void MemData_Cursor::ChangeChildren(bool add, uint32_t entry) {
  Node& bottom = Bottom();
  bool isroot = depth == 1;
  MemData_NonLeaf node(memory, bottom.address, isroot);
  uint32_t n = node.subnodecount;
  uint32_t pos = bottom.pos;
  uint32_t oldsize = node.Size();
  uint32_t newsize = InnerSize(node.key.length, add ? n + 1 : n - 1);
  if (isroot || FastMemory_New::SameSize(oldsize, newsize)) {
    unsigned char* slot = node.subnodes + 4 * pos;
    if (add) {
      memory->PrepareForWrite(slot, 4 * (n - pos + 1));
      memmove(slot + 4, slot, 4 * (n - pos));
      PutNode(memory, bottom.address, node.subnodes, pos, entry, bottom.key);
    } else {
      memory->PrepareForWrite(slot, 4 * (n - pos));
      memmove(slot, slot + 4, 4 * (n - pos - 1));
    }
    node.layout.Set(memory, bottom.key, add);
    if (!isroot) memory->Reallocate(node.header, oldsize, newsize);
    bottom.count = UNCOUNTED;
    return;
  }
  uint32_t copied = CreateNonLeaf(memory, node.key, &node.layout, add ? n + 1 : n - 1);
  MemData_NonLeaf copy(memory, copied, false);
  copy.layout.Set(memory, bottom.key, add);
  int b = node.layout.FirstOn(false);
  for (uint32_t i = 0; i < n; i++) {
    if (b < 0) AssertFail(ERROR_INTERNAL, SOURCE, add ? 1178 : 1360);
    if (add || i != pos) {
      uint32_t to = i < pos ? i : add ? i + 1 : i - 1;
      PutNode(memory, copied, copy.subnodes, to, node.GetNode(i), uint8_t(b));
    }
    b = node.layout.NextOn(b, false);
  }
  if (add) PutNode(memory, copied, copy.subnodes, pos, entry, bottom.key);
  Node& above = Stack()[depth - 2];
  MemData_NonLeaf parent(memory, above.address, depth == 2);
  PutNode(memory, above.address, parent.subnodes, above.pos, copied, above.key);
  memory->Deallocate(node.header, node.Size());
  bottom.address = copied;  // the same segment, so its mask is where it was
  bottom.count = UNCOUNTED;
}

// The search stopped inside the bottom node's segment: a branch node takes
// the matched part, the old node keeps the rest after the differing byte.
void MemData_Cursor::Split(uint32_t size) {
  Node& bottom = Bottom();
  MemData_NonLeaf node(memory, bottom.address, false);
  uint32_t matched = node.key.length - unmatching;
  unsigned char c1 = node.key.chunk[matched];
  if (tail.length == 0) AssertFail(ERROR_INTERNAL, SOURCE, 1169);
  unsigned char c2 = tail.chunk[0];
  tail.Advance(1);
  compressed++;

  MemData_Chunk rest(node.key.chunk + matched + 1, unmatching - 1);
  uint32_t lower = CreateNonLeaf(memory, rest, &node.layout, node.subnodecount);
  MemData_NonLeaf lowernode(memory, lower, false);
  int b = node.layout.FirstOn(false);
  for (uint32_t i = 0; i < node.subnodecount; i++) {
    if (b < 0) AssertFail(ERROR_INTERNAL, SOURCE, 1270);
    PutNode(memory, lower, lowernode.subnodes, i, node.GetNode(i), uint8_t(b));
    b = node.layout.NextOn(b, false);
  }

  uint32_t ebytes = tail.length;
  unsigned char lastbyte = 0;
  uint32_t entry = BuildEntry(size, lastbyte);

  uint32_t branch = CreateNonLeaf(memory, MemData_Chunk(node.key.chunk, matched), nullptr, 2);
  MemData_NonLeaf branchnode(memory, branch, false);
  branchnode.layout.Set(memory, c1, true);
  branchnode.layout.Set(memory, c2, true);
  bool entryfirst = c2 < c1;
  PutNode(memory, branch, branchnode.subnodes, entryfirst ? 1 : 0, lower, c1);
  PutNode(memory, branch, branchnode.subnodes, entryfirst ? 0 : 1, entry, c2);

  Node& above = Stack()[depth - 2];
  MemData_NonLeaf parent(memory, above.address, depth == 2);
  PutNode(memory, above.address, parent.subnodes, above.pos, branch, above.key);
  memory->Deallocate(node.header, node.Size());

  bottom = MakeNode(branch, false, c2, entryfirst ? 0 : 1);
  Inserted(entry, lastbyte, ebytes, size);
}

void MemData_Cursor::Insert(uint32_t size) {
  if (!memory || padded || (leaf && Exists())) AssertFail(ERROR_INTERNAL, SOURCE, 1169);
  // Leaves are written with empty keys: one whose own key did not match is
  // damage.
  if (leaf) Damage(memory, leaf, 1168);
  if (root == 0) {
    MemData_Init(memory);
    root = AddressOf(memory, memory->First());
    if (tail.length == 0) AssertFail(ERROR_INTERNAL, SOURCE, 1169);
    unsigned c = tail.chunk[0];
    tail.Advance(1);
    compressed++;
    PushNode(MakeNode(root, true, uint8_t(c), 0));
  }
  if (unmatching) {
    Split(size);
    return;
  }
  uint32_t ebytes = tail.length;
  unsigned char lastbyte = 0;
  uint32_t entry = BuildEntry(size, lastbyte);
  ChangeChildren(true, entry);
  Inserted(entry, lastbyte, ebytes, size);
}

// The new entry is in place: stand on its leaf and count the key.
void MemData_Cursor::Inserted(uint32_t entry, unsigned char lastbyte, uint32_t ebytes, uint32_t size) {
  if (ebytes > 0) PushNode(MakeNode(entry, false, lastbyte, 0));
  MemData_RootLayout* r = RootLayout();
  memory->PrepareForWrite(&r->count, 4 * sizeof(uint64_t));
  r->count++;
  r->keysize += compressed + ebytes;
  r->compressedkeysize += ebytes;
  r->datasize += size;
  tail.Finish();
  unmatching = 0;
}

void MemData_Cursor::Replace(uint32_t size) {
  if (!Exists()) AssertFail(ERROR_INTERNAL, SOURCE, 1190);
  MemData_Leaf old(memory, leaf);
  uint32_t oldlen = old.data.length;
  if (oldlen == size) return;
  MemData_RootLayout* r = RootLayout();
  memory->PrepareForWrite(&r->datasize, sizeof r->datasize);
  r->datasize = r->datasize - oldlen + size;
  uint32_t oldsize = old.Size();
  uint32_t newsize = oldsize - oldlen - Compact::Size(int32_t(oldlen)) + size + Compact::Size(int32_t(size));
  if (FastMemory_New::SameSize(oldsize, newsize)) {
    old.ChangeSize(memory, size);
    memory->Reallocate(old.header, oldsize, newsize);
    return;
  }
  uint32_t replacement = CreateLeaf(memory, size);
  Node& bottom = Bottom();
  MemData_NonLeaf node(memory, bottom.address, depth == 1);
  PutNode(memory, bottom.address, node.subnodes, bottom.pos, replacement, bottom.key);
  memory->Deallocate(old.header, oldsize);
  leaf = replacement;
}

void MemData_Cursor::Delete() {
  if (!Exists()) AssertFail(ERROR_INTERNAL, SOURCE, 1380);
  MemData_Leaf old(memory, leaf);
  MemData_RootLayout* r = RootLayout();
  memory->PrepareForWrite(&r->count, 4 * sizeof(uint64_t));
  r->count--;
  // The key's length follows from the way down: a cursor that came here by
  // steps or by a seek did not match the key itself.
  uint64_t keylength = old.key.length + depth;
  for (uint32_t i = 1; i < depth; i++) keylength += Segment(stack[i]).length;
  r->keysize -= keylength;
  r->compressedkeysize -= old.key.length;
  r->datasize -= old.data.length;
  memory->Deallocate(old.header, old.Size());
  leaf = 0;
  // Nodes that held nothing else go with the key.
  while (depth > 1 && MemData_NonLeaf(memory, Bottom().address, false).subnodecount == 1) {
    uint32_t gone = Bottom().address;
    PopNode();
    DestroyNode(memory, gone);
  }
  ChangeChildren(false, 0);
}

namespace {

// The first (last, backward) child of an inner node that may not be in the
// cache yet, or 0 when the node is a leaf, has no children or is damaged
// (the step that reaches it reports that).
uint32_t EdgeChild(FastMemory_New* m, uint32_t address, bool backward) {
  MemData_Fields f;
  if (!Inspect(m, address, f) || f.leaf || f.count == 0) return 0;
  const unsigned char* subnodes = f.header + f.maskat + MASKSIZE;
  return ChildAt(subnodes, backward ? f.count - 1 : 0);
}

// Asks for a block's first cache lines: those of a small inner node's
// header, mask and first children, or the whole of a small leaf.
void PrefetchBlock(const unsigned char* p) {
  __builtin_prefetch(p);
  __builtin_prefetch(p + PREFETCHSPAN);
}

// Asks for the blocks the next steps along a node's children will read: the
// child some steps ahead, and the first leaf of the child a few steps ahead
// (its node was asked for earlier), so that the misses of a scan overlap.
void PrefetchAhead(FastMemory_New* memory, const unsigned char* subnodes, uint32_t count, uint32_t index,
                   bool backward) {
  int64_t far = backward ? int64_t(index) - PREFETCHFAR : int64_t(index) + PREFETCHFAR;
  if (far >= 0 && far < count) PrefetchBlock(Place(memory, ChildAt(subnodes, uint32_t(far))));
  int64_t near = backward ? int64_t(index) - PREFETCHNEAR : int64_t(index) + PREFETCHNEAR;
  if (near >= 0 && near < count) {
    uint32_t grandchild = EdgeChild(memory, ChildAt(subnodes, uint32_t(near)), backward);
    if (grandchild) PrefetchBlock(Place(memory, grandchild));
  }
}

}  // namespace

// Moves onto the child of the bottom node whose address is at slot: a leaf
// is found (true); an inner node goes on the way down, its header read and
// checked once.
bool MemData_Cursor::Reach(const unsigned char* slot) {
  const Node& bottom = Bottom();
  MemData_Fields f = Follow(memory, slot, bottom.address, bottom.key);
  uint32_t child = ChildAt(slot, 0);
  if (f.leaf) {
    leaf = child;
    return true;
  }
  PushNode(Node{child, 0, 0, f.maskat, uint16_t(f.count)});
  return false;
}

// Moves onto the child at slot and, if it is an inner node, on to its first
// (last) leaf.
bool MemData_Cursor::Enter(const unsigned char* slot, bool backward) { return Reach(slot) || Descend(backward); }

// Descends from the bottom node to its first (last) leaf.
bool MemData_Cursor::Descend(bool backward) {
  for (;;) {
    Node& bottom = Bottom();
    MemData_Mask mask{Resolve(memory, bottom.address) + bottom.maskat};
    int first = mask.FirstOn(backward);
    if (first < 0) {
      if (depth == 1) return false;
      PopNode();
      return StepOn(backward);
    }
    const unsigned char* subnodes = mask.bytes + MASKSIZE;
    bottom.key = uint8_t(first);
    // Forward, the children need not be counted; the next steps go through
    // the siblings, so they are asked for now.
    if (backward) {
      uint32_t n = Count(bottom);
      bottom.pos = uint16_t(n - 1);
      for (uint32_t i = 1; i < PREFETCHFAR && i < n; i++)
        PrefetchBlock(Place(memory, ChildAt(subnodes, n - 1 - i)));
    } else {
      bottom.pos = 0;
      int b = first;
      uint32_t i = 1;
      for (; i < PREFETCHFAR && (b = mask.NextOn(b, false)) >= 0; i++)
        PrefetchBlock(Place(memory, ChildAt(subnodes, i)));
      if (b < 0) bottom.count = uint16_t(i);  // all children seen
    }
    if (Reach(subnodes + 4 * bottom.pos)) return true;
  }
}

// Moves to the sibling after (before) the bottom node's current byte, going
// up while there is none, and descends there. The bottom node's child index
// counts its children below its byte, so the sibling's index follows from
// it without counting bits again.
bool MemData_Cursor::StepOn(bool backward) {
  for (;;) {
    Node& bottom = Bottom();
    MemData_Mask mask{Resolve(memory, bottom.address) + bottom.maskat};
    // Standing on the last (first) child once counted, there is no sibling.
    bool last = bottom.count != UNCOUNTED &&
                (backward ? bottom.pos == 0 : bottom.pos + 1u >= bottom.count && mask.Bit(bottom.key));
    int b = last ? -1 : mask.NextOn(bottom.key, backward);
    if (b >= 0) {
      uint32_t n = Count(bottom);
      uint32_t index = backward ? bottom.pos - 1u : mask.Bit(bottom.key) ? bottom.pos + 1u : bottom.pos;
      if (index >= n) AssertFail(ERROR_INTERNAL, SOURCE, 353);
      bottom.key = uint8_t(b);
      bottom.pos = uint16_t(index);
      const unsigned char* subnodes = mask.bytes + MASKSIZE;
      PrefetchAhead(memory, subnodes, n, index, backward);
      return Enter(subnodes + 4 * index, backward);
    }
    if (depth == 1) return false;
    PopNode();
  }
}

bool MemData_Cursor::Next(bool backward) {
  if (!memory || root == 0 || depth == 0) return false;
  if (!prepared) AssertFail(ERROR_INTERNAL, SOURCE, 1423);
  padded = false;
  if (leaf) {
    leaf = 0;
    unmatching = 0;
    tail.Finish();
    return StepOn(backward);
  }
  if (unmatching) {
    MemData_Chunk segment = Segment(Bottom());
    unsigned char segbyte = segment.chunk[segment.length - unmatching];
    bool descend = tail.length == 0 || (backward ? tail.chunk[0] > segbyte : tail.chunk[0] < segbyte);
    unmatching = 0;
    tail.Finish();
    if (descend) return Descend(backward);
    if (depth == 1) AssertFail(ERROR_INTERNAL, SOURCE, 1448);
    PopNode();
    return StepOn(backward);
  }
  tail.Finish();
  return StepOn(backward);
}

bool MemData_Cursor::QuickNext(bool backward, uint32_t headsize, uint32_t maximum) {
  if (!leaf) AssertFail(ERROR_INTERNAL, SOURCE, 1461);
  if (!prepared) AssertFail(ERROR_INTERNAL, SOURCE, 1463);
  leaf = 0;
  padded = false;
  tail.Finish();
  // The path holds the nodes above the one above the bottom node.
  while (depth >= 2 && depth - 2 >= headsize) PopNode();
  Node& bottom = Bottom();
  MemData_NonLeaf node(memory, bottom.address, depth == 1);
  uint32_t n = Count(bottom);
  uint32_t m = maximum ? maximum : 1;
  uint32_t skip = (n + m - 1) / m;
  int64_t target = backward ? int64_t(bottom.pos) - skip : int64_t(bottom.pos) + skip;
  if (target < 0 || target >= int64_t(n)) {
    // Past the node's last (first) child: continue after it.
    int extreme = node.layout.FirstOn(!backward);
    bottom.key = uint8_t(extreme);
    bottom.pos = uint16_t(backward ? 0 : n - 1);
    return StepOn(backward);
  }
  bottom.pos = uint16_t(target);
  bottom.key = uint8_t(ByteOf(node.layout, uint32_t(target), 1465));
  if (uint32_t(target) >= node.subnodecount) AssertFail(ERROR_INTERNAL, SOURCE, 353);
  return Enter(node.subnodes + 4 * target, backward);
}

void MemData_Cursor::Seek(FastMemory_New* arena, uint32_t address) {
  if (memory) AssertFail(ERROR_INTERNAL, SOURCE, 1091);
  memory = arena;
  prepared = false;
  // The address was kept in stored data: what it names is checked, and the
  // way down is rebuilt from parent pointers that must agree with the
  // children their nodes hold.
  void* r = arena->First();
  if (!r || arena->UsedEnd() < FIRSTNODE) arena->Damaged(0, SOURCE, 1098);
  root = AddressOf(arena, r);
  if (address == 0) Damage(arena, address, 940);
  MemData_Fields f;
  if (!Inspect(arena, address, f) || !f.leaf) Damage(arena, address, 1102);
  leaf = address;
  // Inner nodes take at least 42 bytes: a longer way up goes round in circles.
  uint64_t most = arena->UsedEnd() / 42;
  std::vector<Node> up;
  uint32_t child = address;
  const unsigned char* c = f.header;
  for (;;) {
    uint32_t parent;
    memcpy(&parent, c, 4);
    unsigned char byte = c[4];
    Node node = parent == root ? MakeNode(root, true, byte) : Node{parent, byte, 0, 0, UNCOUNTED};
    const unsigned char* p = Place(arena, parent);
    if (parent != root) {
      if (!Inspect(arena, parent, f) || f.leaf || up.size() > most) Damage(arena, child, 1102);
      node.maskat = f.maskat;
      node.count = uint16_t(f.count);
    }
    MemData_Mask mask{const_cast<unsigned char*>(p) + node.maskat};
    uint32_t index;
    if (!mask.IsOn(byte, index) || ChildAt(mask.bytes + MASKSIZE, index) != child) Damage(arena, child, 1102);
    node.pos = uint16_t(index);
    up.push_back(node);
    if (parent == root) break;
    child = parent;
    c = p;
  }
  for (auto it = up.rbegin(); it != up.rend(); ++it) PushNode(*it);
}

void MemData_Cursor::GetKey(std::vector<unsigned char>& bytes) const {
  if (!leaf) AssertFail(ERROR_INTERNAL, SOURCE, 1470);
  bytes.clear();
  for (uint32_t i = 0; i < depth; i++) {
    if (i > 0) {
      MemData_Chunk segment = Segment(stack[i]);
      bytes.insert(bytes.end(), segment.chunk, segment.chunk + segment.length);
    }
    bytes.push_back(stack[i].key);
  }
  MemData_Chunk own = MemData_Leaf(memory, leaf).key;
  bytes.insert(bytes.end(), own.chunk, own.chunk + own.length);
}

void MemData_Cursor::GetPath(std::vector<MemData_PathPart>& parts) const {
  if (!leaf) AssertFail(ERROR_INTERNAL, SOURCE, 1470);
  parts.clear();
  const Node* stack = Stack();
  parts.push_back(MemData_PathPart{stack[depth - 1].key, MemData_Leaf(memory, leaf).key});
  for (uint32_t i = depth - 1; i > 0; i--)
    parts.push_back(MemData_PathPart{stack[i - 1].key, Segment(stack[i])});
}
