// Fuzzes the bytecode reader: the header, the checksum, the string pool, the
// node cursor and the operand readers. The input is one control byte and the
// file. With bit 0 of the control byte set the harness puts the right
// checksum into the header, so that mutations get past the check. A loaded
// file is walked node by node, every operand read as the opcode's layout
// says (an unknown opcode takes a layout made from its number): whatever the
// cursor asks, the reads stay inside the loaded blocks (AddressSanitizer
// watches them) and end, at worst, in the cursor's own fatal reports.
#include <fcntl.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "main/bytecode.h"
#include "tierwriter.h"

namespace {

uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Offset of the node table: the header's fixed fields and its two lists;
// 0 when the file is shorter.
size_t TableOffset(const uint8_t* file, size_t size) {
  size_t at = 4 * 17;  // magic and sixteen fields up to the tier count
  if (size < at + 4) return 0;
  uint64_t tiers = Word(file + at);
  at += 4;
  if (tiers > size / 8 || at + 8 * tiers + 4 > size) return 0;
  at += size_t(8 * tiers);
  uint64_t interfaces = Word(file + at);
  at += 4;
  if (interfaces > size / 4 || at + 4 * interfaces > size) return 0;
  return at + size_t(4 * interfaces);
}

// The file with its checksum field set to what the tables hold.
void FixChecksum(std::string& file) {
  auto* bytes = reinterpret_cast<uint8_t*>(file.data());
  size_t table = TableOffset(bytes, file.size());
  if (table == 0) return;
  uint32_t crc = ByteCode_GetCRC(bytes + table, file.size() - table, 0);
  for (int i = 0; i < 4; i++) bytes[44 + i] = uint8_t(crc >> (8 * i));
}

void Operand(ByteCode& bc, char letter) {
  switch (letter) {
    case 'H': case 'C': case 'B': case 'M': case 'h': case 'c': case 'b': case 'm':
      bc.GetNode();
      break;
    case 'S':
      bc.GetString();
      break;
    case 'N':
      bc.GetNumber();
      break;
    default:
      bc.GetNatural();
  }
}

void Walk(ByteCode& bc) {
  Natural index = 0;
  int opcode = 0;
  Natural expected = 0;
  while (bc.Next(index, opcode)) {
    FUZZ_ASSERT(index == expected++);
    FUZZ_ASSERT(opcode >= 0 && opcode < 256);
    const TierOpcode* op = TierWriter_Opcode(opcode);
    std::string layout;
    if (op) {
      layout = op->operands;
    } else {
      static const char letters[] = "HSNU";
      for (int k = 0; k < opcode % 4; k++) layout += letters[(opcode >> (2 * k)) & 3];
    }
    uint32_t count = 0;
    for (char letter : layout) {
      if (letter == '#') {
        count = bc.GetNatural();
      } else if (letter >= 'a' && letter <= 'z') {
        // A list cannot be longer than the table's bytes: reads fail first.
        for (uint32_t k = 0; k < count; k++) Operand(bc, letter);
      } else {
        Operand(bc, letter);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0) return 0;
  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) FixChecksum(file);
  std::string path = Fuzz_Dir() + "/DEFAULT.tier";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, file.data(), file.size()) != ssize_t(file.size()) || close(fd) != 0)
    Fuzz_Fail("cannot write the bytecode file");

  ByteCode bc;
  bc.Load(path);
  Fuzz_TakeWarnings();
  if (!bc.ReadSuccess()) {
    // A refused file leaves no nodes behind.
    Natural index = 0;
    int opcode = 0;
    FUZZ_ASSERT(!bc.Next(index, opcode));
    return 0;
  }
  try {
    Walk(bc);
  } catch (const Fuzz_Fatal& f) {
    // A reference or string beyond what was loaded, more nodes announced than
    // the table holds, an operand cut off at the table's end.
    Fuzz_Check(f, {{"main/bytecode", 262}, {"main/bytecode", 284}, {"main/bytecode", 301}, {"util/compact", 66}});
  }
  return 0;
}

// The seeds are files of the test bytecode writer (tierwriter assemble),
// kept in the corpus with a control byte of 1 before them.
void Fuzz_MakeSeeds() {}
