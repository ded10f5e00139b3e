// Fuzzes the restore journal's reader ("backup.qvd" lines replayed as after a
// crash: a thousand lines at a time, boundary lines between actions, the
// lines that fail kept in "restore.log") and, under it, the value import of
// the export format into the program's own data: free records, a free bag
// of them, free bags of naturals and strings, and free columns of strings,
// numbers and records keyed by records, naturals, strings and pairs.
//
// Beyond "no crash": whatever the journal held, the data it leaves export
// as lines that import again without a failed line, and that import gives
// the same export again (the export is a fixed point of the import).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "main/run.h"
#include "util/autounlo.h"
#include "util/exim.h"
#include "util/import.h"

namespace {

const char NODES[] = R"(customer: FREE_HOLDER "Customer"
string_natural: BUILD_HOLDER string natural
name: FREE_COLUMN (NULL_COLUMN customer string) "Customer_Name"
price: FREE_COLUMN (NULL_COLUMN customer variant_number) "Customer_Price"
count: FREE_COLUMN (NULL_COLUMN string natural) "Count"
flag: FREE_COLUMN (NULL_COLUMN string_natural bool) "Flag"
owner: FREE_COLUMN (NULL_COLUMN natural customer) "Owner"
last: FREE_COLUMN (NULL_COLUMN global customer) "Application_Last"
customers: FREE_BAG global customer "Customers"
tags: FREE_BAG customer natural "Customer_Tags"
words: FREE_BAG natural string "Words"
)";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) Fuzz_Fail("cannot write the journal");
}

// The journal's replay: every line, a thousand at a time, past its
// boundary lines, then the flush.
void Replay(const std::string& path) {
  FILE* file = fopen(path.c_str(), "re");
  if (!file) Fuzz_Fail("cannot read the journal");
  Exim::SetJournalReplay(true);
  {
    Import reader(file, ERROR_EXIMTYPE);
    for (;;) {
      int result = Exim::ImportPart(reader, true, 1000);
      if (result == Exim::IMPORT_BOUNDARY) reader.GetEnd(ERROR_EXIMTYPE);
      if (result == Exim::IMPORT_END) break;
    }
  }
  fclose(file);
  Exim::FullFlush();
  Exim::SetJournalReplay(false);
}

}  // namespace

void Fuzz_Prepare() { Fuzz_StartRun(Fuzz_LauncherProgram(NODES, "(NULL_METHOD global)")); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string dir = Fuzz_Dir() + "/";
  AutoUnlocker<String> frame;
  Exim::FullDelete();
  std::remove((dir + EXIM_RESTORELOG).c_str());
  Write(dir + "journal", data, size);
  Replay(dir + "journal");

  Run::Backup(dir + "first");
  std::string first = Read(dir + "first");
  std::remove((dir + EXIM_RESTORELOG).c_str());
  Run::Restore(dir + "first");
  if (!Read(dir + EXIM_RESTORELOG).empty()) {
    fprintf(stderr, "export:\n%s\nfailed lines:\n%s\n", first.c_str(), Read(dir + EXIM_RESTORELOG).c_str());
    Fuzz_Fail("an export does not import again");
  }
  Run::Backup(dir + "second");
  std::string second = Read(dir + "second");
  if (first != second) {
    fprintf(stderr, "first export:\n%s\nsecond export:\n%s\n", first.c_str(), second.c_str());
    Fuzz_Fail("an export imported again exports differently");
  }
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  Fuzz_Seed("actions", std::string("; \n"
                                   "Customers; I; 1\n"
                                   "Customer_Name; C; 1; Ada\n"
                                   "Customer_Price; C; 1; 12.5\n"
                                   "Customer_Tags; I; 1; 7\n"
                                   "; \n"
                                   "Count; C; \"two words\"; 3\n"
                                   "Flag; C; xy; 3; Y\n"
                                   "Owner; C; 4; 1\n"
                                   "Application_Last; C; 1\n"
                                   "Words; I; 4; hello\n"
                                   "; \n"
                                   "Customer_Tags; D; 1; 7\n"
                                   "Customer_Name; N; 1\n"
                                   "Customers; I; 2\n"
                                   "Nobody; C; 1; x\n"
                                   "Count; C; cut"));
}
