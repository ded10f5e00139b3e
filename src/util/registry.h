// The registries, which find a live object by its number (Convertable) or by
// its name (Namable). Objects enter in their constructors and leave in their
// destructors; a number or name registered twice keeps its first object.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "error/errors.h"
#include "persist/rw.h"
#include "util/distinct.h"
#include "util/fastmem.h"

template <class T>
class Convertable : public Identifiable {
 public:
  using Map = std::map<Natural, T*, std::less<Natural>, MakeAllocator<std::pair<const Natural, T*>, FastMemory<100>>>;

  Convertable(T* object, Natural id) : Identifiable(id) { all().emplace(id, object); }
  Convertable(const Convertable&) = delete;
  Convertable& operator=(const Convertable&) = delete;
  ~Convertable() override {
    // A refused duplicate leaves the object registered under its number alone.
    auto it = all().find(identifid);
    if (it != all().end() && static_cast<Convertable*>(it->second) == this) all().erase(it);
  }

  static bool ExistsId(Natural id) { return all().count(id) != 0; }
  // The object registered under the number; an unregistered number is fatal.
  static T& ConvertId(Natural id) {
    auto it = all().find(id);
    if (it == all().end()) AssertFail(ERROR_INTERNAL, "util/registry", 47);
    return *it->second;
  }
  // Reads a natural and gives the object registered under it.
  static T& ReadId(Readable& r) {
    Natural id = 0;
    r.Read(id);
    return ConvertId(id);
  }
  // The same, null for the number 0.
  static T* ReadId2(Readable& r) {
    Natural id = 0;
    r.Read(id);
    return id ? &ConvertId(id) : nullptr;
  }
  // Calls f on every registered object in the order of their numbers; f may
  // create or destroy registered objects.
  template <class F>
  static void ForAll(F f) {
    for (auto it = all().begin(); it != all().end();) {
      Natural id = it->first;
      f(it->second);
      it = all().upper_bound(id);
    }
  }

  static Map& all() {
    static Map* registry = new Map;
    return *registry;
  }
};

template <class T>
class Namable : public Distinct {
 public:
  // Keys point into the registered object's own name.
  using Map = std::map<std::string_view, T*, std::less<>,
                       MakeAllocator<std::pair<const std::string_view, T*>, FastMemory<100>::Check<15>>>;

  Namable(T* object, std::string_view name) : nameid(name) { all().emplace(std::string_view(nameid), object); }
  Namable(const Namable&) = delete;
  Namable& operator=(const Namable&) = delete;
  ~Namable() override {
    auto it = all().find(std::string_view(nameid));
    if (it != all().end() && static_cast<Namable*>(it->second) == this) all().erase(it);
  }

  static bool ExistsName(std::string_view name) { return all().count(name) != 0; }
  // The object registered under the name; an unregistered name is fatal.
  static T& ConvertName(std::string_view name) {
    T* object = ConvertName2(name);
    if (!object) AssertFail(ERROR_INTERNAL, "util/registry", 83);
    return *object;
  }
  // The object registered under the name, or null.
  static T* ConvertName2(std::string_view name) {
    auto it = all().find(name);
    return it == all().end() ? nullptr : it->second;
  }
  const StdString& GetName() const { return nameid; }

  static Map& all() {
    static Map* registry = new Map;
    return *registry;
  }

 protected:
  StdString nameid;
};
