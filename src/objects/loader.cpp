// The loader's dispatch, its alias table, the holder phase and the
// configuration phase. The column, bag and method phases, the system
// columns and the index queries have files of their own (loadcol,
// loadbag, loadmeth, loadsys, loadqry).
#include "objects/loader.h"

#include <cstdio>
#include <vector>

#include "error/errors.h"
#include "main/bytecode.h"
#include "objects/bldholdr.h"
#include "objects/boolho.h"
#include "objects/conholdr.h"
#include "objects/freeho.h"
#include "objects/gloholdr.h"
#include "objects/numberho.h"
#include "objects/stringho.h"
#include "objects/virtuaho.h"

namespace {

using AliasTable = std::vector<Object*, MakeAllocator<Object*, FastMemory<100>::Check<25>>>;

// Null until Setup runs; entry i holds the object made by node i, or null for a node that made
// nothing.
AliasTable* aliases = nullptr;
Loader_Shell shell{};
// Set by LoadByteCode so that a refused reference can name the node whose operand it was.
Natural current = 0;  // the node being loaded, for reports

// A node reference that leads nowhere usable.
[[noreturn]] void Refuse(Natural index, const char* kind) {
  // Both the referring node and the referred node are reported before the load is ended.
  WriteWarning("Loader - node %u refers to node %u, which made no %s", current, index, kind);
  AssertFail(ERROR_MISMATCH, "objects/loader", 70);
}

// Null in three cases: no table, an index past the end, and a node that made nothing; GetAny
// treats all three alike.
Object* Entry(Natural index) { return aliases && index < aliases->size() ? (*aliases)[index] : nullptr; }

}  // namespace

void Loader::InstallShell(const Loader_Shell& s) { shell = s; }
const Loader_Shell& Loader::InstalledShell() { return shell; }

void Loader::Setup() {
  // Deleting any earlier table first lets Setup be called again to start a fresh load.
  delete aliases;
  aliases = new AliasTable();
}

void Loader::Shutdown() {
  delete aliases;
  aliases = nullptr;
}

size_t Loader::AliasCount() { return aliases ? aliases->size() : 0; }
// The size_t index is narrowed to Natural before the lookup in Entry.
Object* Loader::AliasAt(size_t index) { return Entry((Natural)index); }

void Loader::AddDerived(Object& object) {
  Re2<Object> handle;
  // The handle owns nothing new here: the object is only wrapped to be passed on to the shell.
  handle.Install(&object);
  shell.addobject(handle);
}

void Loader::Alias(Natural index, Object& object) {
  while (aliases->size() < index) aliases->push_back(nullptr);
  aliases->push_back(&object);
}

Object& Loader::GetAny(Natural index) {
  Object* object = Entry(index);
  if (!object) Refuse(index, "object");
  return *object;
}

Re<Holder> Loader::GetHolder(Natural index) {
  // The object must exist and convert to a holder; a column or bag at that index is refused just
  // as a missing node is.
  Holder* holder = GetAny(index).ToHolder();
  if (!holder) Refuse(index, "holder");
  return Re<Holder>(*holder);
}

Re<Column> Loader::GetColumn(Natural index) {
  Column* column = GetAny(index).ToColumn();
  if (!column) Refuse(index, "column");
  return Re<Column>(*column);
}

Re<Bag> Loader::GetBag(Natural index) {
  Bag* bag = GetAny(index).ToBag();
  if (!bag) Refuse(index, "bag");
  return Re<Bag>(*bag);
}

Re<Method> Loader::GetMethod(Natural index) {
  Method* method = GetAny(index).ToMethod();
  if (!method) Refuse(index, "method");
  return Re<Method>(*method);
}

void Loader::LoadByteCode(int opcode, ByteCode& bytecode, Natural index) {
  current = index;
  // The decimal node index becomes the name of the object, e.g. node 42 is named "42".
  char digits[16];
  snprintf(digits, sizeof digits, "%u", index);
  StdString name(digits);
  Re2<Object> result;
  // The phases are tried in order and the first one to claim the opcode stops the chain, so no two
  // phases may claim the same opcode.
  bool claimed =
      LoadByteCode1(opcode, bytecode, name, result) || LoadByteCode2(opcode, bytecode, name, result) ||
      LoadByteCode3(opcode, bytecode, name, result) || LoadByteCode4(opcode, bytecode, name, result) ||
      LoadByteCode5(opcode, bytecode, name, result);
  if (!claimed) {
    // The end mark and the system bag have no operands; any other opcode's
    // operands are unknown, so the node stream cannot be followed.
    if (opcode == OP_EOF || opcode == 134 || opcode == OP_SYSTEM_BAG) return;
    WriteWarning("Loader - unknown opcode %d at node %u", opcode, index);
    AssertFail(ERROR_MISMATCH, "objects/loader", 60);
  }
  // Configuration nodes and nodes that only change earlier objects end here, with no object and no
  // alias entry.
  if (result.Empty()) return;
  shell.addobject(result);
  // The object goes to the shell before its alias is written; both use the same object.
  Alias(index, *result.Get());
}

bool Loader::LoadByteCode1(int opcode, ByteCode& bytecode, const StdString&, Re2<Object>& result) {
  Object* made = nullptr;
  switch (opcode) {
    case OP_GLOBAL_HOLDER:
      made = new GlobalHolder();
      break;
    case OP_BOOL_HOLDER:
      made = new BoolHolder();
      break;
    case OP_NATURAL_HOLDER:
      made = new ConstantHolder();
      break;
    case OP_NUMBER_HOLDER:
      made = new NumberHolder();
      break;
    case OP_STRING_HOLDER:
      made = new StringHolder();
      break;
    case OP_FREE_HOLDER:
      made = new FreeHolder(bytecode.GetString());
      break;
    case OP_VIRTUAL_HOLDER:
      made = new VirtualHolder(bytecode.GetString());
      break;
    case OP_BUILD_HOLDER: {
      // Head and tail refer to earlier nodes, so a pair can only be built from holders loaded
      // before it.
      Re<Holder> head = GetType(bytecode.GetNode());
      Re<Holder> tail = GetType(bytecode.GetNode());
      made = new BuildHolder(head, tail);
      break;
    }
    default:
      return false;
  }
  result.Install(made);
  return true;
}

bool Loader::LoadByteCode5(int opcode, ByteCode& bytecode, const StdString&, Re2<Object>&) {
  if (opcode != OP_CONFIGURATION_HOLDER && opcode != OP_CONFIGURATION_COLUMN &&
      opcode != OP_CONFIGURATION_BAG && opcode != OP_CONFIGURATION_METHOD)
    return false;
  // All four configuration opcodes share the operand order node, then name, so both are read
  // before the switch.
  Natural node = bytecode.GetNode();
  StdString name = bytecode.GetString();
  switch (opcode) {
    case OP_CONFIGURATION_HOLDER:
      // The get call checks the kind, so a holder configuration whose node made a column ends the
      // load.
      shell.insertholder(name, GetHolder(node));
      break;
    case OP_CONFIGURATION_COLUMN:
      shell.insertcolumn(name, GetColumn(node));
      break;
    case OP_CONFIGURATION_BAG:
      shell.insertbag(name, GetBag(node));
      break;
    default:
      // Only the method opcode is left for the default branch, since the guard above let in just
      // these four.
      shell.insertmethod(name, GetMethod(node));
      break;
  }
  return true;
}
