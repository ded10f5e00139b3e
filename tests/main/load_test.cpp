// Loading a program: what Run::Load makes of writer-made programs, shown as
// the alias table, the objects in load order, the holder index and every
// bound reserved name; and the nodes the loader refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>

#include "connect/client.h"
#include "main/bytecode.h"
#include "main/configra.h"
#include "main/run.h"
#include "objects/conholdr.h"
#include "objects/loader.h"
#include "support/loadprog.h"
#include "support/objkinds.h"
#include "support/warnlog.h"
#include "tierwriter.h"
#include "util/setup.h"

namespace {

using testing::ElementsAre;
using testing::KilledBySignal;

class LoadTest : public LoadProgramTest {
 protected:
  void Program(const std::string& text) { LoadProgramTest::Program(text, checked); }

  // What Run::Load made: objects in load order ("#position name"), the
  // holder index and the bound names, each bound object by its position.
  static std::string Loaded() {
    std::ostringstream out;
    std::map<Object*, size_t> position;
    out << "objects:";
    for (const Re2<Object>& o : Run::Objects()) {
      position[o.Get()] = position.size();
      out << " " << o->GetName();
    }
    out << "\nholders:";
    for (const auto& [name, holder] : Run::Holders()) out << " " << name << "=#" << position[holder];
    out << "\nbound:";
    for (const auto& [name, object] : Configuration::Bound()) out << " " << name << "=#" << position[object];
    return out.str();
  }

  // The alias table of the same file, loaded node by node into objects of
  // their own (names bind nothing here).
  std::string Aliases() { return AliasTable(PathOf("DEFAULT.tier")); }

  // The loader's own warnings (the reader notes the checksum of every file).
  static std::vector<std::string> LoaderWarnings() {
    std::vector<std::string> lines;
    for (const std::string& line : LoggedWarnings())
      if (line.rfind("Loader", 0) == 0) lines.push_back(line);
    return lines;
  }

  bool checked = true;
};

TEST_F(LoadTest, HoldersNamesAndBindings) {
  Program(R"(version 13
tier "Main"
tierpair "Server" 77
n: NATURAL_HOLDER
s: STRING_HOLDER
ss: BUILD_HOLDER s s
c1: FREE_HOLDER "Customer"
bind "Application" c1
c2: FREE_HOLDER "Customer"
n2: NATURAL_HOLDER
raw 0
raw 134
raw 135
nested: BUILD_HOLDER (BUILD_HOLDER n n) (BOOL_HOLDER)
v: VIRTUAL_HOLDER "Shape"
bind "Window" s
bind "Window" v
bind "window" n
bind "Windows" n
bind "Image" ss
g: GLOBAL_HOLDER
)");
  Run::Load();
  EXPECT_EQ(
      Loaded(),
      "objects: #natural #string #product(#string,#string) Customer Customer #natural"
      " #product(#natural,#natural) #bool #product(#product(#natural,#natural),#bool) Shape #global\n"
      "holders: #bool=#7 #global=#10 #natural=#0 #product(#natural,#natural)=#6"
      " #product(#product(#natural,#natural),#bool)=#8 #product(#string,#string)=#2 #string=#1 Customer=#3"
      " Shape=#9\n"
      "bound: Application=#3 Image=#2 Window=#9");
  // Two holders of one name: the first loaded wins the index.
  EXPECT_EQ(Run::LookupHolder("Customer"), Run::Objects()[3].Get());
  EXPECT_EQ(Run::LookupHolder("Nobody"), nullptr);
  EXPECT_THAT(Client::ExpectedCheckSums(), ElementsAre(testing::Pair("Server", 77u)));
  EXPECT_EQ(
      Aliases(),
      "0:#natural 1:#string 2:#product(#string,#string) 3:Customer 4:- 5:Customer 6:#natural 7:- 8:- 9:-"
      " 10:#product(#natural,#natural) 11:#bool 12:#product(#product(#natural,#natural),#bool) 13:Shape 14:-"
      " 15:- 16:- 17:- 18:- 19:#global");
  EXPECT_THAT(LoaderWarnings(), testing::IsEmpty());
}

TEST_F(LoadTest, ThePreludeDeclaresTheReservedHolders) {
  // The prelude's columns and methods wait for the loader's later phases;
  // its holders load now.
  std::string prelude = TierWriter_Prelude(true), holders = "version 13\n";
  std::istringstream lines(prelude);
  for (std::string line; std::getline(lines, line);)
    if (line.find("HOLDER") != std::string::npos || line.find("(") == std::string::npos)
      holders += line + "\n";
  Program(holders);
  Run::Load();
  std::vector<std::string> names;
  for (const auto& [name, object] : Configuration::Bound()) names.push_back(name + "=" + object->GetName());
  EXPECT_THAT(names, ElementsAre("Connectivity=Connectivity", "Application=Application", "Image=Image",
                                 "RGB=RGB", "Pane=Pane", "Menu=Menu", "Variant=Variant", "Row=Row",
                                 "Control=Control", "Window=Window"));
}

TEST_F(LoadTest, ASecondLoadStartsFromNothing) {
  Program("i: FREE_HOLDER \"Image\"\nbind \"Image\" i\n");
  Run::Load();
  Run::Load();  // binding "Image" again would be refused
  EXPECT_EQ(Loaded(), "objects: Image\nholders: Image=#0\nbound: Image=#0");
}

using LoadDeathTest = LoadTest;

TEST_F(LoadDeathTest, NodesTheLoaderRefuses) {
  struct Row {
    const char* program;
    const char* error;
    const char* warning;
  };
  const Row rows[] = {
      {"NATURAL_HOLDER\nraw 255 1 2\n", "Error #6lo60\n", "Loader - unknown opcode 255 at node 1"},
      {"raw 1\n", "Error #6lo60\n", "Loader - unknown opcode 1 at node 0"},
      // A reference to a node that made nothing, or to itself.
      {"n: NATURAL_HOLDER\nraw 0\nBUILD_HOLDER ^1 n\n", "Error #6lo70\n",
       "Loader - node 2 refers to node 1, which made no object"},
      {"NATURAL_HOLDER\nBUILD_HOLDER ^0 ^1\n", "Error #6lo70\n",
       "Loader - node 1 refers to node 1, which made no object"},
      {"n: NATURAL_HOLDER\nbind \"Image\" n\nCONFIGURATION_HOLDER ^1 \"Image\"\n", "Error #6lo70\n",
       "Loader - node 2 refers to node 1, which made no object"},
      // A configuration node naming an object of another kind.
      {"n: NATURAL_HOLDER\nCONFIGURATION_COLUMN n \"Tier\"\n", "Error #6lo70\n",
       "Loader - node 1 refers to node 0, which made no column"},
      {"n: NATURAL_HOLDER\nCONFIGURATION_METHOD n \"main\"\n", "Error #6lo70\n",
       "Loader - node 1 refers to node 0, which made no method"},
      {"n: NATURAL_HOLDER\nCONFIGURATION_BAG n \"Row_Children\"\n", "Error #6lo70\n",
       "Loader - node 1 refers to node 0, which made no bag"},
  };
  checked = false;
  for (const Row& row : rows) {
    Program(std::string("unchecked\n") + row.program);
    WriteFileText(PathOf("warnings.log"), "");
    EXPECT_EXIT(Run::Load(), KilledBySignal(SIGABRT), row.error) << row.program;
    EXPECT_THAT(LoaderWarnings(), ElementsAre(row.warning)) << row.program;
  }
}

TEST_F(LoadDeathTest, LookupsRefuseObjectsOfAnotherKind) {
  ConstantHolder natural;
  TestColumn column("1", &natural, &natural);
  Loader::Setup();
  Loader::Alias(0, natural);
  Loader::Alias(2, column);
  EXPECT_EQ(Loader::AliasCount(), 3u);
  EXPECT_EQ(Loader::AliasAt(1), nullptr);
  EXPECT_TRUE(Loader::GetType(0) == Re<Holder>(natural));
  EXPECT_TRUE(Loader::GetColumn(2) == Re<Column>(column));
  EXPECT_EXIT(Loader::GetHolder(2), KilledBySignal(SIGABRT), "Error #6lo70\n");
  EXPECT_EXIT(Loader::GetColumn(0), KilledBySignal(SIGABRT), "Error #6lo70\n");
  EXPECT_EXIT(Loader::GetAny(1), KilledBySignal(SIGABRT), "Error #6lo70\n");
  EXPECT_EXIT(Loader::GetAny(3), KilledBySignal(SIGABRT), "Error #6lo70\n");
  Loader::Shutdown();
  EXPECT_EQ(Loader::AliasCount(), 0u);
}

}  // namespace
