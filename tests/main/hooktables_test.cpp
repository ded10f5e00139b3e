// The hook tables through which the lower layers call up: after the set-up
// of a program with a server tier, graphical and windowless, every entry of
// every table is installed, unless its declaration marks it "// optional"
// (it may stay at its default in any run) or, in a windowless run,
// "// graphical" (a windowless run keeps the default). The entries' names
// and marks come from the tables' headers, in declaration order; the live
// tables are compared with their defaults slot by slot. The README's hook
// map names every table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "connect/endpoint.h"
#include "connect/forget.h"
#include "connect/protocol.h"
#include "launcher.h"
#include "launcherfix.h"
#include "main/run.h"
#include "main/vyl.h"
#include "objects/loader.h"
#include "objects/tiers.h"
#include "platform/main.h"
#include "render/control_listinst.h"
#include "render/gui_shell.h"
#include "runtime/cliphook.h"
#include "runtime/methhook.h"
#include "runtime/screenhk.h"
#include "runtime/shareabl.h"
#include "runtime/sysops.h"
#include "runtime/systabs.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/testpaths.h"
#include "util/mainmode.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One entry as its header declares it.
struct Entry {
  std::string name;
  bool optional = false;
  bool graphical = false;
};

// The data members of struct name in header (relative to src/): each
// statement up to its ';', the comment after it on the same line holding
// the mark. Static members and functions are no entries.
std::vector<Entry> Entries(const std::string& header, const std::string& name) {
  std::string text = Read(TestPaths_SourceDir() + "/src/" + header);
  size_t at = text.find("struct " + name + " {");
  if (at == std::string::npos) return {};
  size_t i = text.find('{', at) + 1;
  std::vector<Entry> entries;
  std::string statement;
  int depth = 0;
  for (; i < text.size(); i++) {
    char c = text[i];
    if (c == '/' && text.compare(i, 2, "//") == 0) {  // a comment: skipped
      i = text.find('\n', i);
      continue;
    }
    if (c == '(' || c == '{') depth++;
    if (c == ')' || (c == '}' && depth > 0)) depth--;
    if (c == '}' && depth == 0 && statement.find_first_not_of(" \n") == std::string::npos) break;
    if (c != ';' || depth != 0) {
      statement += c;
      continue;
    }
    size_t end = text.find('\n', i);
    std::string comment = text.substr(i + 1, end - i - 1);
    bool member = statement.find("static ") == std::string::npos &&
                  (statement.find("(*") != std::string::npos || statement.find('(') == std::string::npos);
    if (member) {
      Entry e;
      size_t star = statement.find("(*");
      size_t from = star != std::string::npos ? star + 2 : statement.rfind(' ', statement.find('=') - 2) + 1;
      size_t to = statement.find_first_of(") =", from);
      e.name = statement.substr(from, to - from);
      e.optional = comment.find("// optional") != std::string::npos;
      e.graphical = comment.find("// graphical") != std::string::npos;
      entries.push_back(e);
    }
    statement.clear();
  }
  return entries;
}

// A table: where it is declared, its live value and its default, as slots
// of one pointer each.
struct Table {
  std::string header, name;
  std::vector<uintptr_t> live, standard;
};

template <class T>
Table Of(const char* header, const char* name, const T& live, const T& standard) {
  static_assert(sizeof(T) % sizeof(uintptr_t) == 0);
  Table t{header, name, std::vector<uintptr_t>(sizeof(T) / sizeof(uintptr_t)), {}};
  t.standard = t.live;
  std::memcpy(t.live.data(), &live, sizeof(T));
  std::memcpy(t.standard.data(), &standard, sizeof(T));
  return t;
}

std::vector<Table> Tables() {
  return {
      Of("runtime/methhook.h", "MethodRunTime_Hooks", MethodRunTime_hooks, MethodRunTime_Hooks::Defaults()),
      Of("runtime/screenhk.h", "SystemScreen_Hooks", SystemScreen_hooks, SystemScreen_Hooks::Defaults()),
      Of("runtime/cliphook.h", "SystemClipboard_Hooks", SystemClipboard_hooks, SystemClipboard_Hooks()),
      Of("runtime/sysops.h", "SystemMethod_DisplayHooks", SystemMethod_displayhooks,
         SystemMethod_DisplayHooks()),
      Of("runtime/sysops.h", "SystemMethod_ControlHooks", SystemMethod_controlhooks,
         SystemMethod_ControlHooks()),
      Of("runtime/sysops.h", "SystemMethod_ToolkitHooks", SystemMethod_toolkithooks,
         SystemMethod_ToolkitHooks()),
      Of("runtime/sysops.h", "SystemMethod_WindowHooks", SystemMethod_windowhooks,
         SystemMethod_WindowHooks()),
      Of("runtime/sysops.h", "SystemMethod_PrintHooks", SystemMethod_printhooks, SystemMethod_PrintHooks()),
      Of("runtime/sysops.h", "SystemMethod_ShellHooks", SystemMethod_shellhooks, SystemMethod_ShellHooks()),
      Of("runtime/systabs.h", "SystemColumn_Metrics", SystemColumn_metrics, SystemColumn_Metrics::Defaults()),
      Of("runtime/systabs.h", "SystemColumn_ShellHooks", SystemColumn_shellhooks, SystemColumn_ShellHooks()),
      Of("runtime/systabs.h", "SystemViewColumn_ControlHooks", SystemViewColumn_controlhooks,
         SystemViewColumn_ControlHooks()),
      Of("runtime/systabs.h", "SystemViewColumn_WindowHooks", SystemViewColumn_windowhooks,
         SystemViewColumn_WindowHooks()),
      Of("runtime/systabs.h", "SystemColumn_Printer", SystemColumn_printer, SystemColumn_Printer()),
      Of("runtime/systabs.h", "SystemColumn_ProtocolHooks", SystemColumn_protocolhooks,
         SystemColumn_ProtocolHooks()),
      Of("connect/endpoint.h", "Communicable_EngineHooks", Communicable_enginehooks,
         Communicable_EngineHooks()),
      Of("connect/forget.h", "Forgetable_ConsumerHooks", Forgetable_consumerhooks,
         Forgetable_ConsumerHooks()),
      Of("connect/protocol.h", "Protocol_ShellHooks", Protocol_shellhooks, Protocol_ShellHooks()),
      Of("render/gui_shell.h", "GuiShell_Hooks", GuiShell_hooks, GuiShell_Hooks()),
      Of("render/gui_shell.h", "GuiShell_SettingsHooks", GuiShell_settingshooks, GuiShell_SettingsHooks()),
      Of("render/gui_shell.h", "GuiShell_PreviewHooks", GuiShell_previewhooks, GuiShell_PreviewHooks()),
      Of("objects/loader.h", "Loader_Shell", Loader::InstalledShell(), Loader_Shell()),
      Of("render/control_listinst.h", "Control_ListParts", Control_ListInstance::Parts(),
         Control_ListParts()),
      Of("main/vyl.h", "Vyl_Process", Main_Process(), Vyl_Process()),
  };
}

// The entries still at their default that the run must have installed.
std::vector<std::string> Missing(bool graphical) {
  std::vector<std::string> missing;
  for (const Table& t : Tables()) {
    std::vector<Entry> entries = Entries(t.header, t.name);
    if (entries.size() != t.live.size()) {
      missing.push_back(t.name + ": " + std::to_string(entries.size()) + " entries read from " + t.header +
                        " for " + std::to_string(t.live.size()) + " slots");
      continue;
    }
    for (size_t i = 0; i < entries.size(); i++) {
      const Entry& e = entries[i];
      if (t.live[i] == t.standard[i] && !e.optional && (graphical || !e.graphical))
        missing.push_back(t.name + "::" + e.name);
    }
  }
  return missing;
}

// Sets the launcher up with a server tier ("T1", whose address the
// program gives), then names what stays at its default and ends the child.
void SetUpAndReport(bool graphical) {
  Shareable::Start();
  Run::InstallHooks();
  Run::PutVersion(Run::Load() + 36);
  Tiers_Register("T1");
  Run::Setup();
  std::vector<std::string> missing = Missing(graphical);
  for (const std::string& m : missing) fprintf(stderr, "not installed: %s\n", m.c_str());
  _exit(missing.empty() ? 0 : 1);
}

class HookTablesTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ConnectedProgram(TIERWRITER_LAUNCHER, "127.0.0.1", 9)));
  }
};

TEST_F(HookTablesTest, AGraphicalSetUpInstallsEveryEntry) {
  EXPECT_EXIT(
      {
        GuiApp_Start();
        if (!ParseCommandLine({"vyl", "-current", "100"})) _exit(2);
        SetUpAndReport(true);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(HookTablesTest, AWindowlessSetUpInstallsAllButTheGraphicalEntries) {
  EXPECT_EXIT(
      {
        if (!ParseCommandLine({"vyl", "-current", "100", "BLIND"})) _exit(2);
        Main_SetBlind(true);
        SetUpAndReport(false);
      },
      testing::ExitedWithCode(0), "");
}

// The entries' names are read as the code declares them, and the README's
// hook map lists every table.
TEST(HookTables, TheMapNamesEveryTable) {
  std::string readme = Read(TestPaths_SourceDir() + "/README.md");
  for (const Table& t : Tables()) {
    EXPECT_EQ(Entries(t.header, t.name).size(), t.live.size()) << t.name;
    EXPECT_NE(readme.find("`" + t.name + "`"), std::string::npos)
        << t.name << " is not in the README's hook map";
  }
  std::vector<Entry> shell = Entries("runtime/methhook.h", "MethodRunTime_Hooks");
  ASSERT_FALSE(shell.empty());
  EXPECT_EQ(shell.front().name, "resetsteptime");
  EXPECT_EQ(shell.back().name, "modelempty");
}

}  // namespace
