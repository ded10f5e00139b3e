// Programs of the test bytecode writer written to files, the launcher grown
// into programs, and the head of a windowless program.
#include "support/program.h"

#include <fstream>

#include "launcher.h"
#include "tierwriter.h"

// Assembly comes first, so a text the writer rejects leaves no file at path. The stream is checked
// only after close, so a failed final flush also counts as a write failure.
testing::AssertionResult WriteProgram(const std::string& path, const std::string& text, bool checked) {
  std::string bytes, error;
  if (!TierWriter_Assemble(text, bytes, error, checked)) return testing::AssertionFailure() << error;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) return testing::AssertionFailure() << "cannot write " << path;
  return testing::AssertionSuccess();
}

// Only the first occurrence is replaced. On a miss the test is marked failed but goes on with the
// text unchanged.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the program has no " << from;
    return;
  }
  text.replace(at, from.size(), to);
}

// The added holders and binding are placed just before "main". When the text then binds name
// twice, the earlier line is erased, so exactly one binding of name is left.
std::string LauncherRebound(const std::string& holders, const std::string& name, const std::string& object) {
  std::string text = LauncherProgram(13, holders + "bind \"" + name + "\" " + object + "\n", "(NULL_METHOD global)");
  size_t at = text.find("bind \"" + name + "\" ");
  size_t again = text.find("bind \"" + name + "\" ", at + 1);
  // The erased length runs to the line feed plus one, so the whole line goes, with its line feed.
  if (again != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

void Rebind(std::string& text, const std::string& name, const std::string& object) {
  const std::string binding = "bind \"" + name + "\" ";
  size_t at = text.find(binding);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the program binds no " << name;
    return;
  }
  // The replaced span stops before the line feed, so the line keeps its end and only what follows
  // the name changes.
  size_t end = text.find('\n', at);
  text.replace(at, end - at, binding + object);
}

void RebindLast(std::string& text, const std::string& name, const std::string& object) {
  const std::string binding = "bind \"" + name + "\" ";
  const size_t at = text.find(binding);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the program binds no " << name;
    return;
  }
  // The old line is erased with its line feed. The new binding is then appended, after a line feed
  // is added if the text does not already end with one.
  text.erase(at, text.find('\n', at) + 1 - at);
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += binding + object + "\n";
}

// Each replacement needs its exact launcher line, so a launcher whose version line or null
// bindings read differently fails the test through ReplaceOnce. An empty idle keeps the launcher's
// null idle method.
std::string LauncherProgram(int version, const std::string& nodes, const std::string& main,
                            const std::string& idle) {
  std::string text = TIERWRITER_LAUNCHER;
  ReplaceOnce(text, "version 13", "version " + std::to_string(version));
  ReplaceOnce(text, "bind \"main\" (NULL_METHOD global)\n", nodes + "bind \"main\" " + main + "\n");
  if (!idle.empty())
    ReplaceOnce(text, "bind \"Application_Idle\" (NULL_METHOD app_natural)\n",
                "bind \"Application_Idle\" " + idle + "\n");
  return text;
}

std::string WindowlessHead(const std::string& holders, const std::string& builds) {
  std::string text = TIERWRITER_LAUNCHER;
  // The holders go right before the string holder's line and the builds right after app_natural's
  // line. The picturing column is switched from true to false.
  ReplaceOnce(text, "string: STRING_HOLDER\n", holders + "string: STRING_HOLDER\n");
  ReplaceOnce(text, "app_natural: BUILD_HOLDER app natural\n",
              "app_natural: BUILD_HOLDER app natural\n" + builds);
  ReplaceOnce(text, "\"Application_Picturing\" (CONSTANT_COLUMN_BOOL_TRUE",
              "\"Application_Picturing\" (CONSTANT_COLUMN_BOOL_FALSE");
  // The program's own "main" and idle method follow.
  text.erase(text.find("bind \"main\""));
  return text;
}

// The slice runs from the start of the variant holder's line to the end of the Row_MakeCurrent
// binding's line, line feed included. The end marker is searched only after the start marker.
std::string ModelNames() {
  const std::string text = TIERWRITER_LAUNCHER;
  size_t from = text.find("variant: FREE_HOLDER");
  size_t last = text.find("bind \"Row_MakeCurrent\"", from);
  return text.substr(from, text.find('\n', last) + 1 - from);
}

// Same slicing as ModelNames, from the menu holder's line to the end of the Menu_Consume binding's
// line.
std::string MenuNames() {
  const std::string text = TIERWRITER_LAUNCHER;
  size_t from = text.find("menu: FREE_HOLDER");
  size_t last = text.find("bind \"Menu_Consume\"", from);
  return text.substr(from, text.find('\n', last) + 1 - from);
}

// Same slicing, from the window holder's line to the end of the Window_Idle binding's line.
std::string ControlNames() {
  const std::string text = TIERWRITER_LAUNCHER;
  size_t from = text.find("window: FREE_HOLDER");
  size_t last = text.find("bind \"Window_Idle\"", from);
  return text.substr(from, text.find('\n', last) + 1 - from);
}

// The text is taken by value and the changed copy is returned. The connectivity holder becomes a
// built holder, and the null connectivity column is replaced by three constant bindings: the
// application's, then the record's port in decimal and its address in quotes.
std::string ConnectedProgram(std::string text, const std::string& address, int port) {
  ReplaceOnce(text, "connectivity: FREE_HOLDER \"Connectivity\"",
              "connectivity: BUILD_HOLDER natural string");
  ReplaceOnce(text, "bind \"Application_Connectivity\" (NULL_COLUMN app connectivity)",
              "bind \"Application_Connectivity\" (CONSTANT_COLUMN_NATURAL app natural 7)\n"
              "bind \"Connectivity_Port\" (CONSTANT_COLUMN_NATURAL connectivity natural " +
                  std::to_string(port) +
                  ")\n"
                  "bind \"Connectivity_Address\" (CONSTANT_COLUMN_STRING connectivity string \"" +
                  address + "\")");
  return text;
}
