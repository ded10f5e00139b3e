// The loader's method phase: method nodes become method objects. Operands
// are read in node order into locals before any object is made.
#include "main/bytecode.h"
#include "objects/assmeth.h"
#include "objects/bagmeth.h"
#include "objects/cndmeth.h"
#include "objects/dermeth.h"
#include "objects/forwmeth.h"
#include "objects/importmt.h"
#include "objects/insmeth.h"
#include "objects/loader.h"
#include "objects/newdmeth.h"
#include "objects/nopmeth.h"
#include "objects/remmeth.h"
#include "objects/seqmeth.h"
#include "objects/systemmt.h"
#include "objects/tiers.h"
#include "objects/virtuamt.h"

// Decodes one method-phase opcode. Each case reads its operands from bytecode in a fixed order,
// because GetNode, GetString and GetNatural consume the stream one after another. It returns false
// only for an opcode not handled here, and true otherwise, even when no object was made.
bool Loader::LoadByteCode4(int opcode, ByteCode& bytecode, const StdString& name, Re2<Object>& result) {
  // Stays null in the cases that only consume operands or link methods already made (export,
  // implement, forward implement), so nothing is installed for them at the end.
  Method* made = nullptr;
  switch (opcode) {
    case OP_NULL_METHOD:
      made = new NopMethod(GetHolder(bytecode.GetNode()), name);
      break;
    case OP_FORWARD_METHOD:
      made = new ForwardMethod(GetHolder(bytecode.GetNode()), name);
      break;
    case OP_EXPORT_METHOD:
      // The method node and the string are read only to move the stream past this node's operands;
      // nothing is built from them.
      GetMethod(bytecode.GetNode());
      bytecode.GetString();
      break;
    case OP_IMPORT_METHOD: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      StdString origin = bytecode.GetString();
      StdString object = bytecode.GetString();
      // The origin text is registered with Tiers first, and the number it returns is passed next
      // to the origin itself.
      Natural o = Tiers_Register(origin);
      made = new ImportedMethod(holder, origin, o, object);
      break;
    }
    case OP_SYSTEM_METHOD: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      StdString action = bytecode.GetString();
      made = new SystemMethod(holder, action, name);
      break;
    }
    case OP_VIRTUAL_METHOD:
      made = new VirtualMethod(GetHolder(bytecode.GetNode()), name);
      break;
    case OP_IMPLEMENT_METHOD: {
      Re<Method> implementation = GetMethod(bytecode.GetNode());
      Re<Method> variant = GetMethod(bytecode.GetNode());
      StdString descendant = bytecode.GetString();
      // No new object: the implementation is attached to an existing variant method under the
      // descendant's name.
      variant->Implement(descendant, implementation);
      break;
    }
    case OP_FORWARD_IMPLEMENT_METHOD: {
      Re<Method> implementation = GetMethod(bytecode.GetNode());
      Re<Method> forward = GetMethod(bytecode.GetNode());
      forward->Implement2(implementation);
      break;
    }
    case OP_DEREFERENCE_METHOD: {
      Re<Column> reference = GetColumn(bytecode.GetNode());
      Re<Method> method = GetMethod(bytecode.GetNode());
      made = new DereferenceMethod(reference, method, name);
      break;
    }
    case OP_CONDITIONAL_METHOD: {
      Re<Column> condition = GetColumn(bytecode.GetNode());
      Re<Method> iftrue = GetMethod(bytecode.GetNode());
      Re<Method> iffalse = GetMethod(bytecode.GetNode());
      // The condition's holder is checked against both branch holders before the method is built,
      // so mismatched records are reported here under the ConditionalMethod name.
      Loader_CheckRecords("ConditionalMethod", name, opcode, condition->HolderOf(),
                          {iftrue->HolderOf(), iffalse->HolderOf()});
      made = new ConditionalMethod(condition, iftrue, iffalse, name);
      break;
    }
    case OP_SEQUENCE_METHOD: {
      // A count-prefixed list: count method nodes follow in order, and a count of 0 gives an empty
      // sequence.
      Natural count = bytecode.GetNatural();
      SequenceMethod::Methods methods;
      for (Natural i = 0; i < count; i++) methods.push_back(GetMethod(bytecode.GetNode()));
      made = new SequenceMethod(methods, name);
      break;
    }
    case OP_REMOVE_METHOD:
    case OP_INSERT_METHOD: {
      Re<Bag> bag = GetBag(bytecode.GetNode());
      Re<Column> group = GetColumn(bytecode.GetNode());
      Re<Column> recno = GetColumn(bytecode.GetNode());
      // Remove and insert share the operand layout bag, group, recno; only the class built
      // differs.
      if (opcode == OP_INSERT_METHOD)
        made = new InsertMethod(bag, group, recno, name);
      else
        made = new RemoveMethod(bag, group, recno, name);
      break;
    }
    case OP_ASSIGN_METHOD: {
      Re<Column> reference = GetColumn(bytecode.GetNode());
      Re<Column> left = GetColumn(bytecode.GetNode());
      Re<Column> right = GetColumn(bytecode.GetNode());
      made = new AssignMethod(reference, left, right, name);
      break;
    }
    case OP_NEW_DEREFERENCE_METHOD: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> addable = GetHolder(bytecode.GetNode());
      Re<Method> method = GetMethod(bytecode.GetNode());
      // The flag passed is true when the addable holder is not equal to the holder of the
      // dereferenced method.
      made = new NewDereferenceMethod(holder, addable, method, !(addable == method->HolderOf()), name);
      break;
    }
    case OP_BAG_METHOD: {
      Re<Bag> bag = GetBag(bytecode.GetNode());
      Re<Method> method = GetMethod(bytecode.GetNode());
      made = new BagMethod(bag, method, name);
      break;
    }
    default:
      return false;
  }
  // Only a made object is handed to result; the linking cases leave result as it was.
  if (made) result.Install(made);
  return true;
}
