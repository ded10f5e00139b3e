// Test support for the file services.
#include "lffix.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdlib>

#include "main/run.h"
#include "persist/lowfile.h"
#include "persist/store.h"
#include "platform/main.h"
#include "platform/mainapp.h"
#include "support/pools.h"
#include "support/runcycle.h"
#include "util/setup.h"
#include "util/timer.h"

// The explicit size goes with the data, so embedded NUL bytes stay part of the text rather than
// ending it; the binary append test relies on this.
String S(const std::string& text) { return String(text.data(), (uint32_t)text.size()); }
// A null String gives empty text instead of reading through a null pointer.
std::string T(const String& s) { return s.IsNull() ? std::string() : std::string(s.Str(), s.Length()); }

// The process has one application object: the first call makes it of the asked kind, and later
// calls only compare against the kind that exists.
bool UseApplication(LowFileApp kind) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) {
    // Qt keeps the argc and argv it is given for the application's whole life, so they are static
    // rather than locals.
    static int argc = 1;
    static char name[] = "vyltest";
    static char* argv[] = {name, nullptr};
    if (kind == LowFileApp::BLIND)
      new Main_Blind(argc, argv);
    else if (kind == LowFileApp::GRAPHICAL)
      new Main_Application(argc, argv);
    else
      new QCoreApplication(argc, argv);
    application = QCoreApplication::instance();
  }
  if (qobject_cast<Main_Blind*>(application)) return kind == LowFileApp::BLIND;
  if (qobject_cast<Main_Application*>(application)) return kind == LowFileApp::GRAPHICAL;
  // Any application object that is neither shell class counts as plain.
  return kind == LowFileApp::PLAIN;
}

void FileServiceTest::SetUp() {
  TempDirTest::SetUp();
  Setup::SetWorkingDirectory(Dir());
  StartPools();
  Run::PutVersion(4321);
  Timer::Setup();
  Persistent::Setup();
  Depend::Setup();
  Depend::Start();
  // The frame is made after the store and the dependency engine start, and TearDown releases it
  // before they are closed.
  frame = std::make_unique<AutoUnlocker<String>>();
  // A test reads only the warnings it caused.
  unlink("warnings.log");
}

void FileServiceTest::TearDown() {
  frame.reset();
  RunCycle_Close();
  Persistent::Shutdown(true);
  TempDirTest::TearDown();
}

void BlindFileServiceTest::SetUp() {
  FileServiceTest::SetUp();
  UseApplication(LowFileApp::BLIND);
}

void FileServiceTest::ReadingSegment() { Depend::SegmentRead(Depend::PutPrimary(false)); }

// The event loop runs for at most 50 ms per pass, so the wait can pass ms by up to one pass.
// done() is asked once more at the end, so a condition met on the last pass still counts.
bool FileServiceTest::WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

int FileServiceTest::Shell(const std::string& command) {
  return system(("cd '" + Dir() + "' && " + command).c_str());
}

FileValue::FileValue(std::string path, std::function<Natural(const String&)> query)
    : path(std::move(path)), query(std::move(query)), segment(Depend::PutPrimary(false)) {}

void FileValue::Compute() {
  // The mark is taken before the segment read, so the secondary registered below covers that read
  // and the query's file watch.
  Mark mark = ActiveStep();
  SegmentRead(segment);
  value = query(String(path.c_str()));
  ++computed;
  PutSecondary(Instance{1, this}, mark, 1, 0);
}

bool FileValue::Recalculate(Instance&, Mark&, unsigned&, uint32_t) {
  SegmentRead(segment);
  value = query(String(path.c_str()));
  ++computed;
  return true;
}

// Each Step(0) performs one pending recalculation. The loop stops when Step reports none left.
void FileValue::Settle() {
  while (Depend::Step(0)) {
  }
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // A failed popen gives empty output, and the command's exit status is dropped.
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The script is wrapped in single quotes for the shell, so it must not contain any. The image
// tests write their Python strings with double quotes for this reason.
std::string Python(const std::string& script) { return CommandOutput("/usr/bin/python3 -c '" + script + "'"); }
