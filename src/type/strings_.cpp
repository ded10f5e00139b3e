// String: making, counting and releasing string blocks in the general pool,
// bytewise order and the stream form.
#include "type/strings_.h"

#include <QByteArray>
#include <QString>
#include <cstring>

#include "error/errors.h"
#include "persist/rw.h"
#include "util/autounlo.h"
#include "util/codepage.h"
#include "util/fastmem.h"

namespace {

// Statistics slot of the general pool that counts string blocks.
constexpr int STRING_SLOT = 4;
// Bytes of a block beyond the string's: the count before, the NUL after.
constexpr uint32_t OVERHEAD = 5;

}  // namespace

String String::Make(uint32_t n) {
  char* block = static_cast<char*>(FastMemory<0>::Allocate(n + OVERHEAD, STRING_SLOT));
  uint32_t one = 1;
  memcpy(block, &one, 4);
  block[4 + n] = 0;
  String s;
  s.size = n;
  s.str = block + 4;
  s.UnlockLater();
  return s;
}

String::String(const char* text) : String() {
  if (!text) return;
  size_t n = strlen(text);
  if (n > MAXSTRINGLENGTH) return;
  *this = Make((uint32_t)n);
  memcpy(str, text, n);
}

String::String(const char* bytes, uint32_t n) : String() {
  if (n > MAXSTRINGLENGTH) return;
  *this = Make(n);
  if (n) memcpy(str, bytes, n);
}

String::String(char c, uint32_t n) : String() {
  if (n > MAXSTRINGLENGTH) return;
  *this = Make(n);
  memset(str, c, n);
}

String::String(const QString& text) : String() {
  QByteArray bytes = text.toUtf8();
  if ((size_t)bytes.size() > MAXSTRINGLENGTH) return;
  *this = Make((uint32_t)bytes.size());
  memcpy(str, bytes.constData(), size);
}

// Through the stream's own string form: a store key holds its strings
// escaped and terminated, not behind a length.
String::String(Readable& in) : String() { in.Read(*this); }

String::String(uint32_t l, Readable& in) : String() {
  if (l > MAXSTRINGLENGTH) {
    WriteWarning("l > MAXSTRINGLENGTH (%u)", l);
    in.SetNotOk();
    return;
  }
  int64_t remaining = in.Remaining();
  if (remaining >= 0 && (int64_t)l > remaining) {
    in.SetNotOk();
    return;
  }
  bool wasok = in.IsOk();
  String s = Make(l);
  if (l) in.ReadMem(s.str, (int)l);
  // Bytes a failing stream did not deliver are never handed out.
  if (wasok && !in.IsOk()) return;
  *this = s;
}

void String::Lock() const {
  if (!str) return;
  uint32_t count;
  memcpy(&count, str - 4, 4);
  ++count;
  memcpy(str - 4, &count, 4);
}

void String::Unlock() const {
  if (!str) return;
  uint32_t count;
  memcpy(&count, str - 4, 4);
  if (--count == 0) {
    FastMemory<0>::Deallocate(str - 4, size + OVERHEAD, STRING_SLOT);
    return;
  }
  memcpy(str - 4, &count, 4);
}

void String::UnlockLater() const {
  if (str) AutoUnlocker<String>::UnlockLater(*this);
}

int String::CharLength() const { return CodePage_Utf8Length(str, (int)size); }

int String::Compare(const String& b) const {
  uint32_t common = size < b.size ? size : b.size;
  int c = common ? memcmp(str, b.str, common) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return size < b.size ? -1 : size > b.size ? 1 : 0;
}

QString String::Q() const { return QString::fromUtf8(str, (qsizetype)size); }

void String::Write(Writable& out) const { out.Write(str, size); }

String String::ReconstructAt(char*& mem) const {
  if (!str) return String();
  uint32_t one = 1;
  memcpy(mem, &one, 4);
  memcpy(mem + 4, str, size);
  mem[4 + size] = 0;
  String s;
  s.size = size;
  s.str = mem + 4;
  mem += size + OVERHEAD;
  return s;
}

String String::operator()(int p, int l) const {
  if (p < 0 || (uint32_t)p > size) return String();
  if ((uint32_t)p == size || l <= 0 || !str) return String("", 0);
  uint32_t n = size - (uint32_t)p;
  if ((uint32_t)l < n) n = (uint32_t)l;
  return String(str + p, n);
}
