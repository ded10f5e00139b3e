// Configuration: binds the reserved system-object names the program declares
// to the native modules. One list per object kind; each row names a reserved
// name and the handle that keeps the object, stored either directly or by
// the owning module's binder, which checks the object first.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"

template <class T>
struct Configuration_Row {
  const char* name;
  Re2<T>* handle;           // where the object is kept
  void (*binder)(Re<T> t);  // checks and stores it; null: stored in handle as it is
};

class Configuration {
 public:
  // Each binds name when its list has the name (matched exactly), else does
  // nothing.
  static void InsertHolder(std::string_view name, Re<Holder> holder);
  static void InsertColumn(std::string_view name, Re<Column> column);
  static void InsertBag(std::string_view name, Re<Bag> bag);
  static void InsertMethod(std::string_view name, Re<Method> method);

  // Empties every reserved handle (only run-times live on after set-up).
  static void ClearAll();
  // Every bound reserved name with its object, holders, columns, bags and
  // methods in their lists' order.
  static std::vector<std::pair<std::string, Object*>> Bound();
  // The number of rows of each list: holders, columns, bags, methods.
  static size_t Rows(char kind);
};
