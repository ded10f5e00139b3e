// String: the language's string value, a handle on a reference-counted,
// NUL-terminated UTF-8 block of the general pool (a 32-bit count, the bytes and
// a NUL). New strings belong to the innermost AutoUnlocker frame; an owner that
// keeps one beyond the frame locks it.
#pragma once

#include <cstdint>

class QString;
class Readable;
class Writable;

class String {
 public:
  // The longest string there is; a longer result is the null string.
  static constexpr uint32_t MAXSTRINGLENGTH = 32768;

  // The null string: no block, length 0.
  String() : size(0), str(nullptr) {}
  // Copies of a NUL-terminated text, of n bytes (n may be 0: an allocated empty
  // string), of n times the byte c, and of a Qt string's UTF-8 form.
  explicit String(const char* text);
  String(const char* bytes, uint32_t n);
  String(char c, uint32_t n);
  explicit String(const QString& text);
  // The stream form: a natural length, then the bytes.
  explicit String(Readable& in);
  // l bytes of a stream; above the limit: a warning, the stream not ok, null.
  String(uint32_t l, Readable& in);

  void Lock() const;
  void Unlock() const;
  // Hands the string to the innermost frame, which unlocks it when it closes.
  void UnlockLater() const;

  const char* Str() const { return str; }
  uint32_t Length() const { return size; }
  int CharLength() const;
  bool IsEmpty() const { return size == 0; }
  bool IsNull() const { return str == nullptr; }

  // Bytewise order (bytes unsigned), a prefix first: -1, 0 or 1.
  int Compare(const String& b) const;
  bool operator==(const String& b) const { return Compare(b) == 0; }
  bool operator<(const String& b) const { return Compare(b) < 0; }

  QString Q() const;
  void Write(Writable& out) const;

  // The bytes a copy of the block needs (0 for the null string).
  uint32_t MemSize() const { return str ? size + 5 : 0; }
  // Lays a copy of the block (count 1) at mem, advances mem past it and returns
  // the string on the copy; its owner frees the memory as a whole.
  String ReconstructAt(char*& mem) const;

  // The bytes from p, at most l of them: null when p is outside 0..Length(),
  // an allocated empty string when nothing is taken.
  String operator()(int p, int l) const;

  static void Setup() {}
  static void Shutdown() {}

 private:
  // A new block of n bytes (count 1, NUL added), registered with the frame.
  static String Make(uint32_t n);

  uint32_t size;
  char* str;
};
