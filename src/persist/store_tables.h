// The store's typed tables: keyed tables in a trie (Store_Primary), one
// persisted value (Store_Variable), keyless records known by their address
// (Store_SimplePrimary) and in-memory keyed tables dropped at every flush
// (Store_Secondary). Keyed trie tables write their table id and then their
// key through the order-preserving key writer, so one trie keeps every table
// apart and each table in the order of its keys.
#pragma once

#include <new>
#include <set>
#include <unordered_map>

#include "error/errors.h"
#include "persist/store.h"
#include "persist/store_records.h"
#include "util/fastmem.h"

// A decoded copy of a record, kept in the general pool.
template <class D>
D* Store_NewCopy(const D& record) {
  return new (FastMemory<0>::Allocate(sizeof(D))) D(record);
}

template <class D>
void Store_FreeCopy(Store_Item& item) {
  if (!item.data) return;
  D* copy = static_cast<D*>(item.data);
  copy->~D();
  FastMemory<0>::Deallocate(copy, sizeof(D));
  item.data = nullptr;
}

template <class K, class D>
class Store_Primary : public Store_Table {
 public:
  typedef Store_Item Item;

  bool shared;
  bool primary;
  const typename K::Structure* keystructure;
  const typename D::Structure* datastructure;

  Store_Primary(const char* name, bool isshared, bool isprimary, const typename K::Structure* ks = nullptr,
                const typename D::Structure* ds = nullptr)
      : shared(isshared), primary(isprimary), keystructure(ks), datastructure(ds) {
    (void)name;
  }

  void Lookup(Item& item, const K& key, uint32_t partition = 0, bool prepareForNext = false) {
    WriteKey(item, &key);
    item.Lookup(shared, primary, partition, prepareForNext);
  }

  bool Exists(Item& item) { return item.dirty ? item.data != nullptr : item.cursor.Exists(); }

  const D& GetData(Item& item) {
    if (item.data) return *static_cast<D*>(item.data);
    if (item.dirty) AssertFail(ERROR_INTERNAL, "persist/store", 311);
    item.Refresh();
    if (!item.cursor.Exists()) AssertFail(ERROR_INTERNAL, "persist/store", 311);
    Store_DataReader& reader = item.DataReader();
    D* copy = new (FastMemory<0>::Allocate(sizeof(D))) D(reader, datastructure);
    item.data = copy;
    if (!reader.IsOk() || !reader.Exhausted()) {
      item.WarnDamaged();
      WriteError("Internal Error 7qz275: %s - %s - %s", reader.IsOk() ? "ok" : "not ok",
                 reader.Exhausted() ? "exhausted" : "not exhausted", __PRETTY_FUNCTION__);
    }
    return *copy;
  }

  D& GetDirtyData(Item& item) {
    GetData(item);
    item.dirty = true;
    return *static_cast<D*>(item.data);
  }

  void Insert(Item& item, const D& record) {
    if (Exists(item)) AssertFail(ERROR_INTERNAL, "persist/store", 358);
    Store_FreeCopy<D>(item);
    item.data = Store_NewCopy(record);
    item.dirty = true;
  }

  void Delete(Item& item) {
    if (!Exists(item)) AssertFail(ERROR_INTERNAL, "persist/store", 382);
    Store_FreeCopy<D>(item);
    item.dirty = true;
  }

  // Writes or deletes the entry and frees everything; the trie address of a
  // written entry, else 0.
  uint32_t Release(Item& item) {
    uint32_t address = 0;
    if (item.dirty) {
      item.Refresh();
      if (item.data) address = WriteBack(item);
      else if (item.cursor.Exists()) item.cursor.Delete();
    }
    Store_FreeCopy<D>(item);
    item.Release();
    return address;
  }

  // The first entry of the table.
  bool First(Item& item, K& key, uint32_t partition = 0) {
    WriteKey(item, nullptr);
    item.shared = shared;
    return Finish(item, item.Near(primary, partition, false), key);
  }

  // The entry at the key, else the next one (the previous one, backward).
  bool Near(Item& item, K& key, uint32_t partition = 0, bool backward = false) {
    WriteKey(item, &key);
    item.shared = shared;
    return Finish(item, item.Near(primary, partition, backward), key);
  }

  bool Next(Item& item, K& key, bool backward = false, uint32_t step = 1) {
    Leave(item);
    return Finish(item, item.Next(backward, step), key);
  }

  bool QuickNext(Item& item, K& key, bool backward, uint32_t headsize, uint32_t maximum) {
    Leave(item);
    return Finish(item, item.QuickNext(backward, headsize, maximum), key);
  }

  void Seek(uint32_t address, Item& item, K& key, uint32_t partition = 0) {
    item.shared = shared;
    if (!Finish(item, item.Seek(primary, partition, address), key)) AssertFail(ERROR_INTERNAL, "persist/store", 296);
  }

  uint32_t GetAddress(Item& item) { return item.cursor.Address(); }

  uint32_t StartLookupInsertStop(const K& key, const D& record, uint32_t partition = 0) {
    Item item;
    Lookup(item, key, partition);
    Insert(item, record);
    return Release(item);
  }

 private:
  void WriteKey(Item& item, const K* key) {
    Store_KeyWriter& writer = item.KeyWriter();
    writer.Write(tableid);
    if (key) key->Write(writer);
    item.ReleaseKeyWriter();
  }

  uint32_t WriteBack(Item& item) {
    const D& copy = *static_cast<D*>(item.data);
    Store_DataWriter& writer = item.DataWriter(copy.DiskSize());
    copy.Write(writer);
    item.ReleaseDataWriter();
    return item.cursor.Address();
  }

  // Before a step: the current entry must be there; a change is written.
  void Leave(Item& item) {
    if (item.dirty && !item.data) AssertFail(ERROR_INTERNAL, "persist/store", 213);
    if (!item.dirty && !item.cursor.Exists()) AssertFail(ERROR_INTERNAL, "persist/store", 215);
    if (item.dirty) {
      WriteBack(item);
      item.dirty = false;
      item.Wrote();
    }
    Store_FreeCopy<D>(item);
  }

  bool Finish(Item& item, Store_KeyReader* reader, K& key) {
    if (!reader) return false;
    unsigned int id;
    reader->Read(id);
    if (id != tableid) return false;
    key = K(*reader, keystructure);
    if (!reader->IsOk() || !reader->Exhausted()) reader->Undecodable(38);
    item.TakeFoundKey();
    return true;
  }
};

// One persisted value, stored under the table id alone.
template <class D>
class Store_Variable : public Store_Flushable {
 public:
  Store_Primary<Record_Empty, D> base;
  bool initialized = false;
  D variable{};
  bool dirty = false;

  explicit Store_Variable(const char* name, bool shared = true, bool primary = true,
                          const typename D::Structure* ds = nullptr)
      : base(name, shared, primary, nullptr, ds) {}

  const D& Get() {
    if (Store_Item::flushing) AssertFail(ERROR_INTERNAL, "persist/store", 907);
    if (!initialized) {
      Store_Item item;
      base.Lookup(item, Record_Empty());
      variable = base.Exists(item) ? base.GetData(item) : D();
      base.Release(item);
      initialized = true;
    }
    return variable;
  }

  D& GetDirty() {
    Get();
    dirty = true;
    return variable;
  }

  void Sync() override {
    if (initialized && dirty) {
      Store_Item item;
      base.Lookup(item, Record_Empty());
      if (base.Exists(item)) base.GetDirtyData(item) = variable;
      else base.Insert(item, variable);
      base.Release(item);
    }
    initialized = false;
    dirty = false;
    variable = D();
  }

  void Flush() override {
    if (!Store_Item::flushing) AssertFail(ERROR_INTERNAL, "persist/store", 952);
    Sync();
  }
};

// Keyless records, each a block of exactly its disk size in an arena, known
// by its trie address.
template <class D>
class Store_SimplePrimary {
 public:
  const typename D::Structure* structure;
  bool primary;

  Store_SimplePrimary(const char* name, bool isprimary, const typename D::Structure* s = nullptr)
      : structure(s), primary(isprimary) {
    (void)name;
  }

  uint32_t Push(uint32_t partition, const D& record) {
    (void)partition;
    FastMemory_New* arena = Arena();
    MemData_Init(arena);  // the root is the first block, never a record
    uint32_t size = BlockSize(record);
    auto* p = static_cast<unsigned char*>(arena->Allocate(size));
    Store_Item::staticdata++;
    arena->PrepareForWrite(p, size);
    Store_DataWriter& writer = Store_DataWriter::instance;
    writer.Start(p, record.DiskSize());
    record.Write(writer);
    writer.Finish();
    return uint32_t(arena->OffsetOf(p) / 8);
  }

  D Get(uint32_t partition, uint32_t address) {
    (void)partition;
    FastMemory_New* arena = Arena();
    // The address was kept in stored data: the record lies among the blocks
    // handed out, after the trie's root.
    uint64_t offset = uint64_t(address) * 8;
    uint64_t end = arena->UsedEnd();
    if (offset < FASTMEMORY_PAGE + sizeof(MemData_RootLayout) || offset >= end)
      arena->Damaged(offset, "persist/store", 836);
    Store_DataReader& reader = Store_DataReader::instance;
    uint64_t left = end - offset;
    reader.Start(MemData_Chunk(arena->At(offset), left > UINT32_MAX ? UINT32_MAX : uint32_t(left)));
    D record(reader, structure);
    if (!reader.IsOk()) arena->Damaged(offset, "persist/store", 838);
    return record;
  }

  void Put(uint32_t partition, uint32_t address, const D& record) {
    if (BlockSize(Get(partition, address)) != BlockSize(record)) AssertFail(ERROR_INTERNAL, "persist/store", 840);
    FastMemory_New* arena = Arena();
    auto* p = static_cast<unsigned char*>(arena->At(uint64_t(address) * 8));
    arena->PrepareForWrite(p, record.DiskSize());
    Store_DataWriter& writer = Store_DataWriter::instance;
    writer.Start(p, record.DiskSize());
    record.Write(writer);
    writer.Finish();
  }

  D Pop(uint32_t partition, uint32_t address) {
    D record = Get(partition, address);
    Arena()->Deallocate(Arena()->At(uint64_t(address) * 8), BlockSize(record));
    return record;
  }

  // Records that name the next one by its address are walked once each: an
  // address met again on one walk is damage (the walk would not end).
  void Visit(std::set<uint32_t>& seen, uint32_t address) {
    if (!seen.insert(address).second) Arena()->Damaged(uint64_t(address) * 8, "persist/store", 835);
  }

 private:
  FastMemory_New* Arena() const {
    return primary ? static_cast<FastMemory_New*>(&Store_primary) : static_cast<FastMemory_New*>(&Store_secondary);
  }
  // A record of no bytes still takes a block, so that it has an address.
  static uint32_t BlockSize(const D& record) { return record.DiskSize() ? record.DiskSize() : 1; }
};

// A record of a Store_Secondary.
template <class D>
struct Store_Node {
  D data;
};

template <class K>
struct Store_Hasher {
  size_t operator()(const K& key) const { return key.Hash(); }
};

// An in-memory keyed table in the general pool, dropped at every flush.
template <class K, class D>
class Store_Secondary : public Store_Flushable {
 public:
  typedef std::unordered_map<K, Store_Node<D>*, Store_Hasher<K>, std::equal_to<K>,
                             MakeAllocator<std::pair<const K, Store_Node<D>*>, FastMemory<0>::Check<3>>>
      Map;

  struct Item {
    K key{};
    Store_Node<D>* data = nullptr;
    bool exists = false;
    bool dirty = false;
    bool hasaddress = false;
    typename Map::iterator address{};
  };

  const typename K::Structure* keystructure;
  const typename D::Structure* datastructure;
  Map* store = nullptr;

  explicit Store_Secondary(const char* name, const typename K::Structure* ks = nullptr,
                           const typename D::Structure* ds = nullptr)
      : keystructure(ks), datastructure(ds) {
    (void)name;
  }
  ~Store_Secondary() override { Drop(); }

  void Lookup(Item& item, const K& key, uint32_t partition = 0, bool flag = false) {
    (void)partition;
    (void)flag;
    item.key = key;
    item.data = nullptr;
    item.exists = false;
    item.dirty = false;
    item.hasaddress = false;
    if (!store) return;
    auto it = store->find(key);
    if (it == store->end()) return;
    item.exists = true;
    item.data = it->second;
    item.address = it;
    item.hasaddress = true;
  }

  bool Exists(Item& item) { return item.exists; }

  const D& GetData(Item& item) {
    if (!item.exists) AssertFail(ERROR_INTERNAL, "persist/store", 617);
    return item.data->data;
  }

  D& GetDirtyData(Item& item) {
    if (!item.exists) AssertFail(ERROR_INTERNAL, "persist/store", 640);
    item.dirty = true;
    return item.data->data;
  }

  void Insert(Item& item, const D& record) {
    if (item.exists) AssertFail(ERROR_INTERNAL, "persist/store", 647);
    Add(item, record);
  }

  void Insert(Item& item) {
    if (item.exists) AssertFail(ERROR_INTERNAL, "persist/store", 655);
    Add(item, D());
  }

  void Delete(Item& item) {
    if (!item.exists) AssertFail(ERROR_INTERNAL, "persist/store", 660);
    item.exists = false;
    item.dirty = true;
  }

  typename Map::iterator GetAddress(Item& item) {
    if (!item.hasaddress) AssertFail(ERROR_INTERNAL, "persist/store", 602);
    return item.address;
  }

  // Inserts a record under a key that must be new, in one search, and gives
  // its entry, which stays where it is until it is deleted or dropped.
  typename Map::iterator InsertNew(const K& key, const D& record) {
    Item item;
    Add(item, record);
    if (!store) Make();
    auto [entry, inserted] = store->emplace(key, item.data);
    if (!inserted) AssertFail(ERROR_INTERNAL, "persist/store", 647);
    return entry;
  }

  void Seek(typename Map::iterator entry, Item& item, K& key, uint32_t partition = 0) {
    (void)partition;
    key = entry->first;
    item.key = entry->first;
    item.data = entry->second;
    item.exists = true;
    item.dirty = false;
    item.hasaddress = true;
    item.address = entry;
  }

  // Writes the item's changes into the table and ends its use: the item is
  // left as before any lookup, so nothing reaches a node through it again
  // (a later Delete or GetData of it is fatal). A node inserted and deleted
  // before it reached the table goes here.
  void Release(Item& item) {
    if (item.dirty) {
      if (!item.exists) {
        if (Unattached(item)) Destroy(item.data);
        if (item.hasaddress) {
          Destroy(item.address->second);
          store->erase(item.address);
        }
      } else if (item.hasaddress) {
        // Deleted and inserted again: the new node takes the old one's place.
        if (item.address->second != item.data) Destroy(item.address->second);
        item.address->second = item.data;
      } else {
        if (!store) Make();
        if (!store->emplace(item.key, item.data).second) AssertFail(ERROR_INTERNAL, "persist/store", 703);
      }
    }
    item = Item();
  }

  size_t Size() const { return store ? store->size() : 0; }

  void Flush() override { Drop(); }
  void Sync() override {}

 private:
  // A node's memory goes with the general pool; what its data holds (counted
  // records among them) goes here.
  static void Destroy(Store_Node<D>* node) { node->~Store_Node<D>(); }
  // A table refilled after each flush starts with the buckets it last had,
  // not growing through every size again.
  void Make() {
    store = new Map();
    if (lastsize != 0) store->reserve(lastsize);
  }
  void Drop() {
    if (!store) return;
    lastsize = store->size();
    for (auto& entry : *store) Destroy(entry.second);
    delete store;
    store = nullptr;
  }
  size_t lastsize = 0;
  // A node the item made that is not in the table.
  static bool Unattached(const Item& item) {
    return item.data && !(item.hasaddress && item.address->second == item.data);
  }
  // Inserted after a delete: a node inserted and deleted before goes first.
  void Add(Item& item, const D& record) {
    if (Unattached(item)) Destroy(item.data);
    item.data = new (FastMemory<0>::Allocate(sizeof(Store_Node<D>))) Store_Node<D>{record};
    item.exists = true;
    item.dirty = true;
  }
};
