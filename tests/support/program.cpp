// Programs of the test bytecode writer written to files, the launcher grown
// into programs, and the head of a windowless program.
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

std::string LauncherProgram(int version, const std::string& nodes, const std::string& main,
                            const std::string& idle) {
  std::string text = TIERWRITER_LAUNCHER;
  text.replace(text.find("version 13"), 10, "version " + std::to_string(version));
  const std::string nullmain = "bind \"main\" (NULL_METHOD global)\n";
  text.replace(text.find(nullmain), nullmain.size(), nodes + "bind \"main\" " + main + "\n");
  const std::string nullidle = "bind \"Application_Idle\" (NULL_METHOD app_natural)\n";
  if (!idle.empty())
    text.replace(text.find(nullidle), nullidle.size(), "bind \"Application_Idle\" " + idle + "\n");
  return text;
}

std::string WindowlessHead(const std::string& holders, const std::string& builds) {
  return R"(version 13
tier "Main"
global: GLOBAL_HOLDER
bool: BOOL_HOLDER
natural: NATURAL_HOLDER
)" + holders +
         R"(string: STRING_HOLDER
app: GLOBAL_HOLDER
connectivity: FREE_HOLDER "Connectivity"
pane: FREE_HOLDER "Pane"
bind "Application" app
bind "Connectivity" connectivity
bind "Pane" pane
app_natural: BUILD_HOLDER app natural
)" + builds +
         R"(bind "Tier" (CONSTANT_COLUMN_STRING global string "Main")
bind "Application_Picturing" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_PrintRoot" (NULL_COLUMN app pane)
bind "Application_Connectivity" (NULL_COLUMN app connectivity)
bind "Application_Importing" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_Exporting" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_IdleSteps" (CONSTANT_COLUMN_NATURAL app natural 1)
bind "Application_LeftMargin" (NULL_COLUMN app natural)
bind "Application_RightMargin" (NULL_COLUMN app natural)
bind "Application_TopMargin" (NULL_COLUMN app natural)
bind "Application_BottomMargin" (NULL_COLUMN app natural)
bind "Application" (SINGLETON_COLUMN string app)
)";
}

std::string ConnectedProgram(std::string text, const std::string& address, int port) {
  auto replace = [&text](const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the program has no " << from;
      return;
    }
    text.replace(at, from.size(), to);
  };
  replace("connectivity: FREE_HOLDER \"Connectivity\"", "connectivity: BUILD_HOLDER natural string");
  replace("bind \"Application_Connectivity\" (NULL_COLUMN app connectivity)",
          "bind \"Application_Connectivity\" (CONSTANT_COLUMN_NATURAL app natural 7)\n"
          "bind \"Connectivity_Port\" (CONSTANT_COLUMN_NATURAL connectivity natural " +
              std::to_string(port) +
              ")\n"
              "bind \"Connectivity_Address\" (CONSTANT_COLUMN_STRING connectivity string \"" +
              address + "\")");
  return text;
}
