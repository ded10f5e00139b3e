// The writer's encoders and the node builder: compact values, the checksum,
// operand checks and the file layout.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tierwriter.h"

namespace {

constexpr uint32_t GENERATOR = 0xDAA97221u;
constexpr int64_t NATURAL_MAX = 0xFFFFFFFFll;

// Writes value as four bytes, low byte first; for example 68 becomes 44 00 00 00.
void PutField(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += (char)(unsigned char)(value >> (8 * i));
}

// Gives the noun used in error messages; '-' and any other letter read as "nothing".
const char* KindName(char kind) {
  switch (kind) {
    case 'H': return "a holder";
    case 'C': return "a column";
    case 'B': return "a bag";
    case 'M': return "a method";
    default: return "nothing";
  }
}

}  // namespace

// Three forms: one byte for 0..127; two bytes for -16128..16127, where the first byte is 128 plus
// offset/256 and so tops out at 253; or a marker byte, 254 or 255, followed by the value's low
// three or four bytes, low byte first. For example, -1 gives offset 16127, which is written as 190
// then 255; 200 gives offset 16328, written as 191 then 200.
void TierWriter_Compact(std::string& out, int32_t value) {
  int64_t n = value;
  if (n >= 0 && n <= 127) {
    out += (char)n;
  } else if (n >= -16128 && n <= 16127) {
    int64_t offset = n + 16128;  // 0 .. 32255
    out += (char)(unsigned char)(128 + offset / 256);
    out += (char)(unsigned char)(offset % 256);  // n and offset agree modulo 256
  } else {
    // Three bytes cover the signed 24-bit range; anything wider takes all four bytes of the
    // two's-complement pattern.
    int count = (n >= -8388608 && n <= 8388607) ? 3 : 4;
    out += (char)(unsigned char)(count == 3 ? 254 : 255);
    uint32_t bits = (uint32_t)value;
    for (int i = 0; i < count; ++i) out += (char)(unsigned char)(bits >> (8 * i));
  }
}

// Polynomial division one bit at a time: shift each data bit into the
// register and subtract the generator whenever a bit falls off the top.
uint32_t TierWriter_Crc(const void* data, size_t length, uint32_t start) {
  // There is no initial inversion and no final xor, and data bits enter most significant first;
  // start lets a caller carry one register across several buffers, as Bytes does for the node
  // table and then the pool.
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t r = start;
  for (size_t i = 0; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      bool carry = (r >> 31) != 0;
      r = (r << 1) | ((p[i] >> bit) & 1u);
      if (carry) r ^= GENERATOR;
    }
  }
  return r;
}

// The name is interned, so a pair shares its string number with any earlier entry of the same
// text.
void TierWriter::TierPair(const std::string& name, uint32_t tcs) { tierpairs_.emplace_back(Intern(name), tcs); }

void TierWriter::TierPairNumber(uint32_t stringnumber, uint32_t tcs) { tierpairs_.emplace_back(stringnumber, tcs); }

uint32_t TierWriter::AppendString(const std::string& text) {
  pool_.push_back(text);
  // emplace leaves an existing mapping alone, so a repeated text keeps its first number and Intern
  // never returns the later copy.
  first_.emplace(text, (uint32_t)(pool_.size() - 1));
  return (uint32_t)(pool_.size() - 1);
}

uint32_t TierWriter::Intern(const std::string& text) {
  auto it = first_.find(text);
  return it != first_.end() ? it->second : AppendString(text);
}

// want is an operand letter, or '?' to take any kind. A kind that doesn't fit want leaves the
// switch by break and gets the mismatch message at the end.
bool TierWriter::Operand(const TierOperand& op, char want, uint32_t self, std::string& out, std::string& error) {
  bool any = want == '?';
  bool reference = want == 'H' || want == 'C' || want == 'B' || want == 'M';
  // A value written as given, which only an unchecked writer takes.
  auto raw = [&](const char* what) {
    if (check_) {
      error = std::string("a raw ") + what + " needs an unchecked writer";
      return false;
    }
    TierWriter_Compact(out, (int32_t)op.value);
    return true;
  };
  switch (op.kind) {
    case TierOperand::REF: {
      if (!reference && !any) break;
      // self is the index the new node will get, so a reference to the node just before it gives
      // distance 1.
      int64_t distance = (int64_t)self - op.value;
      if (check_ && (op.value < 0 || op.value >= self)) {
        error = "node " + std::to_string(self) + " refers to node " + std::to_string(op.value) +
                ", which does not come before it";
        return false;
      }
      // Indexing makes_ is sound here only because the check above has just confirmed op.value <
      // self.
      if (check_ && reference && makes_[op.value] != want) {
        error = "node " + std::to_string(op.value) + " makes " + KindName(makes_[op.value]) + ", " +
                KindName(want) + " is needed";
        return false;
      }
      // An unchecked writer takes any index, so the distance may not fit in 32 bits.
      if (distance < INT32_MIN || distance > INT32_MAX) {
        error = "reference too far";
        return false;
      }
      TierWriter_Compact(out, (int32_t)distance);
      return true;
    }
    case TierOperand::RAWREF:
      if (!reference && !any) break;
      return raw("reference");
    case TierOperand::NATURAL:
      if (want != 'U' && !any) break;
      // Unchecked writers also take negatives, written as the same 32-bit pattern: -1 and
      // 0xFFFFFFFF both encode as 190 255.
      if (op.value < (check_ ? 0 : INT32_MIN) || op.value > NATURAL_MAX) {
        error = "natural out of range: " + std::to_string(op.value);
        return false;
      }
      TierWriter_Compact(out, (int32_t)(uint32_t)op.value);
      return true;
    case TierOperand::NUMBER: {
      if (want != 'N' && !any) break;
      // Written as two compact values, the low 32 bits and then the high 32 bits. For example,
      // -1.5 is -1500000, written as 254 plus three bytes, followed by -1, written as 190 255.
      uint64_t raw = (uint64_t)op.value;
      TierWriter_Compact(out, (int32_t)(uint32_t)raw);
      TierWriter_Compact(out, (int32_t)(uint32_t)(raw >> 32));
      return true;
    }
    case TierOperand::STRING:
      if (want != 'S' && !any) break;
      TierWriter_Compact(out, (int32_t)Intern(op.text));
      return true;
    case TierOperand::STRINGNUMBER:
      if (want != 'S' && !any) break;
      return raw("string number");
    case TierOperand::LIST:
      if (!any) break;
      // Lists arrive here only under '?' (known opcodes unpack their lists in Node), so the count
      // comes first and each item may be of any kind.
      TierWriter_Compact(out, (int32_t)op.items.size());
      for (const TierOperand& item : op.items)
        if (!Operand(item, '?', self, out, error)) return false;
      return true;
  }
  // Indexed by Kind, so this table must keep the enumerators' order.
  static const char* const names[] = {"a reference", "a reference", "a natural", "a number",
                                      "a string",    "a string",    "a list"};
  // Reached only with a concrete want; any letter other than H, C, B, M, U or N is reported as a
  // string.
  error = std::string(names[op.kind]) + " where " +
          (reference ? std::string("a reference to ") + KindName(want)
           : want == 'U' ? "a natural"
           : want == 'N' ? "a number"
                         : "a string") +
          " is needed";
  return false;
}

// The node is built in a local buffer and appended only on success, so a failed call adds no node;
// strings interned by operands before the failure stay in the pool.
int64_t TierWriter::Node(int opcode, const std::vector<TierOperand>& operands, std::string& error) {
  if (opcode < 0 || opcode > 255) {
    error = "opcode out of range: " + std::to_string(opcode);
    return -1;
  }
  uint32_t self = NodeCount();
  const TierOpcode* op = TierWriter_Opcode(opcode);
  std::string out(1, (char)(unsigned char)opcode);
  if (!op) {
    if (check_) {
      error = "unknown opcode " + std::to_string(opcode);
      return -1;
    }
    // For an unknown opcode on an unchecked writer, the operands are written in the given order,
    // with any kind accepted.
    for (const TierOperand& o : operands)
      if (!Operand(o, '?', self, out, error)) return -1;
  } else {
    std::string spec = op->operands;
    // Each letter except '#' is one operand, and a lowercase letter stands for a whole list.
    size_t wanted = 0;
    for (char c : spec) wanted += c != '#';
    if (operands.size() != wanted) {
      error = std::string(op->name) + " takes " + std::to_string(wanted) + " operands (" + op->roles + "), not " +
              std::to_string(operands.size());
      return -1;
    }
    std::vector<std::string> roles = TierWriter_Roles(*op);
    // Padding with "?" keeps roles[k - 1] in range when the description names fewer roles than
    // there are operands.
    roles.resize(wanted, "?");
    // Operands pair with the letters other than '#'; the list's count goes
    // where '#' stands.
    const TierOperand* list = nullptr;
    // '#' comes before its list in the spec, so this first pass finds the list operand whose count
    // must be written there.
    for (size_t i = 0, k = 0; i < spec.size(); ++i)
      if (spec[i] != '#' && islower((unsigned char)spec[i])) list = &operands[k++];
      else if (spec[i] != '#') ++k;
    for (size_t i = 0, k = 0; i < spec.size(); ++i) {
      char c = spec[i];
      if (c == '#') {
        TierWriter_Compact(out, (int32_t)list->items.size());
        continue;
      }
      const TierOperand& o = operands[k++];
      bool ok;
      if (islower((unsigned char)c)) {
        ok = o.kind == TierOperand::LIST;
        if (!ok) error = std::string(op->name) + " needs a list in operand " + std::to_string(k);
        // Each item must refer to the kind named by the uppercase form of the letter; for example,
        // items of a 'c' list must be columns.
        for (size_t j = 0; ok && j < o.items.size(); ++j)
          ok = Operand(o.items[j], (char)toupper((unsigned char)c), self, out, error);
      } else {
        ok = Operand(o, c, self, out, error);
      }
      if (!ok) {
        // Prefixes the opcode name, the operand's 1-based position and its role to the inner
        // message.
        error = std::string(op->name) + " operand " + std::to_string(k) + " (" + roles[k - 1] + "): " + error;
        return -1;
      }
    }
  }
  nodes_ += out;
  // A node of an unknown opcode makes nothing, so a checked reference to it fails the kind test.
  makes_.push_back(op ? op->makes : '-');
  return self;
}

// The opcode is cut to its low byte with no range check, the values get no checks, and the node
// counts as making nothing.
int64_t TierWriter::RawNode(int opcode, const std::vector<int32_t>& values) {
  nodes_ += (char)(unsigned char)opcode;
  for (int32_t v : values) TierWriter_Compact(nodes_, v);
  makes_.push_back('-');
  return NodeCount() - 1;
}

std::string TierWriter::Bytes() {
  // Interning the tier name here puts it in the pool before the pool is encoded, so Bytes can grow
  // the pool and is not const.
  uint32_t ts = tierstring ? *tierstring : Intern(tier);
  std::string pool;
  for (const std::string& s : pool_) {
    TierWriter_Compact(pool, (int32_t)s.size());
    pool += s;
  }
  uint32_t pairs = (uint32_t)tierpairs_.size();
  uint32_t count = (uint32_t)interfaces.size();
  // 72 is the 68-byte fixed header plus the 4-byte pair count, followed by 8 bytes per pair; with
  // no pairs and two interfaces, the interfaces start at 72 and the nodes at 80.
  uint32_t interfaceoffset = 72 + 8 * pairs;
  uint32_t nodeoffset = interfaceoffset + 4 * count;
  uint32_t pooloffset = nodeoffset + (uint32_t)nodes_.size();
  // The checksum covers the node table followed by the pool, and not the header.
  uint32_t crc = TierWriter_Crc(nodes_.data(), nodes_.size());
  crc = TierWriter_Crc(pool.data(), pool.size(), crc);

  std::string out = "VYL\x1A";
  PutField(out, (uint32_t)version);
  // The override fields replace only their own values; every offset and size is still computed
  // from the real content.
  PutField(out, 68);
  PutField(out, 8 * pairs);
  PutField(out, nodeoffset);
  PutField(out, (uint32_t)nodes_.size());
  PutField(out, nodecount ? *nodecount : NodeCount());
  PutField(out, pooloffset);
  PutField(out, (uint32_t)pool.size());
  PutField(out, numberofstrings ? *numberofstrings : (uint32_t)pool_.size());
  PutField(out, ts);
  PutField(out, checksum ? *checksum : crc);
  PutField(out, interfacechecksum);
  PutField(out, systemchecksum);
  PutField(out, interfaceoffset);
  PutField(out, 4 * count);
  PutField(out, pairs);
  for (const auto& [tn, tcs] : tierpairs_) {
    PutField(out, tn);
    PutField(out, tcs);
  }
  PutField(out, count);
  for (uint32_t cs : interfaces) PutField(out, cs);
  return out + nodes_ + pool;
}

// Reads the whole file; false when it cannot be opened or a read fails.
bool TierWriter_ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad();
}

bool TierWriter_WriteFile(const std::string& path, const std::string& bytes) {
  // Truncates any existing file; success is judged by the stream state after the final flush.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)out.flush();
}
