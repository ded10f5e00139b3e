// The store cache, a keyed trie table whose records, once read, stay decoded in
// memory until the next sync or flush, where those changed are written back: a
// large record changed many times between commits is decoded and encoded once,
// not at every change. Inserts and deletes reach the trie at once, so the trie
// always holds the table's keys; only changed data waits. The stored form is
// the plain table's, and items are used as with Store_Primary.
#pragma once

#include <string>
#include <unordered_map>

#include "persist/store_tables.h"

template <class K, class D>
class Store_CachedPrimary : public Store_Primary<K, D>, public Store_Flushable {
  typedef Store_Primary<K, D> Base;

 public:
  typedef Store_Item Item;

  using Base::Base;
  ~Store_CachedPrimary() override {
    FastMemory_New* arena = this->primary ? static_cast<FastMemory_New*>(&Store_primary)
                                          : static_cast<FastMemory_New*>(&Store_secondary);
    if (arena->Attached()) WriteChanged();
  }

  void Lookup(Item& item, const K& key, uint32_t partition = 0, bool prepareForNext = false) {
    Base::Lookup(item, key, partition, prepareForNext);
    auto found = cache.find(KeyOf(item));
    if (found == cache.end()) return;
    if (!item.cursor.Exists()) AssertFail(ERROR_INTERNAL, "persist/storecache", 312);
    item.data = &found->second.record;
  }

  const D& GetData(Item& item) {
    if (item.data) return *static_cast<D*>(item.data);
    Base::GetData(item);
    // The decoded copy moves into the cache.
    D* copy = static_cast<D*>(item.data);
    auto [slot, inserted] = cache.try_emplace(KeyOf(item), Cached{std::move(*copy), false});
    if (!inserted) AssertFail(ERROR_INTERNAL, "persist/storecache", 313);
    Store_FreeCopy<D>(item);
    item.data = &slot->second.record;
    return slot->second.record;
  }

  D& GetDirtyData(Item& item) {
    GetData(item);
    item.dirty = true;
    return *static_cast<D*>(item.data);
  }

  void Delete(Item& item) {
    auto found = Held(item);
    if (found == cache.end()) {
      Base::Delete(item);
      return;
    }
    cache.erase(found);
    item.data = nullptr;
    item.dirty = true;
  }

  uint32_t Release(Item& item) {
    auto found = Held(item);
    if (found == cache.end()) return Base::Release(item);
    if (item.dirty) found->second.dirty = true;
    item.data = nullptr;
    item.dirty = false;
    item.Release();
    return 0;
  }

  // Writes the changed records back and keeps them.
  void Sync() override { WriteChanged(); }
  // Writes the changed records back and forgets them all: what they hold
  // lives in pools a flush empties.
  void Flush() override {
    WriteChanged();
    cache.clear();
  }

 private:
  struct Cached {
    D record;
    bool dirty;
  };
  typedef std::unordered_map<std::string, Cached> Cache;

  static std::string KeyOf(const Item& item) {
    return std::string(reinterpret_cast<const char*>(item.key->Bytes()), item.key->size);
  }
  // The cache entry whose record the item holds, else the end.
  typename Cache::iterator Held(Item& item) {
    if (!item.data || !item.key) return cache.end();
    auto found = cache.find(KeyOf(item));
    if (found != cache.end() && item.data != &found->second.record) return cache.end();
    return found;
  }
  void WriteChanged() {
    for (auto& [bytes, cached] : cache) {
      if (!cached.dirty) continue;
      Item item;
      item.KeyWriter().WriteMem(bytes.data(), int(bytes.size()));
      item.ReleaseKeyWriter();
      item.Lookup(this->shared, this->primary, 0, false);
      if (!item.cursor.Exists()) AssertFail(ERROR_INTERNAL, "persist/storecache", 315);
      Store_DataWriter& writer = item.DataWriter(cached.record.DiskSize());
      cached.record.Write(writer);
      item.ReleaseDataWriter();
      item.dirty = true;  // the trie changed
      item.Release();
      cached.dirty = false;
    }
  }

  Cache cache;
};
