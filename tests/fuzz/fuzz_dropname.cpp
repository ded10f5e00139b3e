// Fuzzes what a drop onto a box reads from outside data: the file name of a
// virtual-file descriptor is one path component or none (never a
// separator, ".", "..", or a name without its terminating NUL), and a list
// of paths cut to a limit keeps whole paths only.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "render/control_dropname.h"

namespace {

void Name(std::string_view descriptor) {
  const std::string name = Control_DropFileName(descriptor);
  FUZZ_ASSERT(name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
  FUZZ_ASSERT(name != "." && name != "..");
  bool terminated = false;
  const std::string field = Control_DescriptorName(descriptor, terminated);
  if (!terminated) {
    FUZZ_ASSERT(name.empty());
    return;
  }
  // The name field ends in a NUL inside the descriptor, and the name is its
  // last component.
  FUZZ_ASSERT(descriptor.size() > Control_DESCRIPTORNAME + field.size());
  FUZZ_ASSERT(descriptor[Control_DESCRIPTORNAME + field.size()] == '\0');
  FUZZ_ASSERT(field.size() >= name.size() &&
              field.compare(field.size() - name.size(), name.size(), name) == 0);
}

void Fit(std::string_view data) {
  if (data.size() < 2) return;
  const size_t max = static_cast<unsigned char>(data[0]) * 4;
  const std::string whole(data.substr(1));
  std::string paths = whole;
  const bool fits = Control_FitPaths(paths, max);
  FUZZ_ASSERT(fits == (whole.size() <= max));
  FUZZ_ASSERT(paths.size() <= max);
  FUZZ_ASSERT(whole.compare(0, paths.size(), paths) == 0);
  // Cut only at a separator: what is left is whole paths.
  if (!fits) FUZZ_ASSERT(paths.empty() || whole[paths.size()] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Start();
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1)
    Fit(rest);
  else
    Name(rest);
  return 0;
}

void Fuzz_MakeSeeds() {
  int n = 0;
  for (const char* name : {"report.txt", "../x", "/etc/passwd", "a\\b\\c.doc", ".", "..", "", "dir/"}) {
    std::string descriptor(1, '\0');
    descriptor += std::string(Control_DESCRIPTORNAME, '\x01');
    descriptor += name;
    descriptor += '\0';
    descriptor += "tail";
    Fuzz_Seed("name-" + std::to_string(n++), descriptor);
  }
  Fuzz_Seed("name-short", std::string(1, '\0') + std::string(40, 'x'));
  Fuzz_Seed("name-unterminated", std::string(1, '\0') + std::string(Control_DESCRIPTORNAME + 10, 'x'));
  Fuzz_Seed("fit", std::string("\1\3", 2) + std::string("/tmp/a\0/tmp/bb\0/tmp/ccc", 23));
}
