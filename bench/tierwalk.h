// Benchmark support: walking a bytecode file node by node with every
// operand decoded, as the loader reads them, making nothing.
#pragma once

#include <cctype>
#include <cstdint>

#include "main/bytecode.h"
#include "tierwriter.h"

// The sum of every operand read (a node's count of list items included), so
// that no read can be left out; nodes of an unknown opcode are passed over.
inline uint64_t TierWalk(ByteCode& bc) {
  static const TierOpcode* table[256];
  if (!table[OP_NATURAL_HOLDER])
    for (int code = 0; code < 256; ++code) table[code] = TierWriter_Opcode(code);
  uint64_t sum = 0;
  Natural index;
  int opcode;
  while (bc.Next(index, opcode)) {
    const TierOpcode* op = table[opcode];
    if (!op) continue;
    Natural count = 0;
    for (const char* c = op->operands; *c; ++c) {
      switch (*c) {
        case '#':
          count = bc.GetNatural();
          break;
        case 'U':
          sum += bc.GetNatural();
          break;
        case 'N':
          sum += (uint64_t)bc.GetNumber().Raw();
          break;
        case 'S':
          sum += bc.GetString().size();
          break;
        default:
          if (islower((unsigned char)*c))
            for (Natural i = 0; i < count; ++i) sum += bc.GetNode();
          else
            sum += bc.GetNode();
      }
    }
  }
  return sum;
}
