// Directory listings: read once with opendir/readdir and kept until the
// next flush, and the program's listing built-ins over them.
#include "persist/lfdir.h"

#include <dirent.h>

#include <map>

#include "error/errors.h"
#include "persist/lfwatch.h"
#include "persist/lowfile.h"

namespace {

// Caches each directory's entry names in a map that is created on first use and keyed by the path
// as given. The first lookup reads the directory, and later lookups return the stored vector until
// LowFile_DropDirectories deletes the whole map. The listing built-ins resolve the program's text
// into a path, then count that listing or index it from 1.
std::map<std::string, std::vector<std::string>>* LowFile_directories = nullptr;

}  // namespace

const std::vector<std::string>& LowFile_GetDirectory(const std::string& directory) {
  if (!LowFile_directories) LowFile_directories = new std::map<std::string, std::vector<std::string>>();
  auto found = LowFile_directories->find(directory);
  if (found != LowFile_directories->end()) return found->second;
  // The entry is made before reading, so a directory that cannot be opened is cached as empty and
  // not read again until the next drop.
  std::vector<std::string>& names = (*LowFile_directories)[directory];
  DIR* dir = opendir(directory.c_str());
  if (!dir) return names;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    // Names stay in the order readdir gives them.
    names.emplace_back(entry->d_name);
  }
  if (closedir(dir) != 0) AssertFail(ERROR_SYSTEMCALL, "persist/lfdir", 31);
  // The reference stays valid only until the map is dropped.
  return names;
}

void LowFile_DropDirectories() {
  delete LowFile_directories;
  LowFile_directories = nullptr;
}

Natural LowFile::DirectorySize(const String& directory) {
  std::string d;
  // A text that does not resolve to a path counts as an empty directory.
  if (!LowFile_Path(directory, d)) return 0;
  return (Natural)LowFile_GetDirectory(d).size();
}

String LowFile::DirectoryItemAlias(const String& directory, Natural n) {
  std::string d;
  if (!LowFile_Path(directory, d)) return String();
  const std::vector<std::string>& names = LowFile_GetDirectory(d);
  // n is 1-based: with three names, 1 to 3 give a name, and 0 or 4 give an empty string.
  if (n == 0 || n > names.size()) return String();
  return LowFile_Text(names[n - 1]);
}

String LowFile::DirectoryItemDestination(const String& directory, Natural n) {
  String alias = DirectoryItemAlias(directory, n);
  // A failed path or an index outside the listing gives an empty alias, so the result is empty
  // too.
  if (alias.IsEmpty()) return String();
  return DirectoryExtend(directory, alias);
}
