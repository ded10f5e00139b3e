// Loading column, bag and method nodes: every node kind printed as the
// object it made, with its fields; the derived objects and their order; the
// load-time answers the binders and idioms rely on; the registered tiers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "connect/client.h"
#include "main/bytecode.h"
#include "main/configra.h"
#include "main/run.h"
#include "objects/bag.h"
#include "objects/binaryco.h"
#include "objects/column.h"
#include "objects/loader.h"
#include "objects/method.h"
#include "runtime/shareabl.h"
#include "support/loadprog.h"
#include "support/objprint.h"
#include "support/warnlog.h"
#include "tierwriter.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Fixture for the node-kind tests. Each test writes HOLDERS plus its own nodes, runs Run::Load and
// compares one description per made object. The number a description shows is the node's index,
// not the object's position. A node that makes no object still takes an index: EXPORT_COLUMN at
// node 12 in ColumnNodes makes nothing, so the next unnamed column is printed as 16.
class LoadKindsTest : public SharedLoadProgramTest {
 protected:
  // The objects Run::Load made, one line each, in load order, without the
  // holders the program declares first.
  static std::vector<std::string> Objects(size_t skip) {
    // Starts at position skip of Run::Objects(), so Objects(9) leaves out the nine holders HOLDERS
    // declares; a skip past the end gives an empty list.
    std::vector<std::string> lines;
    for (size_t i = skip; i < Run::Objects().size(); i++) lines.push_back(DescribeObject(*Run::Objects()[i]));
    return lines;
  }
};

// The holders every program below starts with (9 objects).
const char* const HOLDERS = R"(version 13
g: GLOBAL_HOLDER
b: BOOL_HOLDER
n: NATURAL_HOLDER
x: NUMBER_HOLDER
s: STRING_HOLDER
f: FREE_HOLDER "Customer"
v: VIRTUAL_HOLDER "Shape"
fn: BUILD_HOLDER f n
ns: BUILD_HOLDER n s
)";

// Each program line is one node, and a parenthesized or bracketed operand inside a line takes an
// index of its own before the node that uses it.
TEST_F(LoadKindsTest, ColumnNodes) {
  // After the nine holders, c is node 9. Nodes 12 (export), 20 to 22 (the implement nodes) and
  // 26-style numbering gaps come from nodes that leave no entry in Run::Objects().
  Program(std::string(HOLDERS) + R"(
c: NULL_COLUMN f n
fw: FORWARD_COLUMN f n
fwc: FORWARD_COLUMN_CONST f s
EXPORT_COLUMN c "Customer_Age"
IMPORT_COLUMN_WRITE c "Main" "Customer_Balance"
IMPORT_COLUMN_READ c "FILER" "Customer_Size"
IMPORT_COLUMN_READ c "Main" "Customer_Rank"
vc: VIRTUAL_COLUMN v n
VIRTUAL_COLUMN_CONST fn s
ic: INHERIT_COLUMN v f "Square"
INHERIT_COLUMN v ns "Circle"
IMPLEMENT_COLUMN c vc "Square"
IMPLEMENT_COLUMN fw vc "Square"
FORWARD_IMPLEMENT_COLUMN c fw
PRIVATE_COLUMN v "Circle"
k: KEY_COLUMN_LEFT fn
t: KEY_COLUMN_RIGHT fn
DEREFERENCE_COLUMN k c
e: IS_EMPTY_COLUMN b c
CONDITIONAL_COLUMN e c fw
FREE_COLUMN c "Customer_Score"
NEST_COLUMN c fn
ENUMERATED_COLUMN c [c fw c]
ENUMERATED_COLUMN c [fw]
self: SELF_COLUMN f
SINGLETON_COLUMN f g
LESS_COLUMN b ns
eq: EQUAL_COLUMN b c t
ELSE_COLUMN c fw
STORED_COLUMN c
RANDOM_COLUMN f x
RECNO_COLUMN s f
ns_s: NULL_COLUMN ns s
NEW_COLUMN f ns_s
bag: NULL_BAG f n
xs: NULL_COLUMN n x
IS_BAG_EMPTY_COLUMN b bag
AGGREGATE_COLUMN bag xs "Sum"
AGGREGATE_COLUMN bag t "Product"
SEARCH_COLUMN_ASC bag xs c self
SEEK_COLUMN_DESC bag xs c self
CONTAINS_COLUMN b bag c
CONTAINS_COLUMN_GROUP b bag c self
COUNT_COLUMN bag n
UNIQUE_COLUMN bag
)");
  // Loads the program just written by Program; the checks below read only what this call left
  // behind.
  Run::Load();
  // Imported columns are named by their second string and number their
  // origins from 1 in registration order; the inherit column is named by
  // its descendant; a second implementation of a descendant is ignored; the
  // sorter types come before their search and seek columns; aggregates over
  // naturals whatever the aggregator's name.
  EXPECT_THAT(Objects(9),
              ElementsAreArray<std::string>(
                  {"NullColumn 9 holder=Customer type=#natural",
                   "ForwardColumn 10 holder=Customer type=#natural isconst=0 implementation=9",
                   "ForwardColumn 11 holder=Customer type=#string isconst=1 implementation=-",
                   "ImportedColumn Customer_Balance deflt=9 changable=1 origin='Main' o=1",
                   "ImportedColumn Customer_Size deflt=9 changable=0 origin='FILER' o=2",
                   "ImportedColumn Customer_Rank deflt=9 changable=0 origin='Main' o=1",
                   "VirtualColumn 16 holder=Shape type=#natural constant=0 choices={0:9}",
                   "VirtualColumn 17 holder=#product(Customer,#natural) type=#string constant=1 choices={}",
                   "InheritColumn Square ancestor=Shape type=Customer descendant=0",
                   "InheritColumn Circle ancestor=Shape type=#product(#natural,#string) descendant=1",
                   "PrivateColumn 23 holder=Shape descendant=1",
                   "KeyColumn 24 holder=#product(Customer,#natural) ishead=1",
                   "KeyColumn 25 holder=#product(Customer,#natural) ishead=0",
                   "DereferenceColumn 26 row=24 column=9",
                   "IsEmptyColumn 27 boolholder=#bool column=9",
                   "ConditionalColumn 28 condition=27 iftrue=9 iffalse=10 isstatic=-1",
                   "FreeColumn Customer_Score deflt=9",
                   "NestColumn 30 column=9 holder=#product(Customer,#natural)",
                   "EnumeratedColumn 31 ref=9 columns=[9 10 9]",
                   "EnumeratedColumn 32 ref=9 columns=[10]",
                   "SelfColumn 33 holder=Customer type=Customer",
                   "SingletonColumn 34 holder=Customer type=#global",
                   "LessColumn 35 boolholder=#bool paramholder=#product(#natural,#string)",
                   "EqualColumn 36 boolholder=#bool left=9 right=25",
                   "ElseColumn 37 column=9 ifnull=10",
                   "StoredColumn 38 column=9",
                   "RandomColumn 39 holder=Customer type=#number",
                   "RecnoColumn 40 holder=Customer type=#string",
                   "NullColumn 41 holder=#product(#natural,#string) type=#string",
                   "NewColumn 42 holder=Customer column=41",
                   "NullBag 43 holder=Customer base=#natural",
                   "NullColumn 44 holder=#natural type=#number",
                   "IsBagEmptyColumn 45 boolholder=#bool bag=43",
                   "AgregateColumn<Number> 46 bag=43 column=44 agregator='Sum'",
                   "AgregateColumn<unsigned int> 47 bag=43 column=25 agregator='Product'",
                   "BuildHolder 48-SORTERTYPE head=#number tail=#natural",
                   "SearchColumn 48 bag=43 order=44 ascending=1 position=9 group=33 sortertype=48-SORTERTYPE",
                   "BuildHolder 49-SORTERTYPE head=#number tail=#natural",
                   "SeekColumn 49 bag=43 order=44 ascending=0 position=9 group=33 sortertype=49-SORTERTYPE",
                   "ContainsColumn 50 boolholder=#bool bag=43 column=9 ref=-",
                   "ContainsColumn 51 boolholder=#bool bag=43 column=9 ref=33",
                   "CountColumn 52 source=43 naturalholder=#natural",
                   "UniqueColumn 53 bag=43"}));
  // Warnings() being empty shows that none of these nodes, including the ignored second
  // IMPLEMENT_COLUMN, is reported.
  EXPECT_THAT(Warnings(), ElementsAre());
  // Tiers are listed once each, in the order their first import names them, even though "Main" is
  // imported twice.
  EXPECT_THAT(Tiers_All(), ElementsAre("Main", "FILER"));
  // FILER is the second tier registered, matching o=2 on Customer_Size; BagNodes, which never
  // imports FILER, gets 0 here.
  EXPECT_EQ(Tiers_Filer(), 2u);
}

// Runs the column test's pattern for bag nodes. The two FORWARD_IMPLEMENT_BAG nodes show the
// forward bag keeping the later implementation, which here is fb itself (implementation=14).
TEST_F(LoadKindsTest, BagNodes) {
  // Imported bags 17 and 18 print by their names, and EXPORT_BAG at 16 and the implement nodes 22
  // to 24 leave gaps in the numbering. The last EQUAL_BAG's inline string constant becomes node
  // 38.
  Program(std::string(HOLDERS) + R"(
c: NULL_COLUMN f n
k: KEY_COLUMN_LEFT fn
t: KEY_COLUMN_RIGHT fn
e: IS_EMPTY_COLUMN b c
nb: NULL_BAG f n
fb: FORWARD_BAG f n
FORWARD_BAG_CONST f s
EXPORT_BAG nb "Customer_Orders"
IMPORT_BAG_WRITE f n "Main" "Customer_Lines"
IMPORT_BAG_READ f n "Archive" "Customer_Old"
vb: VIRTUAL_BAG v n
VIRTUAL_BAG_CONST fn s
INHERIT_COLUMN v f "Square"
IMPLEMENT_BAG nb vb "Square"
FORWARD_IMPLEMENT_BAG nb fb
FORWARD_IMPLEMENT_BAG fb fb
DEREFERENCE_BAG k nb
CONDITIONAL_BAG e nb fb
FREE_BAG f n "Customer_Tags"
nest: NEST_BAG nb fn
ENUMERATED_BAG c [nb fb]
SELF_BAG f
NULL_BAG b n
CONSTANT_BAG c n
UNION_BAG nest nb
ns_x: NULL_COLUMN n x
PROJECT_BAG nb ns_x
SEQUENCE_BAG [nb fb nb]
EQUAL_BAG nb ns_x c c
EQUAL_BAG nb ns_x (CONSTANT_COLUMN_STRING f x "__IN_INTERSECTION__") c
)");
  // Loads the bag program; its one expected warning is checked against Warnings() below.
  Run::Load();
  // The forward bag takes the last implementation; the sorter types come
  // before their equal bags; a string-marked index makes the bag ephemeral.
  std::vector<std::string> objects = Objects(9);
  // Position 26 after the holders is the CONSTANT_COLUMN_STRING object at node 38. It sits between
  // EqualBag 37 and the sorter type of EqualBag 39, and it is taken out so the list below can skip
  // it. The last EqualBag still names it as index=38.
  objects.erase(objects.begin() + 26);  // the marker's constant column
  EXPECT_THAT(objects,
              ElementsAreArray<std::string>(
                  {"NullColumn 9 holder=Customer type=#natural",
                   "KeyColumn 10 holder=#product(Customer,#natural) ishead=1",
                   "KeyColumn 11 holder=#product(Customer,#natural) ishead=0",
                   "IsEmptyColumn 12 boolholder=#bool column=9",
                   "NullBag 13 holder=Customer base=#natural",
                   "ForwardBag 14 holder=Customer type=#natural isconst=0 implementation=14",
                   "ForwardBag 15 holder=Customer type=#string isconst=1 implementation=-",
                   "ImportedBag Customer_Lines holder=Customer base=#natural changable=1 origin='Main' o=1",
                   "ImportedBag Customer_Old holder=Customer base=#natural changable=0 origin='Archive' o=2",
                   "VirtualBag 19 holder=Shape base=#natural constant=0 choices={0:13}",
                   "VirtualBag 20 holder=#product(Customer,#natural) base=#string constant=1 choices={}",
                   "InheritColumn Square ancestor=Shape type=Customer descendant=0",
                   "DereferenceBag 25 reference=10 bag=13",
                   "ConditionalBag 26 condition=12 iftrue=13 iffalse=14",
                   "FreeBag Customer_Tags holder=Customer base=#natural",
                   "NestBag 28 source=13 base=#product(Customer,#natural)",
                   "EnumeratedBag 29 ref=9 bags=[13 14]",
                   "SelfBag 30 holder=Customer",
                   "NullBag 31 holder=#bool base=#natural",
                   "ConstantBag 32 count=9 base=#natural",
                   "UnionBag 33 groups=28 lists=13",
                   "NullColumn 34 holder=#natural type=#number",
                   "ProjectBag 35 bag=13 function=34 ephemeral=0",
                   "SequenceBag 36 bags=[13 14 13]",
                   "BuildHolder 37-SORTERTYPE head=#number tail=#natural",
                   "EqualBag 37 bag=13 order=34 index=9 group=9 sortertype=37-SORTERTYPE ephemeral=0",
                   "BuildHolder 39-SORTERTYPE head=#number tail=#natural",
                   "EqualBag 39 bag=13 order=34 index=38 group=9 sortertype=39-SORTERTYPE ephemeral=1"}));
  // The warning names the bag by its node index, the same 39 its description shows with
  // ephemeral=1.
  EXPECT_THAT(Warnings(), ElementsAre("Ephemeral EqualBag 39"));
  // Archive registers second, after Main, as the o=2 on Customer_Old shows.
  EXPECT_THAT(Tiers_All(), ElementsAre("Main", "Archive"));
  EXPECT_EQ(Tiers_Filer(), 0u);
}

// Method nodes follow the same numbering. EXPORT_METHOD (15), IMPLEMENT_METHOD (20) and
// FORWARD_IMPLEMENT_METHOD (21) make no object, so the inherit column prints by its descendant's
// name and the next method is 22.
TEST_F(LoadKindsTest, MethodNodes) {
  Program(std::string(HOLDERS) + R"(
c: NULL_COLUMN f n
k: KEY_COLUMN_LEFT fn
e: IS_EMPTY_COLUMN b c
nb: NULL_BAG f n
m: NULL_METHOD f
fm: FORWARD_METHOD f
EXPORT_METHOD m "Customer_Touch"
IMPORT_METHOD f "Main" "Customer_Send"
SYSTEM_METHOD f "Customer::Archive"
vm: VIRTUAL_METHOD v
INHERIT_COLUMN v f "Square"
IMPLEMENT_METHOD m vm "Square"
FORWARD_IMPLEMENT_METHOD m fm
DEREFERENCE_METHOD k m
CONDITIONAL_METHOD e m fm
SEQUENCE_METHOD [m fm]
SEQUENCE_METHOD []
REMOVE_METHOD nb c c
INSERT_METHOD nb c c
ASSIGN_METHOD c c c
NEW_DEREFERENCE_METHOD fn f m
NEW_DEREFERENCE_METHOD f n m
BAG_METHOD nb m
)");
  // NEW_DEREFERENCE_METHOD's operands read as holder, addable, method. With fn f m, the addable
  // Customer equals m's holder, giving useindex=0. With f n m, the addable is #natural, giving
  // useindex=1.
  Run::Load();
  // useindex is true exactly when addable is not the method's holder.
  EXPECT_THAT(
      Objects(9),
      ElementsAreArray<std::string>(
          {"NullColumn 9 holder=Customer type=#natural",
           "KeyColumn 10 holder=#product(Customer,#natural) ishead=1",
           "IsEmptyColumn 11 boolholder=#bool column=9",
           "NullBag 12 holder=Customer base=#natural",
           "NopMethod 13 holder=Customer",
           "ForwardMethod 14 holder=Customer implementation=13",
           "ImportedMethod Customer_Send holder=Customer origin='Main' o=1",
           "SystemMethod 17 holder=Customer action='Customer::Archive'",
           "VirtualMethod 18 holder=Shape choices={0:13}",
           "InheritColumn Square ancestor=Shape type=Customer descendant=0",
           "DereferenceMethod 22 reference=10 method=13",
           "ConditionalMethod 23 condition=11 iftrue=13 iffalse=14",
           "SequenceMethod 24 methods=[13 14]",
           "SequenceMethod 25 methods=[]",
           "RemoveMethod 26 bag=12 group=9 recno=9",
           "InsertMethod 27 bag=12 group=9 recno=9",
           "AssignMethod 28 reference=9 left=9 right=9",
           "NewDereferenceMethod 29 holder=#product(Customer,#natural) addable=Customer method=13 useindex=0",
           "NewDereferenceMethod 30 holder=Customer addable=#natural method=13 useindex=1",
           "BagMethod 31 bag=12 method=13"}));
  // An empty SEQUENCE_METHOD and methods on a product holder load without any warning.
  EXPECT_THAT(Warnings(), ElementsAre());
}

// The basic kinds in the order the loader asks them: the label, the holder's
// name and the value type each gives a system column's class.
struct Basic {
  // label is the holder's name in HOLDERS, holder is the name the loader prints for it, and type
  // is the C++ value type that appears inside the column class's template arguments.
  std::string label, holder, type;
};
// The rows' order fixes the order of the generated SYSTEM_COLUMN nodes below, and so the node
// number each expected line carries.
const Basic BASICS[] = {{"x", "#number", "Number"},
                        {"s", "#string", "String"},
                        {"n", "#natural", "unsigned int"},
                        {"b", "#bool", "bool"}};

// Builds the program and its expected descriptions together, numbering nodes by hand. Three
// hand-written nodes take indexes 9 to 11, then 16 unary signatures and 64 binary ones follow.
TEST_F(LoadKindsTest, SystemColumnClasses) {
  // The global holder takes any result; a holder of no basic kind that is
  // not a pair gives a view column; every unary and binary signature loads.
  std::string program = std::string(HOLDERS) + "SYSTEM_COLUMN g f \"Run::Utilization\"\n" +
                        "SYSTEM_COLUMN f s \"Window::Title\"\nSYSTEM_COLUMN v b \"Window::Shown\"\n";
  // In SYSTEM_COLUMN the first operand is the parameter holder and the second is the result:
  // "SYSTEM_COLUMN f s" prints holder=Customer resultholder=#string.
  std::vector<std::string> expected = {
      "SystemColumn 9 holder=#global naturalholder=Customer function='Run::Utilization' period=10",
      "SystemViewColumn<String> 10 holder=Customer resultholder=#string function='Window::Title'",
      "SystemViewColumn<bool> 11 holder=Shape resultholder=#bool function='Window::Shown'"};
  // The first generated node follows the three hand-written system columns at 9, 10 and 11.
  int node = 12;
  // Result kind is the outer loop and parameter kind the inner one. The first two nodes are
  // "SYSTEM_COLUMN x x" (node 12, SystemUnaryColumn<Number, Number>) and "SYSTEM_COLUMN s x" (node
  // 13, <Number, String>). The 16 unary nodes end at 27.
  for (const Basic& r : BASICS)
    for (const Basic& p : BASICS) {
      program += "SYSTEM_COLUMN " + p.label + " " + r.label + " \"F\"\n";
      expected.push_back("SystemUnaryColumn<" + r.type + ", " + p.type + "> " + std::to_string(node++) +
                         " resulttype=" + r.holder + " paramtype=" + p.holder + " function='F' period=0");
    }
  // Binary lines are collected apart and appended after all unary ones, so expected follows the
  // program's node order.
  std::vector<std::string> binary;
  for (const Basic& r : BASICS)
    for (const Basic& h : BASICS)
      for (const Basic& t : BASICS) {
        // The pair's printed name, e.g. "#product(#number,#string)" for h = x and t = s.
        std::string pair = "#product(" + h.holder + "," + t.holder + ")";
        program += "SYSTEM_COLUMN (BUILD_HOLDER " + h.label + " " + t.label + ") " + r.label + " \"G\"\n";
        // The inline BUILD_HOLDER takes the index before its column, so each binary signature uses
        // two indexes. The first pair holder is 28 and its column is 29.
        node++;  // the inline pair holder
        binary.push_back("SystemBinaryColumn<" + r.type + ", " + h.type + ", " + t.type + "> " +
                         std::to_string(node++) + " resulttype=" + r.holder + " paramtype=" + pair +
                         " function='G' period=0");
      }
  Program(program);
  Run::Load();
  // The inline pair holders describe themselves as BuildHolder objects, which have no expected
  // lines. They are filtered out so only the columns are compared.
  std::vector<std::string> objects = Objects(9), columns;
  for (const std::string& line : objects)
    if (line.rfind("BuildHolder", 0) != 0) columns.push_back(line);
  for (const std::string& line : binary) expected.push_back(line);
  EXPECT_THAT(columns, ElementsAreArray(expected));
}

// Constant nodes of each basic kind carry their value in the description. -1.5 prints as -1500000,
// so a Number's constant shows as an integer a million times the decimal value.
TEST_F(LoadKindsTest, ConstantNodes) {
  // A number out of range loads as the invalid number.
  Program(std::string("unchecked\n") + HOLDERS + R"(
CONSTANT_COLUMN_BOOL_FALSE f b
CONSTANT_COLUMN_BOOL_TRUE f b
CONSTANT_COLUMN_NATURAL f n 42
CONSTANT_COLUMN_NUMBER f x -1.5
CONSTANT_COLUMN_NUMBER f x {0 0x7fffffff}
CONSTANT_COLUMN_STRING f s "__IN_RANGE__"
)");
  // Loads the constants; a failed load would end the test before the description check.
  Run::Load();
  EXPECT_THAT(
      Objects(9),
      ElementsAre("ConstantColumn<bool> 9 holder=Customer typeholder=#bool constant=0",
                  "ConstantColumn<bool> 10 holder=Customer typeholder=#bool constant=1",
                  "ConstantColumn<unsigned int> 11 holder=Customer typeholder=#natural constant=42",
                  "ConstantColumn<Number> 12 holder=Customer typeholder=#number constant=-1500000",
                  "ConstantColumn<Number> 13 holder=Customer typeholder=#number constant='invalid'",
                  "ConstantColumn<String> 14 holder=Customer typeholder=#string constant='__IN_RANGE__'"));
}

// Checks the alias table alone, without Run::Load. AliasTable reads DEFAULT.tier from node 16 on.
// The inherit column (16) shows its descendant's name, and the inline virtual column (18), the
// inline virtual bag (22) and the self column (28) show their numbers. Every export, implement and
// forward-implement node shows "-".
TEST_F(LoadKindsTest, ExportAndImplementNodesLeaveNoEntry) {
  Program(std::string(HOLDERS) + R"(
c: NULL_COLUMN f n
fc: FORWARD_COLUMN f n
bag: NULL_BAG f n
fb: FORWARD_BAG f n
m: NULL_METHOD f
fm: FORWARD_METHOD f
vm: VIRTUAL_METHOD v
INHERIT_COLUMN v f "Square"
EXPORT_COLUMN c "A"
IMPLEMENT_COLUMN c (VIRTUAL_COLUMN v n) "Square"
FORWARD_IMPLEMENT_COLUMN c fc
EXPORT_BAG bag "B"
IMPLEMENT_BAG bag (VIRTUAL_BAG v n) "Square"
FORWARD_IMPLEMENT_BAG bag fb
EXPORT_METHOD m "C"
IMPLEMENT_METHOD m vm "Square"
FORWARD_IMPLEMENT_METHOD m fm
last: SELF_COLUMN f
)");
  EXPECT_EQ(AliasTable(PathOf("DEFAULT.tier"), 16),
            "16:Square 17:- 18:18 19:- 20:- 21:- 22:22 23:- 24:- 25:- 26:- 27:- 28:28");
}

// Constant system columns whose signature has an operator function load as BinaryColumn. Those
// whose signature has none fall back to a NullColumn with a warning.
TEST_F(LoadKindsTest, OperatorColumnsThroughTheLoader) {
  // The extra holders ss and bs are nodes 9 and 10. The String::Mid line's nested BUILD_HOLDERs
  // are nodes 13 and 14, ahead of its column at 15.
  Program(std::string(HOLDERS) + R"(
ss: BUILD_HOLDER s s
bs: BUILD_HOLDER b s
SYSTEM_COLUMN_CONST ss b "String::Contains"
SYSTEM_COLUMN_CONST bs b "String::Contains"
SYSTEM_COLUMN_CONST (BUILD_HOLDER (BUILD_HOLDER s n) n) x "String::Mid"
SYSTEM_COLUMN_CONST g x "Run::Nothing"
)");
  Run::Load();
  // Skips the nine HOLDERS objects plus ss and bs, so the list starts at the first system column.
  // The inline pair holders then print by their names, not by numbers.
  std::vector<std::string> objects = Objects(11);
  EXPECT_THAT(objects,
              ElementsAre("BinaryColumn<bool, String, String> 11 holder=#product(#string,#string) type=#bool",
                          "BinaryColumn<bool, bool, String> 12 holder=#product(#bool,#string) type=#bool",
                          "BuildHolder #product(#string,#natural) head=#string tail=#natural",
                          "BuildHolder #product(#product(#string,#natural),#natural)"
                          " head=#product(#string,#natural) tail=#natural",
                          "NullColumn 15 holder=#product(#product(#string,#natural),#natural) type=#number",
                          "NullColumn 16 holder=#global type=#number"));
  // The table's function, and the placeholder for a signature without one.
  auto* bss = dynamic_cast<BinaryColumn<bool, String, String>*>(Run::Objects()[11].Get());
  // Positions 11 and 12 of Run::Objects() are the two BinaryColumn nodes. dynamic_cast gives null
  // if the loader made another class there.
  auto* bbs = dynamic_cast<BinaryColumn<bool, bool, String>*>(Run::Objects()[12].Get());
  // Stops the test before the function checks would dereference a null pointer.
  ASSERT_TRUE(bss && bbs);
  // With (#string,#string) the function is the one Loader_GetFunctionBSS finds by name. With
  // (#bool,#string) no such function exists, and the column holds Loader_DummyBinary's Get.
  EXPECT_EQ(bss->function, Loader_GetFunctionBSS("String::Contains"));
  EXPECT_EQ(bbs->function, (&Loader_DummyBinary<bool, bool, String>::Get));
  EXPECT_THAT(Warnings(),
              ElementsAre("System column of unknown type: String::Mid, using NullColumn instead",
                          "System column of unknown type: Run::Nothing, using NullColumn instead"));
}

// Conditional and enumerated nodes whose operands are on holders with
// alike records load: a second natural or global holder, a second pair of
// the same parts, a sequence of no methods as a branch.
TEST_F(LoadKindsTest, OperandsOnAlikeHoldersLoad) {
  // Branches and selectors live on distinct holders of equal shape: n and n2, g and g2, fn and
  // fn2. That difference alone is not refused, and the empty method sequence passes as a branch.
  Program(std::string(HOLDERS) + R"(
n2: NATURAL_HOLDER
g2: GLOBAL_HOLDER
fn2: BUILD_HOLDER f n
CONDITIONAL_METHOD (NULL_COLUMN n2 b) (NULL_METHOD n) (NULL_METHOD n2)
CONDITIONAL_METHOD (NULL_COLUMN fn b) (SEQUENCE_METHOD []) (NULL_METHOD fn2)
CONDITIONAL_COLUMN (NULL_COLUMN g2 b) (NULL_COLUMN g n) (NULL_COLUMN g2 n)
CONDITIONAL_BAG (NULL_COLUMN fn2 b) (NULL_BAG fn n) (NULL_BAG fn2 n)
ENUMERATED_COLUMN (NULL_COLUMN n n) [(NULL_COLUMN n2 s) (NULL_COLUMN n s)]
)");
  // Success here means the load returns and Warnings() stays empty; no object descriptions are
  // checked.
  Run::Load();
  EXPECT_THAT(Warnings(), ElementsAre());
}

using LoadKindsDeathTest = LoadKindsTest;

// Each row runs Run::Load inside EXPECT_EXIT, which runs it in a child process, and expects
// SIGABRT with the given report on stderr.
TEST_F(LoadKindsDeathTest, EmptyListsHaveNoHolder) {
  // An enumerated column without members ends the load when it is made; an
  // enumerated bag without members loads, and asking it for the holder its
  // first member would give ends the load.
  struct Row {
    const char* nodes;
    const char* error;
  };
  // In the second row the bag itself loads; only PROJECT_BAG, asking e for its holder, aborts the
  // load.
  const Row rows[] = {
      {"e: ENUMERATED_COLUMN (NULL_COLUMN f n) []\n", "Error #6en14"},
      {"e: ENUMERATED_BAG (NULL_COLUMN f n) []\nPROJECT_BAG e (NULL_COLUMN n n)\n", "Error #6en14"},
  };
  // Each iteration writes a fresh program, so the second row does not build on the first.
  for (const Row& row : rows) {
    Program(std::string(HOLDERS) + row.nodes);
    EXPECT_EXIT(Run::Load(), testing::KilledBySignal(SIGABRT), std::string(row.error) + "\n") << row.nodes;
  }
}

// A conditional or enumerated node whose condition or selector is defined
// on records of another kind than its branches': the load ends at that
// node, before any run-time is made, with the warning naming it and a fatal
// report at the node's opcode (the enumerated bag's own key check at its
// line). The conditions are a pair's, a free and a natural holder's column;
// a branch on other records than its sibling's.
TEST_F(LoadKindsDeathTest, OperandsOnAnotherHoldersRecordsAreRefused) {
  // Each row builds its node from three inline operands, numbered 9, 10 and 11, so the refused
  // outer node is always 12.
  struct Row {
    const char* nodes;
    const char* kind;
    int node;           // the refused node's index (the holders are 0 to 8)
    const char* error;  // the fatal report
  };
  // The expected report depends on the node kind, not on which operand differs. Every
  // ConditionalMethod row expects #7lo202, and every ConditionalColumn row expects #7lo77.
  const Row rows[] = {
      {"CONDITIONAL_METHOD (NULL_COLUMN fn b) (NULL_METHOD f) (NULL_METHOD f)", "ConditionalMethod", 12, "Error #7lo202"},
      {"CONDITIONAL_METHOD (NULL_COLUMN f b) (NULL_METHOD n) (NULL_METHOD n)", "ConditionalMethod", 12, "Error #7lo202"},
      {"CONDITIONAL_METHOD (NULL_COLUMN n b) (NULL_METHOD f) (NULL_METHOD f)", "ConditionalMethod", 12, "Error #7lo202"},
      {"CONDITIONAL_METHOD (NULL_COLUMN f b) (NULL_METHOD f) (NULL_METHOD fn)", "ConditionalMethod", 12, "Error #7lo202"},
      {"CONDITIONAL_COLUMN (NULL_COLUMN fn b) (NULL_COLUMN f n) (NULL_COLUMN f n)", "ConditionalColumn", 12, "Error #7lo77"},
      {"CONDITIONAL_COLUMN (NULL_COLUMN f b) (NULL_COLUMN f n) (NULL_COLUMN n n)", "ConditionalColumn", 12, "Error #7lo77"},
      {"CONDITIONAL_BAG (NULL_COLUMN fn b) (NULL_BAG f n) (NULL_BAG f n)", "ConditionalBag", 12, "Error #7lo141"},
      {"CONDITIONAL_BAG (NULL_COLUMN n b) (NULL_BAG n n) (NULL_BAG f n)", "ConditionalBag", 12, "Error #7lo141"},
      {"ENUMERATED_COLUMN (NULL_COLUMN f n) [(NULL_COLUMN f n) (NULL_COLUMN fn n)]", "EnumeratedColumn", 12, "Error #7lo80"},
      {"ENUMERATED_BAG (NULL_COLUMN f n) [(NULL_BAG f n) (NULL_BAG fn n)]", "EnumeratedBag", 12, "Error #7en25"},
  };
  for (const Row& row : rows) {
    Program(std::string(HOLDERS) + row.nodes + "\n");
    // Emptying warnings.log before each row keeps an earlier row's lines out of the warning check
    // after it.
    WriteFileText(PathOf("warnings.log"), "");
    EXPECT_EXIT(Run::Load(), testing::KilledBySignal(SIGABRT), std::string(row.error) + "\n")
        << row.nodes;
    // The warning is "Byte code wrong - ", then the description's class name, then the node index.
    EXPECT_THAT(Warnings(), ElementsAre("Byte code wrong - " + std::string(row.kind) + " - " +
                                        std::to_string(row.node)))
        << row.nodes;
  }
}

// A SYSTEM_COLUMN whose parameter or result is not a basic kind, or a pair of basic kinds, ends
// the load. The report carries the number given for the row.
TEST_F(LoadKindsDeathTest, SystemColumnsOfNoBasicKind) {
  // Each row: parameter holder, result holder, the fatal line.
  struct Row {
    std::string parameter, result;
    int line;
  };
  // The first three rows have the non-basic result f. Their parameters are a natural, a declared
  // pair, and an inline pair of two free holders.
  std::vector<Row> rows = {{"n", "f", 783}, {"fn", "f", 939}, {"(BUILD_HOLDER f f)", "f", 939}};
  // Indexed by result kind in BASICS order, for pairs whose head is not basic.
  const int headnotbasic[] = {832, 879, 926, 974};
  // Indexed as [result][head] in BASICS order, for pairs whose head is basic and whose tail is the
  // free holder f.
  const int tailnotbasic[4][4] = {
      {806, 817, 828, 840}, {853, 864, 875, 887}, {900, 911, 922, 934}, {948, 959, 970, 982}};
  // Per result kind this adds two head-not-basic rows, f and fn as head, sharing one number, plus
  // four tail-not-basic rows. With the first three rows that makes 27 rows.
  for (int r = 0; r < 4; r++) {
    rows.push_back({"(BUILD_HOLDER f n)", BASICS[r].label, headnotbasic[r]});
    rows.push_back({"(BUILD_HOLDER fn fn)", BASICS[r].label, headnotbasic[r]});
    for (int h = 0; h < 4; h++)
      rows.push_back({"(BUILD_HOLDER " + BASICS[h].label + " f)", BASICS[r].label, tailnotbasic[r][h]});
  }
  // Each row loads its own one-node program in a child process, which must abort with "Error #6lo"
  // followed by the row's number.
  for (const Row& row : rows) {
    Program(std::string(HOLDERS) + "SYSTEM_COLUMN " + row.parameter + " " + row.result + " \"F\"\n");
    EXPECT_EXIT(Run::Load(), testing::KilledBySignal(SIGABRT), "Error #6lo" + std::to_string(row.line) + "\n")
        << row.parameter << " " << row.result;
  }
}

}  // namespace
