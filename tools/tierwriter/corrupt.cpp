// Damaging bytecode files on purpose: offsets of header fields and sections,
// and the damages negative tests ask for.
#include <cstdlib>
#include <cstring>

#include "tierwriter.h"

namespace {

// Header field names in file order; TierWriter_Offset gives the i-th the offset 4*i, so magic is
// at 0, nodetablelength at 20, checksum at 44 and tiercount at 64.
const char* const FIXED[] = {"magic", "version", "tierinfobeginning", "tierinfolength", "nodetablebeginning",
                             "nodetablelength", "nodecount", "stringpoolbeginning", "stringpoollength",
                             "numberofstrings", "tierstring", "checksum", "interfacechecksum", "systemchecksum",
                             "interfacelistoffset", "interfacelistsize", "tiercount"};

// Reads a little-endian 32-bit value, refusing an offset that does not leave four bytes.
bool Field(const std::string& b, int64_t at, uint32_t& v) {
  if (at < 0 || (uint64_t)at + 4 > b.size()) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
  v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  return true;
}

// Writes little-endian with no bounds check; every caller checks the offset first.
void Put(std::string& b, int64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[(size_t)at + i] = (char)(unsigned char)(v >> (8 * i));
}

// Base 0 takes decimal, 0x hex and leading-0 octal; the whole text must be consumed.
bool Number(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = strtoll(s.c_str(), &end, 0);
  return *end == 0;
}

// "name", "name+K" or a plain offset.
int64_t Target(const std::string& bytes, const std::string& text) {
  int64_t v;
  // A plain number is an offset as is; otherwise "nodetable+3" is the named offset plus 3, and an
  // unknown name or bad addend gives -1.
  if (Number(text, v)) return v;
  size_t plus = text.find('+');
  int64_t extra = 0;
  if (plus != std::string::npos && !Number(text.substr(plus + 1), extra)) return -1;
  int64_t at = TierWriter_Offset(bytes, text.substr(0, plus));
  return at < 0 ? -1 : at + extra;
}

// Length of a section, for cutting inside it.
int64_t SectionLength(const std::string& bytes, const std::string& name) {
  uint32_t v = 0;
  // The two sections take their lengths from the header; any other name is a 4-byte field.
  if (name == "nodetable") return Field(bytes, 20, v) ? v : -1;
  if (name == "stringpool") return Field(bytes, 32, v) ? v : -1;
  return 4;
}

}  // namespace

int64_t TierWriter_Offset(const std::string& bytes, const std::string& name) {
  for (size_t i = 0; i < sizeof FIXED / sizeof *FIXED; ++i)
    if (name == FIXED[i]) return (int64_t)(4 * i);
  // After the fixed fields come tiercount pairs of 8 bytes at 68, the interface count and its
  // 4-byte entries, then the node table and string pool; with 1 pair and 2 interfaces the count is
  // at 76 and the table at 88. "tn", "tcs" and "interfacecs" name first entries and give -1 when
  // there are none.
  uint32_t pairs = 0, interfaces = 0, tablelength = 0;
  if (!Field(bytes, 64, pairs)) return -1;
  int64_t list = 68 + 8 * (int64_t)pairs;
  if (name == "tn") return pairs ? 68 : -1;
  if (name == "tcs") return pairs ? 72 : -1;
  if (name == "interfacecount") return list;
  if (!Field(bytes, list, interfaces)) return -1;
  if (name == "interfacecs") return interfaces ? list + 4 : -1;
  int64_t table = list + 4 + 4 * (int64_t)interfaces;
  if (name == "nodetable") return table;
  if (!Field(bytes, 20, tablelength)) return -1;
  if (name == "stringpool") return table + tablelength;
  return -1;
}

bool TierWriter_Corrupt(std::string& bytes, const std::vector<std::string>& r, std::string& error) {
  auto fail = [&](const std::string& message) {
    error = message;
    return false;
  };
  if (r.empty()) return fail("no damage named");
  const std::string& what = r[0];
  int64_t v = 0;
  if (what == "magic" && r.size() <= 2) {
    if (bytes.size() < 4) return fail("file too short");
    if (r.size() == 2 && (!Number(r[1], v) || v < 0 || v > 255)) return fail("magic takes a byte value");
    // Byte 3 is the last magic byte; with no value given it becomes 0x1B.
    bytes[3] = (char)(unsigned char)(r.size() == 2 ? v : 0x1B);
    return true;
  }
  // "version V" and "set FIELD V" both overwrite one 32-bit field with V.
  if ((what == "version" && r.size() == 2) || (what == "set" && r.size() == 3)) {
    int64_t at = TierWriter_Offset(bytes, what == "set" ? r[1] : "version");
    if (!Number(r.back(), v)) return fail("not a number: " + r.back());
    if (at < 0 || (uint64_t)at + 4 > bytes.size()) return fail("no such field in this file");
    Put(bytes, at, (uint32_t)v);
    return true;
  }
  if (what == "checksum" && r.size() <= 2) {
    uint32_t stored;
    if (!Field(bytes, 44, stored)) return fail("file too short");
    if (r.size() == 2 && !Number(r[1], v)) return fail("not a number: " + r[1]);
    // Without a value, the stored checksum plus one, which always differs from it.
    Put(bytes, 44, r.size() == 2 ? (uint32_t)v : stored + 1);
    return true;
  }
  if (what == "truncate" && r.size() == 2) {
    int64_t at;
    if (!Number(r[1], at)) {
      // Inside the named field or section: past its first byte, before its last.
      at = TierWriter_Offset(bytes, r[1]);
      int64_t length = SectionLength(bytes, r[1]);
      if (at < 0 || length < 2) return fail("cannot cut inside " + r[1] + " in this file");
      // Cutting at offset + length/2 ends the file inside the item: the 4-byte checksum at 44 is
      // cut at 46.
      at += length / 2;
    }
    if (at < 0 || (uint64_t)at > bytes.size()) return fail("cut beyond the end of the file");
    bytes.resize((size_t)at);
    return true;
  }
  if (what == "flip" && r.size() == 2) {
    int64_t at = Target(bytes, r[1]);
    if (at < 0 || (uint64_t)at >= bytes.size()) return fail("no byte at " + r[1]);
    // XOR with 0xFF inverts every bit of the byte.
    bytes[(size_t)at] = (char)((unsigned char)bytes[(size_t)at] ^ 0xFF);
    return true;
  }
  return fail("unknown damage: " + what);
}
