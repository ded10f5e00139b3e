// Bytecode -> the text form. Files the writer made come back as text that
// assembles to the same bytes; what a checked writer would refuse is written
// in its raw form under "unchecked".
#include <cstdio>
#include <map>

#include "tierwriter.h"

namespace {

struct Cursor {
  const unsigned char* p;
  const unsigned char* end;

  // Little-endian 32-bit read that advances only when four bytes remain.
  bool Field(uint32_t& v) {
    if (end - p < 4) return false;
    v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    p += 4;
    return true;
  }
  // One 32-bit compact value, decoded from its length marker.
  bool Compact(int32_t& v) {
    // A first byte below 128 is the value itself; 128 to 253 with one more byte covers -16128 to
    // 16127 (128,0 gives -16128; 253,255 gives 16127); 254 takes three little-endian bytes
    // sign-extended from bit 23, and 255 takes four.
    if (p >= end) return false;
    unsigned first = *p;
    if (first < 128) {
      v = (int32_t)first;
      p += 1;
      return true;
    }
    if (first < 254) {
      if (end - p < 2) return false;
      v = (int32_t)((first - 128) * 256 + p[1]) - 16128;
      p += 2;
      return true;
    }
    int count = first == 254 ? 3 : 4;
    if (end - p < 1 + count) return false;
    uint32_t bits = 0;
    for (int i = 0; i < count; ++i) bits |= (uint32_t)p[1 + i] << (8 * i);
    if (count == 3 && (bits & 0x800000u)) bits |= 0xFF000000u;
    v = (int32_t)bits;
    p += 1 + count;
    return true;
  }
};

// Escapes just what the assembler's tokenizer reads back: quote, backslash, \n, \r, \t, and \xHH
// for other control bytes, so the text reassembles to the same string.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

// The inverse of ParseDecimal: 1500000 gives "1.5" and -2000000 gives "-2", with trailing fraction
// zeros dropped; negating as unsigned keeps INT64_MIN from overflowing.
std::string Decimal(int64_t raw) {
  uint64_t magnitude = raw < 0 ? 0 - (uint64_t)raw : (uint64_t)raw;
  std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / 1000000);
  uint64_t fraction = magnitude % 1000000;
  if (fraction) {
    char digits[8];
    snprintf(digits, sizeof digits, "%06u", (unsigned)fraction);
    std::string f = digits;
    while (f.back() == '0') f.pop_back();
    text += "." + f;
  }
  return text;
}

// Decodes header, string pool and node table in that order into a header text and a body text;
// anything written in raw form sets unchecked_, which puts "unchecked" at the top.
class Disassembler {
 public:
  bool Run(const std::string& bytes, std::string& text, std::string& error);

 private:
  bool Operand(Cursor& c, char want, uint32_t self, std::string& line);
  std::string String(uint32_t n);

  std::vector<std::string> pool_;
  // emplace keeps the first number a text was seen at, so later duplicates do not replace it.
  std::map<std::string, uint32_t> first_;  // each text's first string number
  // For each decoded node, the letter of what it makes, or '-' for an unknown opcode; Operand
  // compares references against it.
  std::vector<char> makes_;
  bool unchecked_ = false;
};

std::string Disassembler::String(uint32_t n) {
  // Quoted only when n is in range and is the first entry with that text; otherwise it is written
  // $n and the output becomes unchecked.
  if (n < pool_.size() && first_[pool_[n]] == n) return Quote(pool_[n]);
  unchecked_ = true;
  return "$" + std::to_string(n);
}

bool Disassembler::Operand(Cursor& c, char want, uint32_t self, std::string& line) {
  int32_t v;
  if (!c.Compact(v)) return false;
  line += ' ';
  if (want == 'U') {
    line += std::to_string((uint32_t)v);
  } else if (want == 'N') {
    int32_t high;
    if (!c.Compact(high)) return false;
    // A number is two compact values, low then high; the low one contributes its 32 bits unsigned,
    // as in the assembler's {low high}.
    int64_t raw = (int64_t)((uint64_t)(int64_t)high << 32) + (int64_t)(uint32_t)v;
    // Inside plus or minus 10^18 the value has at most 12 whole digits and ParseDecimal reads it
    // back; outside, the raw pair is written.
    if (raw > -1000000000000000000ll && raw < 1000000000000000000ll)
      line += Decimal(raw);
    else
      line += "{" + std::to_string(v) + " " + std::to_string(high) + "}";
  } else if (want == 'S') {
    line += String((uint32_t)v);
  } else {
    // References point backward by their value: v = 2 in node 5 names n3. Zero, negative or too
    // large values are written ^v; makes_ already holds every earlier node, so index is in range.
    int64_t index = (int64_t)self - v;
    if (v > 0 && index >= 0) {
      line += "n" + std::to_string(index);
      if (makes_[index] != want) unchecked_ = true;
    } else {
      line += "^" + std::to_string(v);
      unchecked_ = true;
    }
  }
  return true;
}

bool Disassembler::Run(const std::string& bytes, std::string& text, std::string& error) {
  Cursor h{reinterpret_cast<const unsigned char*>(bytes.data()),
           reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()};
  if (bytes.size() < 4 || bytes.compare(0, 4, "VYL\x1A") != 0) {
    error = "not a bytecode file";
    return false;
  }
  h.p += 4;
  uint32_t f[16];
  for (uint32_t& x : f)
    if (!h.Field(x)) {
      error = "header cut short";
      return false;
    }
  // f: version, tierinfobeginning, tierinfolength, nodetablebeginning,
  // nodetablelength, nodecount, stringpoolbeginning, stringpoollength,
  // numberofstrings, tierstring, checksum, interfacechecksum,
  // systemchecksum, interfacelistoffset, interfacelistsize, tiercount
  uint32_t tablelength = f[4], nodecount = f[5], poollength = f[7], strings = f[8];
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // f[15] counts the tier pairs after the header; each holds a name string number and a checksum.
  for (uint32_t i = 0; i < f[15]; ++i) {
    uint32_t tn, tcs;
    if (!h.Field(tn) || !h.Field(tcs)) {
      error = "tier pairs cut short";
      return false;
    }
    pairs.emplace_back(tn, tcs);
  }
  uint32_t count;
  std::vector<uint32_t> interfaces;
  if (!h.Field(count)) {
    error = "interface list cut short";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t cs;
    if (!h.Field(cs)) {
      error = "interface list cut short";
      return false;
    }
    interfaces.push_back(cs);
  }
  // The node table and then the string pool must fit in what remains; bytes after them are not
  // read.
  if ((uint64_t)(h.end - h.p) < (uint64_t)tablelength + poollength) {
    error = "node table or string pool cut short";
    return false;
  }
  const unsigned char* table = h.p;
  Cursor pool{table + tablelength, table + tablelength + poollength};
  // Each string is a compact length followed by that many bytes; the header's string count decides
  // how many are read.
  for (uint32_t i = 0; i < strings; ++i) {
    int32_t size;
    if (!pool.Compact(size) || size < 0 || pool.end - pool.p < size) {
      error = "string pool damaged";
      return false;
    }
    std::string s(reinterpret_cast<const char*>(pool.p), (size_t)size);
    first_.emplace(s, (uint32_t)pool_.size());
    pool_.push_back(s);
    pool.p += size;
  }

  std::string head, body;
  head += "version " + std::to_string((int32_t)f[0]) + "\n";
  if (!pool_.empty()) {
    head += "pool";
    for (const std::string& s : pool_) head += " " + Quote(s);
    head += "\n";
  }
  // The tier name is quoted only under the same rule String uses, otherwise given as its raw
  // number.
  if (f[9] < pool_.size() && first_[pool_[f[9]]] == f[9])
    head += "tier " + Quote(pool_[f[9]]) + "\n";
  else
    head += "tierstring " + std::to_string(f[9]) + "\n";
  for (const auto& [tn, tcs] : pairs) head += "tierpair " + String(tn) + " " + std::to_string(tcs) + "\n";
  head += "interfacechecksum " + std::to_string(f[11]) + "\n";
  for (uint32_t cs : interfaces) head += "interface " + std::to_string(cs) + "\n";
  head += "systemchecksum " + std::to_string(f[12]) + "\n";
  uint32_t crc = TierWriter_Crc(table, tablelength);
  crc = TierWriter_Crc(table + tablelength, poollength, crc);
  // A checksum line is written only when the stored value differs from the CRC of the table
  // followed by the pool.
  if (crc != f[10]) head += "checksum " + std::to_string(f[10]) + "\n";
  if (pool.p != pool.end) body += "# " + std::to_string(pool.end - pool.p) + " string pool bytes after the last string\n";

  Cursor c{table, table + tablelength};
  uint32_t i = 0;
  // Stops at the header's node count or the end of the table, whichever comes first; a shortfall
  // is kept as a nodecount line.
  for (; i < nodecount && c.p < c.end; ++i) {
    int code = *c.p++;
    const TierOpcode* op = TierWriter_Opcode(code);
    std::string line = "n" + std::to_string(i) + ": ";
    if (!op) {
      // An unknown opcode is written as raw with no values, and the bytes after it are read as the
      // next node.
      line += "raw " + std::to_string(code);
      unchecked_ = true;
    } else {
      line += op->name;
      std::string spec = op->operands;
      int32_t listsize = 0;
      for (size_t k = 0; k < spec.size(); ++k) {
        char want = spec[k];
        bool ok = true;
        if (want == '#') {
          // The list size read here is used by the next lowercase letter's list.
          ok = c.Compact(listsize) && listsize >= 0;
        } else if (islower((unsigned char)want)) {
          line += " [";
          for (int32_t j = 0; ok && j < listsize; ++j) ok = Operand(c, (char)toupper((unsigned char)want), i, line);
          line += " ]";
        } else {
          ok = Operand(c, want, i, line);
        }
        if (!ok) {
          error = "node " + std::to_string(i) + " runs past the end of the node table";
          return false;
        }
      }
    }
    makes_.push_back(op ? op->makes : '-');
    body += line + "\n";
  }
  if (i < nodecount) head += "nodecount " + std::to_string(nodecount) + "\n";
  if (c.p < c.end) body += "# " + std::to_string(c.end - c.p) + " node table bytes after the last node\n";
  // "unchecked" goes first so it precedes every directive and node line.
  text = (unchecked_ ? "unchecked\n" : "") + head + body;
  return true;
}

}  // namespace

bool TierWriter_Disassemble(const std::string& bytes, std::string& text, std::string& error) {
  Disassembler d;
  return d.Run(bytes, text, error);
}
