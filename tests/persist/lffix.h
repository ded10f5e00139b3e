// Test support for the file services: a fresh working directory with the
// data file and the dependency engine running, an application object of the
// kind a test needs, a value that reads a file through a content query,
// and waiting for the event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "events/depend.h"
#include "support/testdir.h"
#include "type/strings_.h"
#include "util/autounlo.h"

// The shell's windowless and graphical application objects, and a plain
// one without their forwarding slots (a tool's).
enum class LowFileApp { BLIND, GRAPHICAL, PLAIN };

// Makes the process's application object of that kind (the shell's, with
// its forwarding slots). False when another kind exists already: a test
// process run by CTest holds one test only.
bool UseApplication(LowFileApp kind);

// A String of text, and the text of a String (empty when null).
String S(const std::string& text);
std::string T(const String& s);

class FileServiceTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A data segment read as the value being computed reads its own.
  void ReadingSegment();
  // Runs the event loop until done() holds or ms pass; done() at the end.
  static bool WaitFor(const std::function<bool()>& done, int ms = 10000);
  // Runs a shell command in the test's directory; its exit status.
  int Shell(const std::string& command);

 private:
  std::unique_ptr<AutoUnlocker<String>> frame;
};

// A value computed from a file by a content query, registered with the
// dependency engine as a system value is: it reads its own segment, then
// the query watches the file under it.
class FileValue : public Depend {
 public:
  FileValue(std::string path, std::function<Natural(const String&)> query);
  void Compute();
  bool Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t secondary) override;
  // Runs the engine until nothing is left to recalculate.
  static void Settle();

  Natural value = 0;
  int computed = 0;

 private:
  std::string path;
  std::function<Natural(const String&)> query;
  Depend_PrimarySegment segment;
};

// The same with the shell's windowless application object.
class BlindFileServiceTest : public FileServiceTest {
 protected:
  void SetUp() override;
};

// The standard output of a shell command.
std::string CommandOutput(const std::string& command);
// The bytes of a file written with Python (an outside writer).
std::string Python(const std::string& script);
