// Support of the fuzz harnesses over the whole core: the process set up as a
// windowless run would be (a Qt core application, the command line parsed,
// the pools) with its working directory in the harness's own directory, and
// the warnings of "warnings.log" taken back; for a harness that needs one, a
// program of the test bytecode writer run up to its first idle moment. A fatal report ends the process
// through abort(): every one is a finding.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz_support.h"
#include "launcher.h"
#include "main/run.h"
#include "main/runstate.h"
#include "runtime/shareabl.h"
#include "tierwriter.h"
#include "util/fastmem.h"
#include "util/setup.h"

namespace {

int argc = 1;
char name[] = "vyl";
char* argv[] = {name, nullptr};

}  // namespace

void Fuzz_Start() {
  static bool started = false;
  if (started) return;
  started = true;
  Fuzz_MakeDir();
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  static char current[] = "-current";
  static char* args[] = {name, current, nullptr};
  if (!Setup::Initialize(args)) Fuzz_Fail("the command line is refused");
  Setup::SetWorkingDirectory(Fuzz_Dir());
  if (!FastMemory<100>::Started()) FastMemory<100>::Start();
  if (!FastMemory<400>::Started()) FastMemory<400>::Start();
  if (!FastMemory<0>::Started()) FastMemory<0>::Start();
}

std::string Fuzz_TakeWarnings() {
  std::string path = Fuzz_Dir() + "/warnings.log";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return text.str();
}

void Fuzz_StartRun(const std::string& program) {
  Fuzz_Start();
  std::string bytes, error;
  if (!TierWriter_Assemble(program, bytes, error)) {
    fprintf(stderr, "%s\n", error.c_str());
    Fuzz_Fail("the harness's program does not assemble");
  }
  std::ofstream out(Fuzz_Dir() + "/DEFAULT.tier", std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) Fuzz_Fail("cannot write the program");
  // The program is looked for in the working directory.
  if (chdir(Fuzz_Dir().c_str()) != 0) Fuzz_Fail("cannot enter the working directory");
  static char current[] = "-current", memory[] = "100", blind[] = "BLIND";
  static char* args[] = {name, current, memory, blind, nullptr};
  if (!Setup::Initialize(args)) Fuzz_Fail("the command line is refused");
  Setup::SetWorkingDirectory(Fuzz_Dir());
  Shareable::Start();
  Run::InstallHooks();
  Run::PutVersion(Run::Load() + 36);
  Run::Setup();
  Run::Start();
  // Up to the first idle moment: the data file written, the journal open.
  for (int i = 0; i < 10 && Run::FastMode(); i++) Run::MainStep(false);
  if (Run::FastMode()) Fuzz_Fail("the run does not reach its first idle moment");
  // The harness's own imports and exports must not grow a journal.
  Run_CloseLog();
  // The run stops before the process's objects go.
  atexit([] {
    Run::Stop();
    Run::Shutdown();
  });
}

std::string Fuzz_LauncherProgram(const std::string& nodes, const std::string& main) {
  std::string text = TIERWRITER_LAUNCHER;
  const std::string bind = "bind \"main\" (NULL_METHOD global)\n";
  size_t at = text.find(bind);
  if (at == std::string::npos) Fuzz_Fail("the launcher has no main");
  text.replace(at, bind.size(), nodes + "bind \"main\" " + main + "\n");
  return text;
}
