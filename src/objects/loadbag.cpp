// The loader's bag phase: bag nodes become bag objects; union and project
// nodes first try the index-query idioms. Operands are read in node order
// into locals before any object is made.
#include "main/bytecode.h"
#include "objects/bldholdr.h"
#include "objects/conbag.h"
#include "objects/conditba.h"
#include "objects/derefeba.h"
#include "objects/enumerba.h"
#include "objects/equalba.h"
#include "objects/forwarba.h"
#include "objects/freeba.h"
#include "objects/importba.h"
#include "objects/loader.h"
#include "objects/nestba.h"
#include "objects/nullba.h"
#include "objects/selfba.h"
#include "objects/sequenba.h"
#include "objects/tiers.h"
#include "objects/virtuaba.h"

namespace {

// An equal bag over an order that is not a head column: filled as given,
// with the pair holder of its sorted view, named after the node.
Bag* SortedEqualBag(Re<Bag> bag, Re<Column> order, Re<Column> index, Re<Column> group,
                    const StdString& name) {
  // The helper holder is named after the node, so node "x" gives "x-SORTERTYPE".
  StdString text(name);
  text += "-SORTERTYPE";
  // The pair holder is built from the order's value type and the order's holder, and it is
  // registered with the loader's derived objects before the bag refers to it.
  BuildHolder* sortertype = new BuildHolder(order->TypeOf(), order->HolderOf(), text);
  Loader::AddDerived(*sortertype);
  // The unchecked constructor is used, so none of the typing checks run for this form.
  return new EqualBag(bag, order, index, group, Re<Holder>(*sortertype), name);
}

}  // namespace

// The function returns false for an opcode outside the bag phase and true otherwise. It also
// returns true for nodes that make no object, such as exports and bindings. The result is only
// filled when a bag is made.
bool Loader::LoadByteCode3(int opcode, ByteCode& bytecode, const StdString& name, Re2<Object>& result) {
  Bag* made = nullptr;
  switch (opcode) {
    // Operands are read strictly in node order, first the key holder and then the element holder;
    // reading them in another order would misread the stream.
    case OP_NULL_BAG: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> base = GetHolder(bytecode.GetNode());
      made = new NullBag(holder, base, name);
      break;
    }
    case OP_FORWARD_BAG:
    case OP_FORWARD_BAG_CONST: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> type = GetHolder(bytecode.GetNode());
      made = new ForwardBag(holder, type, opcode == OP_FORWARD_BAG_CONST, name);
      break;
    }
    // An export node makes no object, but its bag and string operands are still read so that the
    // stream stays in step.
    case OP_EXPORT_BAG:
      GetBag(bytecode.GetNode());
      bytecode.GetString();
      break;
    case OP_IMPORT_BAG_WRITE:
    case OP_IMPORT_BAG_READ: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> base = GetHolder(bytecode.GetNode());
      StdString origin = bytecode.GetString();
      StdString object = bytecode.GetString();
      // The origin tier is registered to get its number, and the imported bag is named by the
      // object string rather than the node name.
      Natural o = Tiers_Register(origin);
      made = new ImportedBag(holder, base, opcode == OP_IMPORT_BAG_WRITE, origin, o, object);
      break;
    }
    case OP_VIRTUAL_BAG:
    case OP_VIRTUAL_BAG_CONST: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> base = GetHolder(bytecode.GetNode());
      made = new VirtualBag(holder, base, opcode == OP_VIRTUAL_BAG_CONST, name);
      break;
    }
    // A descendant's implementation is bound to an existing variant bag, and no new object
    // results.
    case OP_IMPLEMENT_BAG: {
      Re<Bag> implementation = GetBag(bytecode.GetNode());
      Re<Bag> variant = GetBag(bytecode.GetNode());
      StdString descendant = bytecode.GetString();
      variant->Implement(descendant, implementation);
      break;
    }
    // A forward bag is bound to its definition, and a later binding replaces this one.
    case OP_FORWARD_IMPLEMENT_BAG: {
      Re<Bag> implementation = GetBag(bytecode.GetNode());
      Re<Bag> forward = GetBag(bytecode.GetNode());
      forward->Implement2(implementation);
      break;
    }
    case OP_DEREFERENCE_BAG: {
      Re<Column> reference = GetColumn(bytecode.GetNode());
      Re<Bag> bag = GetBag(bytecode.GetNode());
      made = new DereferenceBag(reference, bag, name);
      break;
    }
    case OP_CONDITIONAL_BAG: {
      Re<Column> condition = GetColumn(bytecode.GetNode());
      Re<Bag> iftrue = GetBag(bytecode.GetNode());
      Re<Bag> iffalse = GetBag(bytecode.GetNode());
      // The records of the condition and of both branches are checked before the bag is made.
      Loader_CheckRecords("ConditionalBag", name, opcode, condition->HolderOf(),
                          {iftrue->HolderOf(), iffalse->HolderOf()});
      made = new ConditionalBag(condition, iftrue, iffalse, name);
      break;
    }
    case OP_FREE_BAG: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> base = GetHolder(bytecode.GetNode());
      StdString object = bytecode.GetString();
      // A free bag takes the object string as its name, not the node name.
      made = new FreeBag(holder, base, object);
      break;
    }
    case OP_NEST_BAG: {
      Re<Bag> source = GetBag(bytecode.GetNode());
      Re<Holder> base = GetHolder(bytecode.GetNode());
      made = new NestBag(source, base, name);
      break;
    }
    case OP_ENUMERATED_BAG: {
      // The count precedes the selector column in the stream. A count of 0 gives an empty list,
      // which passes the key check but is refused later when Base is asked.
      Natural count = bytecode.GetNatural();
      Re<Column> ref = GetColumn(bytecode.GetNode());
      EnumeratedBag::Bags bags;
      for (Natural i = 0; i < count; i++) bags.push_back(GetBag(bytecode.GetNode()));
      EnumeratedBag* enumerated = new EnumeratedBag(ref, bags, name);
      // The keys are checked as soon as the bag exists, so a mismatched list stops the load here.
      enumerated->CheckKeys();
      made = enumerated;
      break;
    }
    case OP_SELF_BAG:
      made = new SelfBag(GetHolder(bytecode.GetNode()), name);
      break;
    case OP_CONSTANT_BAG: {
      Re<Column> count = GetColumn(bytecode.GetNode());
      Re<Holder> base = GetHolder(bytecode.GetNode());
      made = new ConstantBag(count, base, name);
      break;
    }
    case OP_UNION_BAG: {
      Re<Bag> groups = GetBag(bytecode.GetNode());
      Re<Bag> lists = GetBag(bytecode.GetNode());
      // Loader_UnionBag and Loader_ProjectBag choose which bag to make from their operands.
      made = Loader_UnionBag(groups, lists, name);
      break;
    }
    case OP_PROJECT_BAG: {
      Re<Bag> bag = GetBag(bytecode.GetNode());
      Re<Column> function = GetColumn(bytecode.GetNode());
      made = Loader_ProjectBag(bag, function, name);
      break;
    }
    case OP_SEQUENCE_BAG: {
      Natural count = bytecode.GetNatural();
      SequenceBag::Bags bags;
      // The listed bags are read in order, so the element order follows the node.
      for (Natural i = 0; i < count; i++) bags.push_back(GetBag(bytecode.GetNode()));
      made = new SequenceBag(bags, name);
      break;
    }
    case OP_EQUAL_BAG: {
      Re<Bag> bag = GetBag(bytecode.GetNode());
      Re<Column> order = GetColumn(bytecode.GetNode());
      Re<Column> index = GetColumn(bytecode.GetNode());
      Re<Column> group = GetColumn(bytecode.GetNode());
      // A head order gets the checked constructor; any other order goes through SortedEqualBag,
      // which skips the checks.
      if (order->IsHead())
        made = new EqualBag(bag, order, index, group, name);
      else
        made = SortedEqualBag(bag, order, index, group, name);
      break;
    }
    default:
      return false;
  }
  // Bindings and exports leave made null, and in that case the result is left untouched.
  if (made) result.Install(made);
  return true;
}
