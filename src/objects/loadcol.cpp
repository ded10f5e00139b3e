// The loader's column phase: column nodes become column objects. Operands
// are read in node order into locals before any object is made.
#include "main/bytecode.h"
#include "objects/agrcolum.h"
#include "objects/bldholdr.h"
#include "objects/cndcolum.h"
#include "objects/contaico.h"
#include "objects/countco.h"
#include "objects/dercolum.h"
#include "objects/elseco.h"
#include "objects/enucolum.h"
#include "objects/equcolum.h"
#include "objects/forwarco.h"
#include "objects/freeco.h"
#include "objects/importco.h"
#include "objects/inherico.h"
#include "objects/isbageco.h"
#include "objects/isecolum.h"
#include "objects/keycol.h"
#include "objects/lessco.h"
#include "objects/loader.h"
#include "objects/loadmake.h"
#include "objects/nestco.h"
#include "objects/newco.h"
#include "objects/nulcolum.h"
#include "objects/privatco.h"
#include "objects/randomco.h"
#include "objects/recnoco.h"
#include "objects/searchco.h"
#include "objects/seekco.h"
#include "objects/selcolum.h"
#include "objects/singleco.h"
#include "objects/sltcolum.h"
#include "objects/storedco.h"
#include "objects/tiers.h"
#include "objects/uniqueco.h"
#include "objects/virtuaco.h"
#include "type/numbers.h"

namespace {

// The pair holder of a sorted view by order: (order value, element), named
// after the node; the shell keeps it without an alias entry.
Re<Holder> SorterType(Re<Column> order, const StdString& name) {
  // The name of the node that asked is suffixed, so node 42 yields a pair holder named
  // "42-SORTERTYPE".
  StdString text(name);
  text += "-SORTERTYPE";
  // The pair is built from the order column's value type and its holder, the value coming first as
  // the head.
  BuildHolder* holder = new BuildHolder(order->TypeOf(), order->HolderOf(), text);
  // Handed to the shell here because it has no node of its own; no alias entry is written, so no
  // later node can refer to it.
  Loader::AddDerived(*holder);
  return Re<Holder>(*holder);
}

// Search and seek nodes: bag, order, position, group.
Column* Ordered(int opcode, ByteCode& bytecode, const StdString& name) {
  // Operands come in the fixed node order bag, order, position, group; any change here shifts
  // every later read of the stream.
  Re<Bag> bag = Loader::GetBag(bytecode.GetNode());
  Re<Column> order = Loader::GetColumn(bytecode.GetNode());
  // Made between two reads because it needs the order column; it reads no bytecode itself, so the
  // stream position is unchanged.
  Re<Holder> sortertype = SorterType(order, name);
  Re<Column> position = Loader::GetColumn(bytecode.GetNode());
  Re<Column> group = Loader::GetColumn(bytecode.GetNode());
  // Only the four search and seek opcodes reach this switch, so the default branch covers both
  // seek opcodes.
  switch (opcode) {
    case OP_SEARCH_COLUMN_ASC:
    case OP_SEARCH_COLUMN_DESC:
      // The direction flag is true only for the ascending search opcode; the descending one gives
      // false.
      return new SearchColumn(bag, order, opcode == OP_SEARCH_COLUMN_ASC, position, group, sortertype, name);
    default:
      // The direction flag is true for the ascending seek opcode and false for the descending one.
      return new SeekColumn(bag, order, opcode == OP_SEEK_COLUMN_ASC, position, group, sortertype, name);
  }
}

}  // namespace

// Each case reads its operands in node order and leaves made null when the node makes no object;
// any opcode not listed returns false having read nothing, so the next phase can try it.
bool Loader::LoadByteCode2(int opcode, ByteCode& bytecode, const StdString& name, Re2<Object>& result) {
  Column* made = nullptr;
  switch (opcode) {
    case OP_NULL_COLUMN: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> type = GetType(bytecode.GetNode());
      // Operands are the holder, then the value type; the same pair, in the same order, opens the
      // forward, virtual and constant nodes.
      made = new NullColumn(holder, type, name);
      break;
    }
    case OP_FORWARD_COLUMN:
    case OP_FORWARD_COLUMN_CONST: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> type = GetType(bytecode.GetNode());
      // One column class serves both opcodes; only the constant opcode sets the flag.
      made = new ForwardColumn(holder, type, opcode == OP_FORWARD_COLUMN_CONST, name);
      break;
    }
    case OP_EXPORT_COLUMN:
      // Both operands are read and dropped so the stream stays aligned; no object is made, so the
      // node gets no alias entry and a later reference to it is refused.
      GetColumn(bytecode.GetNode());
      bytecode.GetString();
      break;
    case OP_IMPORT_COLUMN_WRITE:
    case OP_IMPORT_COLUMN_READ: {
      Re<Column> deflt = GetColumn(bytecode.GetNode());
      StdString origin = bytecode.GetString();
      StdString object = bytecode.GetString();
      // The origin is registered before the column is made, and the column gets both the origin
      // string and the value the registration returns.
      Natural o = Tiers_Register(origin);
      made = new ImportedColumn(deflt, opcode == OP_IMPORT_COLUMN_WRITE, origin, o, object);
      break;
    }
    case OP_SYSTEM_COLUMN:
    case OP_SYSTEM_COLUMN_CONST: {
      Re<Holder> parameter = GetHolder(bytecode.GetNode());
      Re<Holder> resultholder = GetHolder(bytecode.GetNode());
      StdString function = bytecode.GetString();
      // The plain opcode goes through the system-column maker, which gets handles; the constant
      // opcode goes through the operator-column class choice, which gets the holders themselves.
      if (opcode == OP_SYSTEM_COLUMN)
        made = Loader_SystemColumn(parameter, resultholder, function.c_str(), name);
      else
        made = Loader_MakeOperatorColumn(*parameter, *resultholder, function.c_str(), name);
      break;
    }
    case OP_VIRTUAL_COLUMN:
    case OP_VIRTUAL_COLUMN_CONST: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> type = GetType(bytecode.GetNode());
      made = new VirtualColumn(holder, type, opcode == OP_VIRTUAL_COLUMN_CONST, name);
      break;
    }
    case OP_IMPLEMENT_COLUMN: {
      Re<Column> implementation = GetColumn(bytecode.GetNode());
      Re<Column> variant = GetColumn(bytecode.GetNode());
      StdString descendant = bytecode.GetString();
      // Alters an already loaded variant column instead of making one, so this node gets no alias
      // entry.
      variant->Implement(descendant, implementation);
      break;
    }
    case OP_FORWARD_IMPLEMENT_COLUMN: {
      Re<Column> implementation = GetColumn(bytecode.GetNode());
      Re<Column> forward = GetColumn(bytecode.GetNode());
      // Like the implement node, this changes an earlier forward column and leaves made null.
      forward->Implement2(implementation);
      break;
    }
    case OP_DEREFERENCE_COLUMN: {
      Re<Column> row = GetColumn(bytecode.GetNode());
      Re<Column> column = GetColumn(bytecode.GetNode());
      made = new DereferenceColumn(row, column, name);
      break;
    }
    case OP_CONDITIONAL_COLUMN: {
      Re<Column> condition = GetColumn(bytecode.GetNode());
      Re<Column> iftrue = GetColumn(bytecode.GetNode());
      Re<Column> iffalse = GetColumn(bytecode.GetNode());
      // Both branches are checked against the condition's holder; a branch on records of another
      // kind ends the load here, before the column is made.
      Loader_CheckRecords("ConditionalColumn", name, opcode, condition->HolderOf(),
                          {iftrue->HolderOf(), iffalse->HolderOf()});
      made = new ConditionalColumn(condition, iftrue, iffalse, name);
      break;
    }
    case OP_FREE_COLUMN: {
      Re<Column> deflt = GetColumn(bytecode.GetNode());
      StdString object = bytecode.GetString();
      // Unlike the other columns, this one gets no node name, only the default column and the
      // object string.
      made = new FreeColumn(deflt, object);
      break;
    }
    case OP_NEST_COLUMN: {
      Re<Column> column = GetColumn(bytecode.GetNode());
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      made = new NestColumn(column, holder, name);
      break;
    }
    case OP_ENUMERATED_COLUMN: {
      // The count comes first and gives the number of branch columns that follow the selector; a
      // count of 0 makes a column with no branches and runs no check.
      Natural count = bytecode.GetNatural();
      Re<Column> ref = GetColumn(bytecode.GetNode());
      EnumeratedColumn::Columns columns;
      for (Natural i = 0; i < count; i++) {
        columns.push_back(GetColumn(bytecode.GetNode()));
        // Each branch is checked as soon as it is read, so a bad branch ends the load before the
        // remaining branches are read.
        Loader_CheckRecords("EnumeratedColumn", name, opcode, ref->HolderOf(), {columns[i]->HolderOf()});
      }
      made = new EnumeratedColumn(ref, columns, name);
      break;
    }
    case OP_SELF_COLUMN:
      made = new SelfColumn(GetHolder(bytecode.GetNode()), name);
      break;
    case OP_CONSTANT_COLUMN_BOOL_FALSE:
    case OP_CONSTANT_COLUMN_BOOL_TRUE:
    case OP_CONSTANT_COLUMN_NATURAL:
    case OP_CONSTANT_COLUMN_NUMBER:
    case OP_CONSTANT_COLUMN_STRING: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> type = GetType(bytecode.GetNode());
      if (opcode == OP_CONSTANT_COLUMN_NATURAL) {
        // Holder and type are read first for every constant; only then does the value operand
        // follow, read in the form that the opcode names.
        made = Loader_MakeConstantColumn(*holder, *type, bytecode.GetNatural(), name);
      } else if (opcode == OP_CONSTANT_COLUMN_NUMBER) {
        made = Loader_MakeConstantColumn(*holder, *type, bytecode.GetNumber(), name);
      } else if (opcode == OP_CONSTANT_COLUMN_STRING) {
        made = Loader_MakeConstantColumn(*holder, *type, bytecode.GetString(), name);
      } else {
        // The bool constants carry no value operand: the value is taken from the opcode alone,
        // true only for the true opcode.
        made = Loader_MakeConstantColumn(*holder, *type, opcode == OP_CONSTANT_COLUMN_BOOL_TRUE, name);
      }
      break;
    }
    case OP_SELECT_COLUMN: {
      Re<Holder> index = GetHolder(bytecode.GetNode());
      Re<Column> head = GetColumn(bytecode.GetNode());
      Re<Column> tail = GetColumn(bytecode.GetNode());
      made = new SelectColumn(index, head, tail, name);
      break;
    }
    case OP_KEY_COLUMN_LEFT:
    case OP_KEY_COLUMN_RIGHT:
      made = new KeyColumn(GetHolder(bytecode.GetNode()), opcode == OP_KEY_COLUMN_LEFT, name);
      break;
    case OP_SINGLETON_COLUMN: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> global = GetHolder(bytecode.GetNode());
      made = new SingletonColumn(holder, global, name);
      break;
    }
    case OP_INHERIT_COLUMN: {
      Re<Holder> ancestor = GetHolder(bytecode.GetNode());
      Re<Holder> type = GetHolder(bytecode.GetNode());
      StdString descendant = bytecode.GetString();
      // Inherit is given the descendant before its code is asked for, and the column is named by
      // the descendant string, not by the node name.
      ancestor->Inherit(descendant, type);
      Natural code = ancestor->DescendantCode(descendant);
      made = new InheritColumn(ancestor, type, code, descendant);
      break;
    }
    case OP_PRIVATE_COLUMN: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      StdString descendant = bytecode.GetString();
      // The descendant code is looked up on the holder read by this same node.
      made = new PrivateColumn(holder, holder->DescendantCode(descendant), name);
      break;
    }
    case OP_IS_EMPTY_COLUMN: {
      Re<Holder> boolholder = GetHolder(bytecode.GetNode());
      Re<Column> column = GetColumn(bytecode.GetNode());
      made = new IsEmptyColumn(boolholder, column, name);
      break;
    }
    case OP_IS_BAG_EMPTY_COLUMN: {
      Re<Holder> boolholder = GetHolder(bytecode.GetNode());
      Re<Bag> bag = GetBag(bytecode.GetNode());
      made = new IsBagEmptyColumn(boolholder, bag, name);
      break;
    }
    case OP_AGGREGATE_COLUMN: {
      Re<Bag> bag = GetBag(bytecode.GetNode());
      Re<Column> column = GetColumn(bytecode.GetNode());
      StdString agregator = bytecode.GetString();
      // Only a number-typed column gets a Number aggregate; every other value type takes the
      // Natural one.
      if (column->TypeOf()->IsNumber())
        made = new AgregateColumn<Number>(bag, column, agregator, name);
      else
        made = new AgregateColumn<Natural>(bag, column, agregator, name);
      break;
    }
    case OP_SEARCH_COLUMN_ASC:
    case OP_SEARCH_COLUMN_DESC:
    case OP_SEEK_COLUMN_ASC:
    case OP_SEEK_COLUMN_DESC:
      made = Ordered(opcode, bytecode, name);
      break;
    case OP_LESS_COLUMN: {
      Re<Holder> boolholder = GetHolder(bytecode.GetNode());
      Re<Holder> paramholder = GetHolder(bytecode.GetNode());
      made = new LessColumn(boolholder, paramholder, name);
      break;
    }
    case OP_EQUAL_COLUMN: {
      Re<Holder> boolholder = GetHolder(bytecode.GetNode());
      Re<Column> left = GetColumn(bytecode.GetNode());
      Re<Column> right = GetColumn(bytecode.GetNode());
      made = new EqualColumn(boolholder, left, right, name);
      break;
    }
    case OP_CONTAINS_COLUMN:
    case OP_CONTAINS_COLUMN_GROUP: {
      Re<Holder> boolholder = GetHolder(bytecode.GetNode());
      Re<Bag> bag = GetBag(bytecode.GetNode());
      Re<Column> column = GetColumn(bytecode.GetNode());
      Re<Column> ref;
      // Only the group variant has a fourth operand; the plain one leaves ref as an empty handle.
      if (opcode == OP_CONTAINS_COLUMN_GROUP) ref = GetColumn(bytecode.GetNode());
      made = new ContainsColumn(boolholder, bag, column, ref, name);
      break;
    }
    case OP_COUNT_COLUMN: {
      Re<Bag> source = GetBag(bytecode.GetNode());
      Re<Holder> naturalholder = GetHolder(bytecode.GetNode());
      made = new CountColumn(source, naturalholder, name);
      break;
    }
    case OP_RANDOM_COLUMN: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Holder> numberholder = GetHolder(bytecode.GetNode());
      made = new RandomColumn(holder, numberholder, name);
      break;
    }
    case OP_UNIQUE_COLUMN:
      made = new UniqueColumn(GetBag(bytecode.GetNode()), name);
      break;
    case OP_RECNO_COLUMN: {
      Re<Holder> naturalholder = GetHolder(bytecode.GetNode());
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      made = new RecnoColumn(naturalholder, holder, name);
      break;
    }
    case OP_NEW_COLUMN: {
      Re<Holder> holder = GetHolder(bytecode.GetNode());
      Re<Column> column = GetColumn(bytecode.GetNode());
      made = new NewColumn(holder, column, name);
      break;
    }
    case OP_ELSE_COLUMN: {
      Re<Column> column = GetColumn(bytecode.GetNode());
      Re<Column> ifnull = GetColumn(bytecode.GetNode());
      made = new ElseColumn(column, ifnull, name);
      break;
    }
    case OP_STORED_COLUMN:
      made = new StoredColumn(GetColumn(bytecode.GetNode()), name);
      break;
    default:
      return false;
  }
  // Nodes that changed earlier objects leave made null, so result stays empty and the caller
  // writes no alias entry.
  if (made) result.Install(made);
  // True even when nothing was made: the opcode was claimed and its operands consumed.
  return true;
}
