// The bytecode file: reads "DEFAULT.tier" whole, checks its header and
// checksum, decodes its string pool and offers a forward-only cursor over its
// nodes and their operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "type/natural.h"
#include "type/numbers.h"
#include "util/distinct.h"
#include "util/fastmem.h"

// Node kinds of the bytecode; the value is the node's first byte.
enum OPCODE {
  OP_EOF = 0,

  OP_GLOBAL_HOLDER = 16,
  OP_BOOL_HOLDER = 17,
  OP_NATURAL_HOLDER = 18,
  OP_NUMBER_HOLDER = 19,
  OP_STRING_HOLDER = 20,
  OP_FREE_HOLDER = 21,
  OP_VIRTUAL_HOLDER = 22,
  OP_BUILD_HOLDER = 23,
  OP_CONFIGURATION_HOLDER = 24,

  OP_NULL_COLUMN = 64,
  OP_FORWARD_COLUMN = 65,
  OP_EXPORT_COLUMN = 66,
  OP_IMPORT_COLUMN_WRITE = 67,
  OP_IMPORT_COLUMN_READ = 68,
  OP_CONFIGURATION_COLUMN = 69,
  OP_SYSTEM_COLUMN = 70,
  OP_SYSTEM_COLUMN_CONST = 71,
  OP_VIRTUAL_COLUMN = 72,
  OP_VIRTUAL_COLUMN_CONST = 73,
  OP_IMPLEMENT_COLUMN = 74,
  OP_FORWARD_IMPLEMENT_COLUMN = 75,
  OP_DEREFERENCE_COLUMN = 76,
  OP_CONDITIONAL_COLUMN = 77,
  OP_FREE_COLUMN = 78,
  OP_NEST_COLUMN = 79,
  OP_ENUMERATED_COLUMN = 80,
  OP_SELF_COLUMN = 81,
  OP_CONSTANT_COLUMN_BOOL_FALSE = 82,
  OP_CONSTANT_COLUMN_BOOL_TRUE = 83,
  OP_CONSTANT_COLUMN_NATURAL = 84,
  OP_CONSTANT_COLUMN_NUMBER = 85,
  OP_CONSTANT_COLUMN_STRING = 86,
  OP_SELECT_COLUMN = 87,
  OP_KEY_COLUMN_LEFT = 88,
  OP_KEY_COLUMN_RIGHT = 89,
  OP_SINGLETON_COLUMN = 90,
  OP_INHERIT_COLUMN = 91,
  OP_PRIVATE_COLUMN = 92,
  OP_IS_EMPTY_COLUMN = 93,
  OP_IS_BAG_EMPTY_COLUMN = 94,
  OP_AGGREGATE_COLUMN = 95,
  OP_SEARCH_COLUMN_ASC = 96,
  OP_SEARCH_COLUMN_DESC = 97,
  OP_LESS_COLUMN = 98,
  OP_EQUAL_COLUMN = 99,
  OP_CONTAINS_COLUMN = 100,
  OP_COUNT_COLUMN = 101,
  OP_RANDOM_COLUMN = 102,
  OP_UNIQUE_COLUMN = 103,
  OP_RECNO_COLUMN = 104,
  OP_SEEK_COLUMN_ASC = 105,
  OP_SEEK_COLUMN_DESC = 106,
  OP_FORWARD_COLUMN_CONST = 107,
  OP_CONTAINS_COLUMN_GROUP = 108,
  OP_NEW_COLUMN = 109,
  OP_ELSE_COLUMN = 110,
  OP_STORED_COLUMN = 111,

  OP_NULL_BAG = 128,
  OP_FORWARD_BAG = 129,
  OP_EXPORT_BAG = 130,
  OP_IMPORT_BAG_WRITE = 131,
  OP_IMPORT_BAG_READ = 132,
  OP_CONFIGURATION_BAG = 133,
  OP_SYSTEM_BAG = 135,
  OP_VIRTUAL_BAG = 136,
  OP_VIRTUAL_BAG_CONST = 137,
  OP_IMPLEMENT_BAG = 138,
  OP_FORWARD_IMPLEMENT_BAG = 139,
  OP_DEREFERENCE_BAG = 140,
  OP_CONDITIONAL_BAG = 141,
  OP_FREE_BAG = 142,
  OP_NEST_BAG = 143,
  OP_ENUMERATED_BAG = 144,
  OP_SELF_BAG = 145,
  OP_CONSTANT_BAG = 146,
  OP_UNION_BAG = 147,
  OP_PROJECT_BAG = 148,
  OP_SEQUENCE_BAG = 149,
  OP_EQUAL_BAG = 150,
  OP_FORWARD_BAG_CONST = 151,

  OP_NULL_METHOD = 192,
  OP_FORWARD_METHOD = 193,
  OP_EXPORT_METHOD = 194,
  OP_IMPORT_METHOD = 195,
  OP_CONFIGURATION_METHOD = 196,
  OP_SYSTEM_METHOD = 197,
  OP_VIRTUAL_METHOD = 198,
  OP_IMPLEMENT_METHOD = 199,
  OP_FORWARD_IMPLEMENT_METHOD = 200,
  OP_DEREFERENCE_METHOD = 201,
  OP_CONDITIONAL_METHOD = 202,
  OP_SEQUENCE_METHOD = 203,
  OP_REMOVE_METHOD = 204,
  OP_INSERT_METHOD = 205,
  OP_ASSIGN_METHOD = 206,
  OP_NEW_DEREFERENCE_METHOD = 207,
  OP_BAG_METHOD = 208,
};

// What the reader keeps lives in the long-lived pool.
using ByteCode_Strings = std::vector<StdString, MakeAllocator<StdString, FastMemory<100>::Check<13>>>;
using ByteCode_Interfaces =
    std::set<uint32_t, std::less<uint32_t>, MakeAllocator<uint32_t, FastMemory<100>::Check<16>>>;
using ByteCode_Tiers =
    std::map<StdString, uint32_t, std::less<StdString>,
             MakeAllocator<std::pair<const StdString, uint32_t>, FastMemory<100>::Check<15>>>;

class ByteCode : public Distinct {
 public:
  ByteCode();
  ~ByteCode() override;
  ByteCode(const ByteCode&) = delete;
  ByteCode& operator=(const ByteCode&) = delete;

  // Reads and checks the whole file; discards what an earlier call read.
  void Load(const std::string& filename);
  bool ReadSuccess() const { return success; }

  int32_t GetVersion() const { return version; }
  Natural GetCheckSum() const { return checksum; }
  Natural GetSystemCheckSum() const { return systemchecksum; }
  StdString GetTierName() const { return tiername; }
  ByteCode_Interfaces GetInterfaceCheckSums() const { return interfaces; }
  ByteCode_Tiers GetTierCheckSums() const { return tierchecksums; }

  // Yields the next node's index and opcode; false once every node was yielded.
  bool Next(Natural& index, int& opcode);
  // Operands of the node last yielded, read in order.
  Natural GetNode();
  Natural GetNatural();
  // Invalid when the raw value lies outside the valid range.
  Number GetNumber();
  StdString GetString();

  static int32_t MaximumSupportedVersion() { return 13; }

 private:
  struct Header;
  void Discard();
  bool Refuse();
  bool ReadFile(int fd, const char* name, Header& header);
  bool DecodePool(const unsigned char* pool, uint32_t length, uint32_t count);
  bool Resolve(const char* name, const Header& header);
  int32_t ReadCompact();

  int32_t version = 0;
  StdString tiername;
  Natural checksum = 0;
  Natural systemchecksum = 0;
  ByteCode_Interfaces interfaces;
  ByteCode_Strings stringpool;
  ByteCode_Tiers tierchecksums;
  Natural nodecount = 0;
  Natural nodeid = 0;
  unsigned char* nodetable = nullptr;
  unsigned char* nodetableend = nullptr;
  unsigned char* nodepointer = nullptr;
  bool success = false;
};

// The file's checksum: a 32-bit CRC (generator 0xDAA97221, most significant
// bit first, no reflection, no final inversion), continuing from start.
uint32_t ByteCode_GetCRC(const void* data, size_t length, uint32_t start);

// Reads one little-endian 32-bit header field; false when fewer bytes come.
bool ByteCode_ReadNatural(int fd, uint32_t& value);
