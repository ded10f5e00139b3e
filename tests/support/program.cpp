// Programs of the test bytecode writer written to files, and the launcher
// grown into programs.
#include "support/program.h"

#include <fstream>

#include "launcher.h"
#include "tierwriter.h"

testing::AssertionResult WriteProgram(const std::string& path, const std::string& text, bool checked) {
  std::string bytes, error;
  if (!TierWriter_Assemble(text, bytes, error, checked)) return testing::AssertionFailure() << error;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) return testing::AssertionFailure() << "cannot write " << path;
  return testing::AssertionSuccess();
}

std::string LauncherProgram(int version, const std::string& nodes, const std::string& main) {
  std::string text = TIERWRITER_LAUNCHER;
  text.replace(text.find("version 13"), 10, "version " + std::to_string(version));
  const std::string nullmain = "bind \"main\" (NULL_METHOD global)\n";
  text.replace(text.find(nullmain), nullmain.size(), nodes + "bind \"main\" " + main + "\n");
  return text;
}
