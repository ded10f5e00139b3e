// Programs of the test bytecode writer written to files.
#include "support/program.h"

#include <fstream>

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
