// Reads back the messages of "warnings.log" in the current directory.
#include "support/warnlog.h"

#include "support/testdir.h"

// Each '\n' ends a line, and a last line without a newline still counts. A trailing newline adds
// no empty message, but an empty line in the middle does. The text after the first " : " is kept,
// and a line without it is kept whole.
std::vector<std::string> LoggedWarnings() {
  std::string text = ReadFileText("warnings.log");
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t mark = line.find(" : ");
    messages.push_back(mark == std::string::npos ? line : line.substr(mark + 3));
    start = end + 1;
  }
  return messages;
}
