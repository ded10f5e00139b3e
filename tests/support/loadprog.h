// Test support: loading a hand-written program in the test process, its
// warnings and the loader's alias table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/commandline.h"

// A program assembled into the test's "DEFAULT.tier" with the command line
// pointed at it; the loaded objects and bound names released after the test.
class LoadProgramTest : public CommandLineTest {
 protected:
  void TearDown() override;

  // The bytecode writer's file of text (checked: with its checksum).
  void Program(const std::string& text, bool checked = true);

  // The warnings so far, the reader's checksum note left out.
  static std::vector<std::string> Warnings();

  // The alias table of the file at path, loaded node by node into objects of
  // their own (names bind nothing), from entry first on: "index:name" or
  // "index:-", separated by spaces.
  static std::string AliasTable(const std::string& path, size_t first = 0);

  // Releases what the load made and bound.
  static void ReleaseProgram();
  // Frees the run-times of the loaded objects, the last loaded first: for a
  // test that makes some without the shell's set-up, which would install
  // them for its shut-down to free.
  static void FreeRunTimes();
};

// The same with the shared sub-column store started around each test.
class SharedLoadProgramTest : public LoadProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
