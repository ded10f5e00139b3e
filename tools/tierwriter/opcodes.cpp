// The writer's table of node kinds: each opcode's operands in file order and
// the kind of object the loader makes of it.
#include <cstring>

#include "tierwriter.h"

namespace {

const TierOpcode OPCODES[] = {
    {0, "EOF", "", '-'},

    {16, "GLOBAL_HOLDER", "", 'H'},
    {17, "BOOL_HOLDER", "", 'H'},
    {18, "NATURAL_HOLDER", "", 'H'},
    {19, "NUMBER_HOLDER", "", 'H'},
    {20, "STRING_HOLDER", "", 'H'},
    {21, "FREE_HOLDER", "S", 'H'},
    {22, "VIRTUAL_HOLDER", "S", 'H'},
    {23, "BUILD_HOLDER", "HH", 'H'},
    {24, "CONFIGURATION_HOLDER", "HS", '-'},

    {64, "NULL_COLUMN", "HH", 'C'},
    {65, "FORWARD_COLUMN", "HH", 'C'},
    {66, "EXPORT_COLUMN", "CS", '-'},
    {67, "IMPORT_COLUMN_WRITE", "CSS", 'C'},
    {68, "IMPORT_COLUMN_READ", "CSS", 'C'},
    {69, "CONFIGURATION_COLUMN", "CS", '-'},
    {70, "SYSTEM_COLUMN", "HHS", 'C'},
    {71, "SYSTEM_COLUMN_CONST", "HHS", 'C'},
    {72, "VIRTUAL_COLUMN", "HH", 'C'},
    {73, "VIRTUAL_COLUMN_CONST", "HH", 'C'},
    {74, "IMPLEMENT_COLUMN", "CCS", '-'},
    {75, "FORWARD_IMPLEMENT_COLUMN", "CC", '-'},
    {76, "DEREFERENCE_COLUMN", "CC", 'C'},
    {77, "CONDITIONAL_COLUMN", "CCC", 'C'},
    {78, "FREE_COLUMN", "CS", 'C'},
    {79, "NEST_COLUMN", "CH", 'C'},
    {80, "ENUMERATED_COLUMN", "#Cc", 'C'},
    {81, "SELF_COLUMN", "H", 'C'},
    {82, "CONSTANT_COLUMN_BOOL_FALSE", "HH", 'C'},
    {83, "CONSTANT_COLUMN_BOOL_TRUE", "HH", 'C'},
    {84, "CONSTANT_COLUMN_NATURAL", "HHU", 'C'},
    {85, "CONSTANT_COLUMN_NUMBER", "HHN", 'C'},
    {86, "CONSTANT_COLUMN_STRING", "HHS", 'C'},
    {87, "SELECT_COLUMN", "HCC", 'C'},
    {88, "KEY_COLUMN_LEFT", "H", 'C'},
    {89, "KEY_COLUMN_RIGHT", "H", 'C'},
    {90, "SINGLETON_COLUMN", "HH", 'C'},
    {91, "INHERIT_COLUMN", "HHS", 'C'},
    {92, "PRIVATE_COLUMN", "HS", 'C'},
    {93, "IS_EMPTY_COLUMN", "HC", 'C'},
    {94, "IS_BAG_EMPTY_COLUMN", "HB", 'C'},
    {95, "AGGREGATE_COLUMN", "BCS", 'C'},
    {96, "SEARCH_COLUMN_ASC", "BCCC", 'C'},
    {97, "SEARCH_COLUMN_DESC", "BCCC", 'C'},
    {98, "LESS_COLUMN", "HH", 'C'},
    {99, "EQUAL_COLUMN", "HCC", 'C'},
    {100, "CONTAINS_COLUMN", "HBC", 'C'},
    {101, "COUNT_COLUMN", "BH", 'C'},
    {102, "RANDOM_COLUMN", "HH", 'C'},
    {103, "UNIQUE_COLUMN", "B", 'C'},
    {104, "RECNO_COLUMN", "HH", 'C'},
    {105, "SEEK_COLUMN_ASC", "BCCC", 'C'},
    {106, "SEEK_COLUMN_DESC", "BCCC", 'C'},
    {107, "FORWARD_COLUMN_CONST", "HH", 'C'},
    {108, "CONTAINS_COLUMN_GROUP", "HBCC", 'C'},
    {109, "NEW_COLUMN", "HC", 'C'},
    {110, "ELSE_COLUMN", "CC", 'C'},
    {111, "STORED_COLUMN", "C", 'C'},

    {128, "NULL_BAG", "HH", 'B'},
    {129, "FORWARD_BAG", "HH", 'B'},
    {130, "EXPORT_BAG", "BS", '-'},
    {131, "IMPORT_BAG_WRITE", "HHSS", 'B'},
    {132, "IMPORT_BAG_READ", "HHSS", 'B'},
    {133, "CONFIGURATION_BAG", "BS", '-'},
    {135, "SYSTEM_BAG", "", '-'},
    {136, "VIRTUAL_BAG", "HH", 'B'},
    {137, "VIRTUAL_BAG_CONST", "HH", 'B'},
    {138, "IMPLEMENT_BAG", "BBS", '-'},
    {139, "FORWARD_IMPLEMENT_BAG", "BB", '-'},
    {140, "DEREFERENCE_BAG", "CB", 'B'},
    {141, "CONDITIONAL_BAG", "CBB", 'B'},
    {142, "FREE_BAG", "HHS", 'B'},
    {143, "NEST_BAG", "BH", 'B'},
    {144, "ENUMERATED_BAG", "#Cb", 'B'},
    {145, "SELF_BAG", "H", 'B'},
    {146, "CONSTANT_BAG", "CH", 'B'},
    {147, "UNION_BAG", "BB", 'B'},
    {148, "PROJECT_BAG", "BC", 'B'},
    {149, "SEQUENCE_BAG", "#b", 'B'},
    {150, "EQUAL_BAG", "BCCC", 'B'},
    {151, "FORWARD_BAG_CONST", "HH", 'B'},

    {192, "NULL_METHOD", "H", 'M'},
    {193, "FORWARD_METHOD", "H", 'M'},
    {194, "EXPORT_METHOD", "MS", '-'},
    {195, "IMPORT_METHOD", "HSS", 'M'},
    {196, "CONFIGURATION_METHOD", "MS", '-'},
    {197, "SYSTEM_METHOD", "HS", 'M'},
    {198, "VIRTUAL_METHOD", "H", 'M'},
    {199, "IMPLEMENT_METHOD", "MMS", '-'},
    {200, "FORWARD_IMPLEMENT_METHOD", "MM", '-'},
    {201, "DEREFERENCE_METHOD", "CM", 'M'},
    {202, "CONDITIONAL_METHOD", "CMM", 'M'},
    {203, "SEQUENCE_METHOD", "#m", 'M'},
    {204, "REMOVE_METHOD", "BCC", 'M'},
    {205, "INSERT_METHOD", "BCC", 'M'},
    {206, "ASSIGN_METHOD", "CCC", 'M'},
    {207, "NEW_DEREFERENCE_METHOD", "HHM", 'M'},
    {208, "BAG_METHOD", "BM", 'M'},
};

}  // namespace

const TierOpcode* TierWriter_Opcode(int code) {
  for (const TierOpcode& op : OPCODES)
    if (op.code == code) return &op;
  return nullptr;
}

const TierOpcode* TierWriter_Opcode(const std::string& name) {
  const char* bare = name.rfind("OP_", 0) == 0 ? name.c_str() + 3 : name.c_str();
  for (const TierOpcode& op : OPCODES)
    if (strcmp(op.name, bare) == 0) return &op;
  return nullptr;
}
