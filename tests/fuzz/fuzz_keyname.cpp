// Fuzzes the key-name reader and the names keys give: a name the reader
// takes without a warning gives back a key whose name is that name (the
// space and the control characters with names of their own aside), a refused name is
// no key with exactly one warning, and any key, however filled, has a name.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "render/key.h"
#include "type/strings_.h"
#include "util/autounlo.h"

namespace {

int32_t Int(const uint8_t* p) {
  uint32_t v = 0;
  memcpy(&v, p, 4);
  return int32_t(v);
}

void ReadName(std::string_view name) {
  Fuzz_TakeWarnings();
  Key key{String(name.data(), uint32_t(name.size()))};
  const std::string warned = Fuzz_TakeWarnings();
  if (!warned.empty()) {
    FUZZ_ASSERT(key.Empty());
    FUZZ_ASSERT(warned.rfind("Key not recognized ", 0) == 0);
    // One warning naming the name (up to a NUL; the log keeps 4095 bytes of a line).
    std::string expected = "Key not recognized " + std::string(name.substr(0, name.find('\0')));
    if (expected.size() > 4095) expected.resize(4095);
    FUZZ_ASSERT(warned == expected + "\n");
    return;
  }
  FUZZ_ASSERT(key.Button() == 0 && key.GetX() == 0 && key.GetY() == 0 && key.GetText().empty());
  FUZZ_ASSERT(key.GetKey() >= 0);
  switch (key.GetKey()) {
    case 0:  // the NUL character: no key has a name
    case Key::BACKSPACE:
    case Key::TAB:
    case Key::ENTER:
    case Key::ESCAPE:
    case Key::SPACE:  // named "Space"
      return;
    default:
      break;
  }
  // "Space" and every listed name, and each character, name themselves.
  FUZZ_ASSERT(key.Name() == name);
  Key again{std::string_view(key.Name())};
  FUZZ_ASSERT(Fuzz_TakeWarnings().empty());
  FUZZ_ASSERT(again.GetKey() == key.GetKey() && again.Shifted() == key.Shifted() &&
              again.Controled() == key.Controled() && again.Alted() == key.Alted());
}

// Any filling of a key has a name, at most the prefixes, the button and the
// longest code name (or the text) long.
void NameKey(const uint8_t* data, size_t size) {
  if (size < 10) return;
  const int32_t code = Int(data);
  const int32_t button = Int(data + 4);
  const uint8_t flags = data[8];
  Key key = (flags & 8) ? Key(int(data[9]), std::string(reinterpret_cast<const char*>(data + 10), size - 10))
                        : Key(code, 1, 2, flags & 1, flags & 2, flags & 4, button);
  const std::string name = key.Name();
  FUZZ_ASSERT(name.size() <= 6 + 4 + 5 + 9 + 11 + (size - 10));
  String s = key.GetName();
  FUZZ_ASSERT(s.Length() == name.size() || (s.IsNull() && name.size() > String::MAXSTRINGLENGTH));
  (void)key.IsChar();
  (void)key.IsMouse();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0) return 0;
  AutoUnlocker<String> frame;
  if (data[0] & 1)
    NameKey(data + 1, size - 1);
  else
    ReadName(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  int n = 0;
  for (const char* name : {"CLOSE", "Ctrl+F", "Alt+Ctrl+|", "Shift+Ctrl+V", "x", "\xc3\xa9", "\xe2\x82\xac",
                           "\xf0\x9f\x98\x80", "ctrl+f", ""})
    Fuzz_Seed("name-" + std::to_string(n++), std::string(1, '\0') + name);
  std::string key(1, '\1');
  for (int32_t v : {200000, 2}) key.append(reinterpret_cast<const char*>(&v), 4);
  key += '\2';
  key += '\0';
  Fuzz_Seed("key-rightclick", key);
  std::string text = std::string(1, '\1') + std::string(8, '\0') + "\x08\x03typed";
  Fuzz_Seed("key-text", text);
}
