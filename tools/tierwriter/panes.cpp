// Programs whose panes carry data: the launcher's pane and colour objects
// turned into naturals with free columns, and mouse methods that write the
// event back into the pane's own columns.
#include <regex>
#include <string>

#include "tierwriter.h"

namespace {

void Replace(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

// The mouse method writing the key name into the column labelled names and
// the position into "Pane_XOffset" and "Pane_YOffset".
std::string Writer(const char* names) {
  const std::string name = "(DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT pane_mouse) (KEY_COLUMN_LEFT pane_point))";
  const std::string at = "(DEREFERENCE_COLUMN (KEY_COLUMN_RIGHT pane_mouse) (KEY_COLUMN_RIGHT pane_point))";
  const std::string key = "(KEY_COLUMN_LEFT pane_mouse)";
  return "(SEQUENCE_METHOD [(ASSIGN_METHOD " + key + " " + names + " " + name + ") (ASSIGN_METHOD " + key +
         " col_Pane_XOffset (DEREFERENCE_COLUMN " + at + " (KEY_COLUMN_LEFT pane_pair))) (ASSIGN_METHOD " +
         key + " col_Pane_YOffset (DEREFERENCE_COLUMN " + at + " (KEY_COLUMN_RIGHT pane_pair)))])";
}

}  // namespace

std::string TierWriter_StoredPanes(std::string text) {
  Replace(text, "pane: FREE_HOLDER \"Pane\"", "pane: NATURAL_HOLDER");
  Replace(text, "rgb: FREE_HOLDER \"RGB\"", "rgb: NATURAL_HOLDER");
  text = std::regex_replace(text, std::regex(R"re(bind "((?:Pane|RGB)_\w+)" \(NULL_COLUMN (\w+) (\w+)\))re"),
                            "col_$1: FREE_COLUMN (NULL_COLUMN $2 $3) \"$1\"\nbind \"$1\" col_$1");
  Replace(text, "bind \"Pane_ConsumeMouse\" (NULL_METHOD pane_mouse)",
          "bind \"Pane_ConsumeMouse\" " + Writer("col_Pane_TextContent"));
  Replace(text, "bind \"Pane_ConsumeMouse2\" (NULL_METHOD pane_mouse)",
          "bind \"Pane_ConsumeMouse2\" " + Writer("col_Pane_Style"));
  return text;
}
