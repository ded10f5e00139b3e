// The writer's table of node kinds: each opcode's operands in file order,
// their roles (the names the loader reads them into), the kind of object
// the loader makes of it and what that object is.
#include <cstring>

#include "tierwriter.h"

namespace {

// Each entry gives the code, the name, one character per operand, the kind of object made ('H',
// 'C', 'B', 'M', or '-' for none) and the space-separated roles. Codes fall in groups: 0, then
// holders 16–24, columns 64–111, bags 128–151 and methods 192–208. 134 and the gaps between groups
// have no entry. Where the operand characters hold a '#', as in "#Cc" with roles "ref columns",
// there is one character more than there are roles. So roles can't be paired with characters by
// position.
const TierOpcode OPCODES[] = {
    {0, "EOF", "", '-', "", "a node without operands that makes nothing (the header's node count ends the stream)"},

    {16, "GLOBAL_HOLDER", "", 'H', "", "the holder with exactly one record, on which the program's global values are defined"},
    {17, "BOOL_HOLDER", "", 'H', "", "the holder of booleans"},
    {18, "NATURAL_HOLDER", "", 'H', "", "the natural holder (`ConstantHolder`): its records are the positive naturals"},
    {19, "NUMBER_HOLDER", "", 'H', "", "the holder of fixed-point numbers"},
    {20, "STRING_HOLDER", "", 'H', "", "the holder of strings"},
    {21, "FREE_HOLDER", "S", 'H', "name",
     "the holder `name` of identities the program creates (a GUID and a local number)"},
    {22, "VIRTUAL_HOLDER", "S", 'H', "name",
     "the variant holder `name` (`VirtualHolder`); INHERIT_COLUMN nodes declare its descendants"},
    {23, "BUILD_HOLDER", "HH", 'H', "head tail",
     "the pair holder of `head` and `tail` records (`BuildHolder`), named \"#product(head,tail)\""},
    {24, "CONFIGURATION_HOLDER", "HS", '-', "node name", "binds the reserved name `name` to the holder `node`"},

    {64, "NULL_COLUMN", "HH", 'C', "holder type", "a column of `holder` with no value for any record; `type` holds its (absent) values"},
    {65, "FORWARD_COLUMN", "HH", 'C', "holder type",
     "a column of `holder` with values of `type`, named before its definition; FORWARD_IMPLEMENT_COLUMN binds it"},
    {66, "EXPORT_COLUMN", "CS", '-', "column name", "read and ignored by the loader"},
    {67, "IMPORT_COLUMN_WRITE", "CSS", 'C', "deflt origin object",
     "a changeable column whose values belong to the server tier `origin`, named `object`; `deflt` gives its holder, "
     "its value holder and the local default"},
    {68, "IMPORT_COLUMN_READ", "CSS", 'C', "deflt origin object", "the same, read-only"},
    {69, "CONFIGURATION_COLUMN", "CS", '-', "node name", "binds the reserved name `name` to the column `node`"},
    {70, "SYSTEM_COLUMN", "HHS", 'C', "parameter resultholder function",
     "the system value of the built-in name `function` on records of `parameter`, with values of `resultholder`; "
     "the class follows from the two holders' kinds (objects/loadsys.cpp)"},
    {71, "SYSTEM_COLUMN_CONST", "HHS", 'C', "parameter resultholder function",
     "the operator column of the built-in name `function` (a native function of the record's operands), chosen by "
     "the kinds of `parameter` and `resultholder` (objects/loadmake.cpp)"},
    {72, "VIRTUAL_COLUMN", "HH", 'C', "holder type",
     "a column of the variant holder `holder` (or of a pair headed by one) with values of `type`, implemented per "
     "descendant by IMPLEMENT_COLUMN"},
    {73, "VIRTUAL_COLUMN_CONST", "HH", 'C', "holder type", "the same, static"},
    {74, "IMPLEMENT_COLUMN", "CCS", '-', "implementation variant descendant",
     "makes `implementation` the column of the descendant named `descendant` in the virtual column `variant` (the "
     "first one stays)"},
    {75, "FORWARD_IMPLEMENT_COLUMN", "CC", '-', "implementation forward",
     "binds the forward column `forward` to `implementation` (a later binding replaces an earlier one)"},
    {76, "DEREFERENCE_COLUMN", "CC", 'C', "row column", "`column` evaluated on the record `row` gives"},
    {77, "CONDITIONAL_COLUMN", "CCC", 'C', "condition iftrue iffalse",
     "the value of `iftrue` where the boolean `condition` is true, else that of `iffalse`"},
    {78, "FREE_COLUMN", "CS", 'C', "deflt object",
     "a column whose values the application sets, exported and journalled as `object`; `deflt` gives its holder, "
     "its value holder and the value of a record never set"},
    {79, "NEST_COLUMN", "CH", 'C', "column holder",
     "the pair (record, value of `column` at it), a record of the pair holder `holder`"},
    {80, "ENUMERATED_COLUMN", "#Cc", 'C', "ref columns",
     "the value of the listed column that the natural `ref` gives picks (1 the first)"},
    {81, "SELF_COLUMN", "H", 'C', "holder", "the record itself, for every record of `holder`"},
    {82, "CONSTANT_COLUMN_BOOL_FALSE", "HH", 'C', "holder type", "false (a record of `type`) for every record of `holder`"},
    {83, "CONSTANT_COLUMN_BOOL_TRUE", "HH", 'C', "holder type", "true (a record of `type`) for every record of `holder`"},
    {84, "CONSTANT_COLUMN_NATURAL", "HHU", 'C', "holder type value",
     "the natural `value` (a record of `type`) for every record of `holder`"},
    {85, "CONSTANT_COLUMN_NUMBER", "HHN", 'C', "holder type value",
     "the number `value` (a record of `type`) for every record of `holder`"},
    {86, "CONSTANT_COLUMN_STRING", "HHS", 'C', "holder type value",
     "the text `value` (a record of `type`) for every record of `holder`"},
    {87, "SELECT_COLUMN", "HCC", 'C', "index head tail",
     "the pair (value of `head`, value of `tail`) as a record of the pair holder `index`; both columns are of one "
     "holder"},
    {88, "KEY_COLUMN_LEFT", "H", 'C', "holder", "the head of a record of the pair holder `holder`"},
    {89, "KEY_COLUMN_RIGHT", "H", 'C', "holder", "the tail of a record of the pair holder `holder`"},
    {90, "SINGLETON_COLUMN", "HH", 'C', "holder global",
     "the one record of the global holder `global`, for every record of `holder`"},
    {91, "INHERIT_COLUMN", "HHS", 'C', "ancestor type descendant",
     "declares the descendant `descendant` of the variant holder `ancestor`, with the context holder `type`; the "
     "column maps a record of `type` to the variant record that stands for it"},
    {92, "PRIVATE_COLUMN", "HS", 'C', "holder descendant",
     "the descendant's own record behind a record of the variant holder `holder` when it is of the descendant "
     "`descendant`, else null"},
    {93, "IS_EMPTY_COLUMN", "HC", 'C', "boolholder column",
     "whether the value of `column` is null, a record of `boolholder`"},
    {94, "IS_BAG_EMPTY_COLUMN", "HB", 'C', "boolholder bag",
     "whether the group of `bag` at the record is empty, a record of `boolholder`"},
    {95, "AGGREGATE_COLUMN", "BCS", 'C', "bag column agregator",
     "the total of the values of `column` over the group of `bag` at the record: over numbers \"Product\" "
     "multiplies and any other name sums; over naturals it sums"},
    {96, "SEARCH_COLUMN_ASC", "BCCC", 'C', "bag order position group",
     "the first element of the group of `bag` at the key `group` gives that comes strictly after the value "
     "`position` gives, in ascending order of `order`"},
    {97, "SEARCH_COLUMN_DESC", "BCCC", 'C', "bag order position group", "the same in descending order"},
    {98, "LESS_COLUMN", "HH", 'C', "boolholder paramholder",
     "whether the head of a record of the pair holder `paramholder` orders before its tail"},
    {99, "EQUAL_COLUMN", "HCC", 'C', "boolholder left right",
     "whether `left` and `right` have equal values (two nulls are equal), a record of `boolholder`"},
    {100, "CONTAINS_COLUMN", "HBC", 'C', "boolholder bag column",
     "whether the group of `bag` at the record holds the value of `column`"},
    {101, "COUNT_COLUMN", "BH", 'C', "source naturalholder",
     "the number of elements of the group of `source` at the record, a record of `naturalholder`"},
    {102, "RANDOM_COLUMN", "HH", 'C', "holder numberholder",
     "a column kind vyl does not run: asking for its run-time stops the program"},
    {103, "UNIQUE_COLUMN", "B", 'C', "bag",
     "the one element of the group of `bag` at the record; null for an empty group or one of two or more"},
    {104, "RECNO_COLUMN", "HH", 'C', "naturalholder holder",
     "the 20-byte text that names a record of the free holder `holder` (16 GUID bytes, then the local number least "
     "significant byte first); `naturalholder` holds the texts, despite its name"},
    {105, "SEEK_COLUMN_ASC", "BCCC", 'C', "bag order position group",
     "the element at the position `position` gives in the group of `bag` at the key `group` gives, in ascending "
     "order of `order`"},
    {106, "SEEK_COLUMN_DESC", "BCCC", 'C', "bag order position group", "the same in descending order"},
    {107, "FORWARD_COLUMN_CONST", "HH", 'C', "holder type", "FORWARD_COLUMN, static"},
    {108, "CONTAINS_COLUMN_GROUP", "HBCC", 'C', "boolholder bag column ref",
     "whether the group of `bag` at the key `ref` gives holds the value of `column`"},
    {109, "NEW_COLUMN", "HC", 'C', "holder column",
     "the record of the free holder `holder` that the text of `column` names (as RECNO_COLUMN writes it)"},
    {110, "ELSE_COLUMN", "CC", 'C', "column ifnull", "the value of `column`, or that of `ifnull` where it is null"},
    {111, "STORED_COLUMN", "C", 'C', "column", "the values of `column`, kept rather than recomputed"},

    {128, "NULL_BAG", "HH", 'B', "holder base", "a bag keyed by `holder` with elements of `base`, every group empty"},
    {129, "FORWARD_BAG", "HH", 'B', "holder type",
     "a bag keyed by `holder` with elements of `type`, named before its definition; FORWARD_IMPLEMENT_BAG binds it"},
    {130, "EXPORT_BAG", "BS", '-', "bag name", "read and ignored by the loader"},
    {131, "IMPORT_BAG_WRITE", "HHSS", 'B', "holder base origin object",
     "a changeable bag keyed by `holder` with elements of `base`, whose groups belong to the server tier `origin`, "
     "named `object`"},
    {132, "IMPORT_BAG_READ", "HHSS", 'B', "holder base origin object", "the same, read-only"},
    {133, "CONFIGURATION_BAG", "BS", '-', "node name", "binds the reserved name `name` to the bag `node`"},
    {135, "SYSTEM_BAG", "", '-', "", "read and ignored by the loader"},
    {136, "VIRTUAL_BAG", "HH", 'B', "holder base",
     "a bag keyed by the variant holder `holder` (or by a pair headed by one) with elements of `base`, implemented "
     "per descendant by IMPLEMENT_BAG"},
    {137, "VIRTUAL_BAG_CONST", "HH", 'B', "holder base", "the same, static"},
    {138, "IMPLEMENT_BAG", "BBS", '-', "implementation variant descendant",
     "makes `implementation` the bag of the descendant named `descendant` in the virtual bag `variant` (the first "
     "one stays)"},
    {139, "FORWARD_IMPLEMENT_BAG", "BB", '-', "implementation forward",
     "binds the forward bag `forward` to `implementation` (a later binding replaces an earlier one)"},
    {140, "DEREFERENCE_BAG", "CB", 'B', "reference bag", "the group of `bag` at the key `reference` gives"},
    {141, "CONDITIONAL_BAG", "CBB", 'B', "condition iftrue iffalse",
     "the group of `iftrue` where the boolean `condition` is true, else that of `iffalse`"},
    {142, "FREE_BAG", "HHS", 'B', "holder base object",
     "a bag keyed by `holder` with elements of `base` that the application inserts into and removes from, exported "
     "and journalled as `object`"},
    {143, "NEST_BAG", "BH", 'B', "source base",
     "the pairs (key, element) for the elements of the group of `source`, records of the pair holder `base`"},
    {144, "ENUMERATED_BAG", "#Cb", 'B', "ref bags",
     "the group of the listed bag that the natural `ref` gives picks (1 the first)"},
    {145, "SELF_BAG", "H", 'B', "holder", "the group of a record of `holder` is that record alone"},
    {146, "CONSTANT_BAG", "CH", 'B', "count base",
     "the naturals 1 to the value of `count`, keyed by the holder of `count` (`base` is kept, not used)"},
    {147, "UNION_BAG", "BB", 'B', "groups lists",
     "the elements of every list `groups` holds for the key, each list's elements taken from `lists`; the loader "
     "rewrites the idioms of intersections and of unions over a fixed list of bags (objects/loadqry.cpp)"},
    {148, "PROJECT_BAG", "BC", 'B', "bag function",
     "the values `function` gives for the elements of the group of `bag`; the loader rewrites the idiom of ranges "
     "(objects/loadqry.cpp)"},
    {149, "SEQUENCE_BAG", "#b", 'B', "bags",
     "the elements of the listed bags (at least two, of one key and one element holder) at the same key, merged"},
    {150, "EQUAL_BAG", "BCCC", 'B', "bag order index group",
     "the elements of the group of `bag` at the key `group` gives whose value of `order` equals (or lies in the "
     "range of) the value `index` gives"},
    {151, "FORWARD_BAG_CONST", "HH", 'B', "holder type", "FORWARD_BAG, static"},

    {192, "NULL_METHOD", "H", 'M', "holder", "the method of `holder` that does nothing"},
    {193, "FORWARD_METHOD", "H", 'M', "holder",
     "a method of `holder` named before its definition; FORWARD_IMPLEMENT_METHOD binds it"},
    {194, "EXPORT_METHOD", "MS", '-', "method name", "read and ignored by the loader"},
    {195, "IMPORT_METHOD", "HSS", 'M', "holder origin object",
     "a method of `holder` that the server tier `origin` runs, sent to \"`object`-CONNECT-INVOKE\""},
    {196, "CONFIGURATION_METHOD", "MS", '-', "node name", "binds the reserved name `name` to the method `node`"},
    {197, "SYSTEM_METHOD", "HS", 'M', "holder action",
     "runs the built-in action named `action` on a record of `holder` (a known action checks the holder's shape "
     "at load time)"},
    {198, "VIRTUAL_METHOD", "H", 'M', "holder",
     "a method of the variant holder `holder` (or of a pair headed by one), implemented per descendant by "
     "IMPLEMENT_METHOD"},
    {199, "IMPLEMENT_METHOD", "MMS", '-', "implementation variant descendant",
     "makes `implementation` the method of the descendant named `descendant` in the virtual method `variant` (the "
     "first one stays)"},
    {200, "FORWARD_IMPLEMENT_METHOD", "MM", '-', "implementation forward",
     "binds the forward method `forward` to `implementation` (a later binding replaces an earlier one)"},
    {201, "DEREFERENCE_METHOD", "CM", 'M', "reference method", "invokes `method` on the record `reference` gives"},
    {202, "CONDITIONAL_METHOD", "CMM", 'M', "condition iftrue iffalse",
     "invokes `iftrue` or `iffalse` on the same record, as the boolean `condition` decides"},
    {203, "SEQUENCE_METHOD", "#m", 'M', "methods", "invokes the listed methods on the same record, in list order"},
    {204, "REMOVE_METHOD", "BCC", 'M', "bag group recno",
     "takes the element `recno` gives out of the group of `bag` at the key `group` gives; both columns are read on "
     "the method's record"},
    {205, "INSERT_METHOD", "BCC", 'M', "bag group recno",
     "puts the element `recno` gives into the group of `bag` at the key `group` gives; both columns are read on "
     "the method's record"},
    {206, "ASSIGN_METHOD", "CCC", 'M', "reference left right",
     "sets the column `left` at the record `reference` gives to the value `right` gives; `reference` and `right` "
     "are read on the method's record"},
    {207, "NEW_DEREFERENCE_METHOD", "HHM", 'M', "holder addable method",
     "a method of `holder` that invokes `method` on a new record of `addable` (on the pair of its own record and "
     "the new one when `method` is not a method of `addable`); the number is used up only when the action executes"},
    {208, "BAG_METHOD", "BM", 'M', "bag method",
     "invokes `method` on every element of the group of `bag` at the record, in the bag's order"},
};

}  // namespace

// A linear scan in table order that returns a pointer into the static table, valid for the whole
// run, or nullptr for an unlisted code. For example, 64 gives NULL_COLUMN, while 134 or 30 give
// nullptr. If two entries shared a code, the first would win.
const TierOpcode* TierWriter_Opcode(int code) {
  for (const TierOpcode& op : OPCODES)
    if (op.code == code) return &op;
  return nullptr;
}

// Matches the name exactly and case-sensitively, with or without a leading "OP_". "OP_NULL_COLUMN"
// and "NULL_COLUMN" both find code 64, while "null_column" finds nothing.
const TierOpcode* TierWriter_Opcode(const std::string& name) {
  // rfind with position 0 can only match at the start, so this is a prefix test. `bare` points
  // into `name`'s own buffer, skipping the three prefix characters rather than copying.
  const char* bare = name.rfind("OP_", 0) == 0 ? name.c_str() + 3 : name.c_str();
  for (const TierOpcode& op : OPCODES)
    if (strcmp(op.name, bare) == 0) return &op;
  return nullptr;
}

// Lists every entry in table order, so by ascending code rather than by name. The pointers refer
// to the static table and need no freeing.
std::vector<const TierOpcode*> TierWriter_Opcodes() {
  std::vector<const TierOpcode*> all;
  for (const TierOpcode& op : OPCODES) all.push_back(&op);
  return all;
}

// Splits the entry's role string on single spaces. "holder type" gives {"holder", "type"}, and an
// empty string gives an empty vector because the loop never runs.
std::vector<std::string> TierWriter_Roles(const TierOpcode& op) {
  std::vector<std::string> roles;
  for (const char* p = op.roles; *p;) {
    // The last role has no following space, so `end` falls back to the terminating zero and the
    // role runs to the end of the string.
    const char* end = strchr(p, ' ');
    if (!end) end = p + strlen(p);
    roles.emplace_back(p, end);
    // After a space, `p` moves past it. At the terminator it stays there and ends the loop. So a
    // trailing space, as in "a ", yields just {"a"}, but two adjacent spaces would yield an empty
    // role between them.
    p = *end ? end + 1 : end;
  }
  return roles;
}
