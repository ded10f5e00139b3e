// The arena trie: one ordered map from byte-string keys to byte-string
// data, a compressed 256-way trie whose nodes are arena blocks linked by
// arena addresses. Its node layouts are part of the data file's format.
// Keys must be prefix-free: no key may be a proper prefix of another.
#pragma once

#include <cstdint>
#include <vector>

class FastMemory_New;

// A block's offset from the arena's start divided by 8; 0 is null.
struct MemData_Address {
  uint32_t address;
};

// A byte range.
struct MemData_Chunk {
  uint32_t length = 0;
  const unsigned char* chunk = nullptr;

  MemData_Chunk() = default;
  MemData_Chunk(const void* bytes, uint32_t size) : length(size), chunk(static_cast<const unsigned char*>(bytes)) {}

  // Length of the common prefix with another chunk.
  uint32_t Match(const MemData_Chunk& other) const;
  // All but the last n bytes; the last n bytes.
  MemData_Chunk Head(uint32_t n) const { return MemData_Chunk(chunk, length - n); }
  MemData_Chunk Tail(uint32_t n) const { return MemData_Chunk(chunk + length - n, n); }
  void Advance(uint32_t n) {
    chunk += n;
    length -= n;
  }
  void Rewind(uint32_t n) {
    chunk -= n;
    length += n;
  }
  void Finish() { Advance(length); }
};

// The root block (at offset 4,096 of the arena): totals of the trie and the
// root's mask with room for all 256 children.
struct MemData_RootLayout {
  uint32_t parent_parent;
  uint8_t parent_key;
  uint8_t keylength;  // always 0
  uint8_t unused[10];
  uint64_t count;             // keys
  uint64_t keysize;           // key bytes in total
  uint64_t compressedkeysize; // key bytes kept in the nodes made for single keys
  uint64_t datasize;          // data bytes in total
  uint64_t mask[4];
  uint32_t subnodes[256];
};
static_assert(sizeof(MemData_RootLayout) == 1104);

// One piece of a found key, from the leaf upwards: the byte under which a
// node hangs and the key bytes the node holds itself.
struct MemData_PathPart {
  unsigned char byte;
  MemData_Chunk chunk;
};

// Creates the trie's root in an arena that has none.
void MemData_Init(FastMemory_New* arena);
// The root of an arena's trie, or null.
MemData_RootLayout* MemData_Root(FastMemory_New* arena);

// A position in one arena's trie, used for one lookup (or one seek) and the
// steps after it. It keeps its way down from the root (each node's address,
// the byte taken in it and that byte's child index, where the node's mask
// is and, once counted, its children), so a step moves to the next sibling
// or back up instead of searching again. It holds arena offsets, not
// pointers, and its own changes keep it in step; after a change made through
// another cursor it must be positioned again (the store looks its key up
// again). Pointers it hands out are valid until the trie changes.
class MemData_Cursor {
 public:
  // An inner node on the way down, the byte chosen in it and that byte's
  // child index.
  struct Node {
    uint32_t address;
    uint8_t key;
    uint16_t pos;
    uint32_t maskat;  // offset of the node's mask from its start
    uint16_t count;   // its children, UNCOUNTED until asked for
  };
  static constexpr uint16_t UNCOUNTED = 0xFFFF;

  MemData_Cursor() = default;
  MemData_Cursor(const MemData_Cursor& other);
  MemData_Cursor& operator=(const MemData_Cursor& other);

  // Makes a used cursor fresh again.
  void Clear();
  bool Fresh() const { return memory == nullptr; }

  // Searches a key. Prepared for the steps of Next and QuickNext, a key that
  // ends inside the trie counts as followed by zero bytes.
  void Lookup(FastMemory_New* arena, MemData_Chunk key, bool prepareForNext);
  bool Exists() const;
  MemData_Chunk ConstData() const;
  // The data, announced as written.
  unsigned char* DirtyData();
  // After a lookup that did not find the key: adds it with a data area of
  // the given size (to be written by the caller); the cursor stands on it.
  void Insert(uint32_t size);
  // After a lookup that found the key: gives its data area a new size.
  void Replace(uint32_t size);
  // After a lookup that found the key: removes it. The cursor then stands
  // where the key was, as after a lookup of an absent key.
  void Delete();
  // Moves to the following (preceding) key; false when there is none.
  bool Next(bool backward);
  // Skips a share of the siblings at a level near the root.
  bool QuickNext(bool backward, uint32_t headsize, uint32_t maximum);
  // Stands on the leaf at an arena address (no steps possible).
  void Seek(FastMemory_New* arena, uint32_t address);
  // The address of the found leaf.
  uint32_t Address() const;
  // The found key, from the leaf upwards.
  void GetPath(std::vector<MemData_PathPart>& parts) const;
  // The found key's bytes, in place of what the vector held.
  void GetKey(std::vector<unsigned char>& bytes) const;
  bool HasPath() const { return prepared; }
  FastMemory_New* Arena() const { return memory; }

 private:
  void PushNode(const Node& node) {
    if (depth == capacity) Deepen();
    stack[depth++] = node;
  }
  void PopNode() { depth--; }
  Node MakeNode(uint32_t address, bool isroot, uint8_t key = 0, uint16_t pos = 0) const;
  uint32_t Count(Node& node) const;
  MemData_Chunk Segment(const Node& node) const;
  bool Reach(const unsigned char* slot);
  bool Enter(const unsigned char* slot, bool backward);
  void Deepen();
  Node& Bottom() { return stack[depth - 1]; }
  Node* Stack() { return stack; }
  const Node* Stack() const { return stack; }
  bool StepOn(bool backward);
  bool Descend(bool backward);
  void ChangeChildren(bool add, uint32_t entry);
  void Split(uint32_t size);
  uint32_t BuildEntry(uint32_t size, unsigned char& lastbyte);
  void Inserted(uint32_t entry, unsigned char lastbyte, uint32_t ebytes, uint32_t size);
  MemData_RootLayout* RootLayout() const;

  static constexpr uint32_t INLINE = 24;

  FastMemory_New* memory = nullptr;
  uint32_t root = 0;
  Node nodes[INLINE];
  std::vector<Node> overflow;  // used instead of nodes once deeper than INLINE
  Node* stack = nodes;         // nodes or overflow
  uint32_t capacity = INLINE;  // nodes the stack has room for
  uint32_t depth = 0;          // nodes on the way down, the root first
  uint32_t leaf = 0;
  MemData_Chunk tail;          // the part of the searched key not yet matched
  uint32_t unmatching = 0;     // bytes of the bottom node's segment that did not match
  uint64_t compressed = 0;     // key bytes matched on the way down
  bool prepared = false;
  bool padded = false;         // the key ended inside the trie
};
