// Loading hand-written programs in the test process.
#include "support/loadprog.h"

#include <gtest/gtest.h>

#include <sstream>

#include "main/bytecode.h"
#include "main/configra.h"
#include "main/run.h"
#include "objects/bag.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "objects/loader.h"
#include "objects/method.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "runtime/shareabl.h"
#include "support/program.h"
#include "support/warnlog.h"

void LoadProgramTest::TearDown() {
  // The program is released before the base class's tear-down runs.
  ReleaseProgram();
  CommandLineTest::TearDown();
}

void LoadProgramTest::ReleaseProgram() {
  // The bound names are cleared first, and the objects are released after them.
  Configuration::ClearAll();
  Run::ReleaseObjects();
}

void LoadProgramTest::FreeRunTimes() {
  const Run_Objects& objects = Run::Objects();
  // Goes from the last object to the first; each object is tried as a holder, a method, a column
  // and then a bag, and only the first kind that matches has its run-times deleted.
  for (size_t i = objects.size(); i-- > 0;) {
    Object* object = objects[i].Get();
    if (Holder* h = object->ToHolder())
      h->ForEachRunTime([](HolderRunTime* r) { delete r; });
    else if (Method* m = object->ToMethod())
      m->ForEachRunTime([](MethodRunTime* r) { delete r; });
    else if (Column* c = object->ToColumn())
      c->ForEachRunTime([](ColumnRunTime* r) { delete r; });
    else if (Bag* b = object->ToBag())
      b->ForEachRunTime([](BagRunTime* r) { delete r; });
  }
}

void LoadProgramTest::Program(const std::string& text, bool checked) {
  // ASSERT_TRUE inside this helper returns from Program only; the calling test goes on unless it
  // checks for a fatal failure.
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text, checked));
  ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
}

std::vector<std::string> LoadProgramTest::Warnings() {
  std::vector<std::string> lines;
  // rfind with position 0 tests for a prefix, so only lines that start with "Checksum is" are left
  // out.
  for (const std::string& line : LoggedWarnings())
    if (line.rfind("Checksum is", 0) != 0) lines.push_back(line);
  return lines;
}

namespace {
// Collects each object the shell hands over during AliasTable, so that all of them can be
// destroyed once the loader has shut down.
std::vector<Re2<Object>> made;
}

std::string LoadProgramTest::AliasTable(const std::string& path, size_t first) {
  ByteCode bytecode;
  bytecode.Load(path);
  EXPECT_TRUE(bytecode.ReadSuccess());
  made.clear();
  // The shell keeps every made object and ignores each of the four kinds of named binding, so the
  // load binds no names.
  Loader::InstallShell({[](Re2<Object> o) { made.push_back(o); }, [](std::string_view, Re<Holder>) {},
                        [](std::string_view, Re<Column>) {}, [](std::string_view, Re<Bag>) {},
                        [](std::string_view, Re<Method>) {}});
  Loader::Setup();
  Natural index;
  int opcode;
  while (bytecode.Next(index, opcode)) Loader::LoadByteCode(opcode, bytecode, index);
  std::ostringstream out;
  for (size_t i = first; i < Loader::AliasCount(); i++) {
    Object* o = Loader::AliasAt(i);
    // Example: with first 1, alias 1 named a and alias 2 empty, the result reads "1:a 2:-".
    out << (i > first ? " " : "") << i << ":" << (o ? o->GetName() : "-");
  }
  Loader::Shutdown();
  // The made objects are destroyed last first, and only after Loader::Shutdown.
  for (size_t i = made.size(); i-- > 0;) made[i].Destroy();
  return out.str();
}

void SharedLoadProgramTest::SetUp() {
  LoadProgramTest::SetUp();
  // The shared store starts after the base class's set-up, and in TearDown it stops after the
  // program is released but before the base class's tear-down.
  Shareable::Start();
}

void SharedLoadProgramTest::TearDown() {
  ReleaseProgram();
  Shareable::Stop();
  CommandLineTest::TearDown();
}
