// Loader: turns the nodes of the bytecode file into program objects, one node
// at a time in file order, and keeps the alias table from node index to the
// object the node made. Phases by node family: holders (1), columns (2),
// bags (3), methods (4) and the configuration nodes that bind reserved names
// (5). The shell takes the objects and binds the names through hooks it
// installs before the first node. The bag phase recognises the compiler's
// index queries and loads sorted-view equivalents (Loader_Head,
// Loader_IntersectQuery, Loader_RangeQuery).
#pragma once

#include <initializer_list>
#include <string_view>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/method.h"
#include "type/numbers.h"

class ByteCode;
template <class T>
class Agregator;
class NumberSum;
class NumberProduct;
class NaturalSum;

// What the loader hands up to the shell.
struct Loader_Shell {
  void (*addobject)(Re2<Object> object);
  void (*insertholder)(std::string_view name, Re<Holder> holder);
  void (*insertcolumn)(std::string_view name, Re<Column> column);
  void (*insertbag)(std::string_view name, Re<Bag> bag);
  void (*insertmethod)(std::string_view name, Re<Method> method);
};

class Loader {
 public:
  static void InstallShell(const Loader_Shell& shell);
  static const Loader_Shell& InstalledShell();

  // Creates the empty alias table.
  static void Setup();
  // Loads one node: its object is handed to the shell and aliased under index.
  static void LoadByteCode(int opcode, ByteCode& bytecode, Natural index);
  // The phases: false, having read nothing, when the opcode is not theirs.
  static bool LoadByteCode1(int opcode, ByteCode& bytecode, const StdString& name, Re2<Object>& result);
  static bool LoadByteCode2(int opcode, ByteCode& bytecode, const StdString& name, Re2<Object>& result);
  static bool LoadByteCode3(int opcode, ByteCode& bytecode, const StdString& name, Re2<Object>& result);
  static bool LoadByteCode4(int opcode, ByteCode& bytecode, const StdString& name, Re2<Object>& result);
  static bool LoadByteCode5(int opcode, ByteCode& bytecode, const StdString& name, Re2<Object>& result);
  // Records object as entry index, after null entries for the nodes that
  // made nothing.
  static void Alias(Natural index, Object& object);
  // The entry of a node reference; a reference to a node that made no
  // object, or no object of the kind asked, is inconsistent bytecode.
  static Object& GetAny(Natural index);
  static Re<Holder> GetHolder(Natural index);
  static Re<Holder> GetType(Natural index) { return GetHolder(index); }
  static Re<Column> GetColumn(Natural index);
  static Re<Bag> GetBag(Natural index);
  static Re<Method> GetMethod(Natural index);
  // Hands an object derived from the current node to the shell; it gets no
  // alias entry.
  static void AddDerived(Object& object);
  // Frees the alias table (the objects stay).
  static void Shutdown();

  // The alias table: its size and an entry (null for a node that made
  // nothing); 0 when there is no table.
  static size_t AliasCount();
  static Object* AliasAt(size_t index);

  // The native of a system column without operand: the first row of its
  // table with the whole name, else DefaultSystemFunction (always 0).
  typedef Natural (*SystemFunction)();
  static SystemFunction GetSystemFunction(std::string_view name);
  static Natural DefaultSystemFunction();

  // The aggregators of number and natural aggregate columns by name; they
  // live for the whole run and are never copied.
  static const NumberSum numbersum;
  static const NumberProduct numberproduct;
  static const NaturalSum naturalsum;
  static const Agregator<Number>& GetAgregatorN(std::string_view name);
  static const Agregator<Natural>& GetAgregatorU(std::string_view name);
};

// The holder check of the conditional and enumerated nodes, whose condition
// or selector is read on the records their branches are called on. Unless
// each reader is defined on records like those of holder records, the load
// ends at the node: the warning "Byte code wrong - kind - name", then a
// fatal report (reason 7) whose line is the node's opcode.
void Loader_CheckRecords(const char* kind, std::string_view name, int opcode, Re<Holder> records,
                         std::initializer_list<Re<Holder>> readers);

// The index-query rewrites of the bag phase; each ends the load when a
// matched idiom lacks a shape it requires.
Re<Column> Loader_Head(Re<Column> column);
Bag* Loader_IntersectQuery(Re<Bag> source, Re<Bag> bag, Re<Column> order, std::string_view name);
Bag* Loader_RangeQuery(Re<Bag> bag, Re<Column> order, std::string_view name);
// The union and project nodes: an idiom's equivalent, or the plain bag.
Bag* Loader_UnionBag(Re<Bag> groups, Re<Bag> lists, std::string_view name);
Bag* Loader_ProjectBag(Re<Bag> bag, Re<Column> function, std::string_view name);
// The system column of node 70: the class the parameter and result
// holders choose.
Column* Loader_SystemColumn(Re<Holder> parameter, Re<Holder> result, const char* function,
                            std::string_view name);
