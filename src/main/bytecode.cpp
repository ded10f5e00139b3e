// The bytecode reader: header, checksum, string pool and the node cursor.
// The file is trusted only as far as it was checked: every read stays inside
// the blocks that were loaded.
#include "main/bytecode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "error/errors.h"
#include "persist/lowfile.h"
#include "util/compact.h"

namespace {

constexpr uint32_t GENERATOR = 0xDAA97221u;
constexpr unsigned char MAGIC[4] = {'V', 'Y', 'L', 0x1A};

uint32_t crctable[256];

void BuildTable() {
  crctable[0] = 0;
  for (uint32_t n = 1; n < 256; ++n) {
    uint32_t r = n << 24;
    for (int k = 0; k < 8; ++k) {
      bool top = (r & 0x80000000u) != 0;
      r <<= 1;
      if (top) r ^= GENERATOR;
    }
    crctable[n] = r;
  }
}

// Reads one header field; a short read warns with the field's name.
bool Field(int fd, const char* name, uint32_t& value) {
  if (ByteCode_ReadNatural(fd, value)) return true;
  WriteWarning("Unsuccessful BYTECODE_READNATURAL(%s)", name);
  return false;
}

// Bytes of the file behind the read position; -1 when the file does not say.
int64_t BytesLeft(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return -1;
  return (int64_t)st.st_size - (int64_t)at;
}

}  // namespace

uint32_t ByteCode_GetCRC(const void* data, size_t length, uint32_t start) {
  if (crctable[1] == 0) BuildTable();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t r = start;
  for (size_t i = 0; i < length; ++i) r = ((r << 8) | p[i]) ^ crctable[r >> 24];
  return r;
}

bool ByteCode_ReadNatural(int fd, uint32_t& value) {
  unsigned char b[4];
  if (Files_Read(fd, b, 4) != 4) return false;
  value = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return true;
}

ByteCode::ByteCode() = default;

ByteCode::~ByteCode() { free(nodetable); }

void ByteCode::Discard() {
  free(nodetable);
  nodetable = nodetableend = nodepointer = nullptr;
  nodecount = 0;
  nodeid = 0;
  interfaces.clear();
  stringpool.clear();
  tierchecksums.clear();
}

// A refused file leaves no nodes behind.
bool ByteCode::Refuse() {
  free(nodetable);
  nodetable = nodetableend = nodepointer = nullptr;
  nodecount = 0;
  stringpool.clear();
  return false;
}

// The header fields the checks after the read still need.
struct ByteCode::Header {
  uint32_t nodetablelength = 0;
  uint32_t stringpoollength = 0;
  uint32_t numberofstrings = 0;
  uint32_t tierstring = 0;
  std::vector<std::pair<uint32_t, uint32_t>> tiers;  // (tn, tcs) in file order
};

void ByteCode::Load(const std::string& filename) {
  Discard();
  success = false;
  const char* name = filename.c_str();
  int fd = -1;
  if (!Files_Open(fd, name, O_RDONLY | O_CLOEXEC)) {
    WriteWarning("Usage Error: Cannot open bytecode file \"%s\"!", name);
    return;
  }
  Header header;
  if (!ReadFile(fd, name, header)) {
    Files_Close(fd);
    Refuse();
    return;
  }
  if (!Files_Close(fd)) AssertFail(ERROR_SYSTEMCALL, "main/bytecode", 203);
  success = Resolve(name, header) || Refuse();
}

bool ByteCode::ReadFile(int fd, const char* name, Header& h) {
  unsigned char magic[4];
  if (Files_Read(fd, magic, 4) != 4) {
    WriteWarning("Unsuccessful BYTECODE_READNATURAL(%s)", "magic");
    return false;
  }
  if (memcmp(magic, MAGIC, 4) != 0) {
    WriteWarning("Usage Error: \"%s\" does not contain Vyl bytecode!", name);
    return false;
  }
  uint32_t field = 0;
  if (!Field(fd, "version", field)) return false;
  int32_t v = (int32_t)field;
  if (v != 8 && (v < 10 || v > MaximumSupportedVersion())) {
    WriteWarning("Usage Error: \"%s\" version incompatible with the VVM!", name);
    return false;
  }
  version = v;

  uint32_t ignored = 0, count = 0;
  if (!Field(fd, "tierinfobeginning", ignored) || !Field(fd, "tierinfolength", ignored) ||
      !Field(fd, "nodetablebeginning", ignored) || !Field(fd, "nodetablelength", h.nodetablelength) ||
      !Field(fd, "nodecount", nodecount) || !Field(fd, "stringpoolbeginning", ignored) ||
      !Field(fd, "stringpoollength", h.stringpoollength) ||
      !Field(fd, "numberofstrings", h.numberofstrings) || !Field(fd, "tierstring", h.tierstring) ||
      !Field(fd, "checksum", checksum) || !Field(fd, "interfacechecksum", field))
    return false;
  nodeid = 0;
  interfaces.insert(field);
  if (!Field(fd, "systemchecksum", systemchecksum) || !Field(fd, "interfacelistoffset", ignored) ||
      !Field(fd, "interfacelistsize", ignored) || !Field(fd, "tiercount", count))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t tn = 0, tcs = 0;
    if (!Field(fd, "tn", tn) || !Field(fd, "tcs", tcs)) return false;
    h.tiers.emplace_back(tn, tcs);
  }
  if (!Field(fd, "interfacecount", count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!Field(fd, "interfacecs", field)) return false;
    interfaces.insert(field);
  }

  // A table or pool longer than the file is short: refuse it before asking
  // the heap for a block of the claimed size.
  int64_t left = BytesLeft(fd);
  if (left >= 0 && (int64_t)h.nodetablelength + (int64_t)h.stringpoollength > left) return false;

  nodetable = static_cast<unsigned char*>(malloc(h.nodetablelength ? h.nodetablelength : 1));
  if (!nodetable) AssertFail(ERROR_SYSTEMCALL, "main/bytecode", 170);
  nodetableend = nodetable + h.nodetablelength;
  nodepointer = nodetable;
  if (Files_Read(fd, nodetable, h.nodetablelength) != (ssize_t)h.nodetablelength) return false;

  unsigned char* pool = static_cast<unsigned char*>(malloc(h.stringpoollength ? h.stringpoollength : 1));
  if (!pool) AssertFail(ERROR_SYSTEMCALL, "main/bytecode", 179);
  if (Files_Read(fd, pool, h.stringpoollength) != (ssize_t)h.stringpoollength) {
    free(pool);
    return false;
  }

  uint32_t crc = ByteCode_GetCRC(nodetable, h.nodetablelength, 0);
  uint32_t live = ByteCode_GetCRC(pool, h.stringpoollength, crc);
  WriteWarning("Checksum is %u, should be %u", checksum, live);
  bool ok = checksum == live && DecodePool(pool, h.stringpoollength, h.numberofstrings);
  if (!ok && checksum == live) WriteWarning("Usage Error: \"%s\" has a damaged string pool!", name);
  free(pool);
  return ok;
}

// Decodes count strings, each a compact length and its bytes; false when they
// do not fit in the pool's length.
bool ByteCode::DecodePool(const unsigned char* p, uint32_t length, uint32_t count) {
  const unsigned char* end = p + length;
  if (count > length) return false;  // every string takes at least one byte
  stringpool.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (p >= end || end - p < Compact::Length(*p)) return false;
    int used = 0;
    int32_t size = Compact::Read(p, end, used);
    p += used;
    if (size < 0 || end - p < size) return false;
    stringpool.emplace_back(reinterpret_cast<const char*>(p), (size_t)size);
    p += size;
  }
  return true;
}

bool ByteCode::Resolve(const char* name, const Header& h) {
  bool inside = h.tierstring < stringpool.size();
  for (const auto& [tn, tcs] : h.tiers) inside = inside && tn < stringpool.size();
  if (!inside) {
    WriteWarning("Usage Error: \"%s\" names a string outside its string pool!", name);
    return false;
  }
  tiername = stringpool[h.tierstring];
  for (const auto& [tn, tcs] : h.tiers) tierchecksums.emplace(stringpool[tn], tcs);
  return true;
}

bool ByteCode::Next(uint32_t& index, int& opcode) {
  if (nodecount == 0) return false;
  // More nodes announced than the table holds.
  if (nodepointer >= nodetableend) AssertFail(ERROR_MISMATCH, "main/bytecode", 262);
  index = nodeid;
  opcode = *nodepointer++;
  --nodecount;
  ++nodeid;
  return true;
}

int32_t ByteCode::ReadCompact() {
  if (!nodepointer) AssertFail(ERROR_INTERNAL, "main/bytecode", 273);
  int used = 0;
  int32_t value = Compact::Read(nodepointer, nodetableend, used);
  nodepointer += used;
  return value;
}

uint32_t ByteCode::GetNode() {
  int64_t v = ReadCompact();
  // Only nodes already yielded can be named: none before the table's start,
  // none ahead of the node being read.
  if (v < 0 || v >= (int64_t)nodeid) AssertFail(ERROR_MISMATCH, "main/bytecode", 284);
  return (uint32_t)(nodeid - 1 - v);
}

uint32_t ByteCode::GetNatural() { return (uint32_t)ReadCompact(); }

int64_t ByteCode::GetNumberRaw() {
  uint32_t low = (uint32_t)ReadCompact();
  int64_t high = ReadCompact();
  return (int64_t)((uint64_t)high << 32) + (int64_t)low;
}

std::string ByteCode::GetString() {
  uint32_t n = (uint32_t)ReadCompact();
  if (n >= stringpool.size()) AssertFail(ERROR_MISMATCH, "main/bytecode", 301);
  return stringpool[n];
}
