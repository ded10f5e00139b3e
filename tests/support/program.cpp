// Programs of the test bytecode writer written to files.
#include "support/program.h"

#include "support/testdir.h"
#include "tierwriter.h"

testing::AssertionResult WriteProgram(const std::string& path, const std::string& text, bool checked) {
  std::string bytes, error;
  if (!TierWriter_Assemble(text, bytes, error, checked)) return testing::AssertionFailure() << error;
  WriteFileText(path, bytes);
  return testing::AssertionSuccess();
}
