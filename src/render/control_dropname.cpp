// The name of a dropped virtual file and the fitting of dropped paths.
#include "render/control_dropname.h"

std::string Control_DescriptorName(std::string_view descriptor, bool& terminated) {
  terminated = false;
  if (descriptor.size() <= Control_DESCRIPTORNAME) return std::string();
  const std::string_view field = descriptor.substr(Control_DESCRIPTORNAME);
  const size_t end = field.find('\0');
  terminated = end != std::string_view::npos;
  return std::string(field.substr(0, terminated ? end : field.size()));
}

std::string Control_DropFileName(std::string_view descriptor) {
  bool terminated = false;
  const std::string name = Control_DescriptorName(descriptor, terminated);
  if (!terminated) return std::string();
  const size_t slash = name.find_last_of("/\\");
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last == "." || last == "..") return std::string();
  return last;
}

bool Control_FitPaths(std::string& paths, size_t max) {
  if (paths.size() <= max) return true;
  // The separator after the last path that still fits whole.
  const size_t cut = paths.rfind('\0', max);
  paths.resize(cut == std::string::npos ? 0 : cut);
  return false;
}
