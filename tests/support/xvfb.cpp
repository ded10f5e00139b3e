// The test process's Xvfb.
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <random>

namespace {

// STARTCEILING is how long Start waits for the server to report its display; RUNCEILING bounds
// both the start and the whole run of a program in Xvfb_Run.
constexpr int STARTCEILING = 30000;  // ms
constexpr int RUNCEILING = 60000;    // ms

// server is -1 when no server runs. owner is the process that started it, so a forked child that
// inherits these values and runs the atexit handler leaves the server alone.
pid_t server = -1;
pid_t owner = -1;
std::string display;

void Stop() {
  // Stop can be called again safely, because it returns once server is -1. waitpid reaps the
  // server, and resetting server lets a later Xvfb_Start start a new one.
  if (server <= 0 || getpid() != owner) return;
  kill(server, SIGTERM);
  int status = 0;
  waitpid(server, &status, 0);
  server = -1;
}

}  // namespace

void Xvfb_Stop() { Stop(); }

std::string Xvfb_Start() {
  if (server > 0) return display;
  int p[2];
  if (pipe(p) != 0) return std::string();
  pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    close(p[0]);
    close(p[1]);
    return std::string();
  }
  if (child == 0) {
    // The server ends with the test process, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, the death signal would never come, so the child
    // exits instead.
    if (getppid() != parent) _exit(1);
    close(p[0]);
    // Standard input and output are sent to /dev/null so the server's output does not mix into the
    // test's output; the pipe stays open for -displayfd.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::string fd = std::to_string(p[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           (char*)nullptr);
    // This is reached only when exec failed, for example when Xvfb is not on the PATH.
    _exit(127);
  }
  // The parent closes its copy of the write end, so a server that dies without writing makes read
  // return 0 instead of blocking until the deadline.
  close(p[1]);
  server = child;
  owner = parent;
  atexit(Stop);

  // The server writes its display number once it accepts connections.
  std::string number;
  QDeadlineTimer deadline(STARTCEILING);
  while (!deadline.hasExpired()) {
    pollfd fd{p[0], POLLIN, 0};
    // Bytes are read one at a time until a newline, end of file, an error or the deadline. The
    // poll timeout is at least 1 ms, so it never turns into a non-blocking poll. For example,
    // "99\n" gives the display ":99".
    if (poll(&fd, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0) break;
    char c;
    ssize_t n = read(p[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(p[0]);
  // Nothing was read, so the server is stopped and killed; otherwise a stray server could stay
  // after a timeout.
  if (number.empty()) {
    Stop();
    return std::string();
  }
  display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  // The GL drivers of programs on it would keep shader caches in the home
  // folder.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  setenv("QT_DISABLE_SHADER_DISK_CACHE", "1", 1);
  return display;
}

QByteArray Xvfb_Run(const QString& program, const QStringList& arguments, const QByteArray& input,
                    int* exit) {
  QProcess process;
  // The loop quits on whichever comes first: the program's end, a process error, or the ceiling.
  // While it runs, this process keeps answering requests that arrive through the X server.
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer ceiling;
  ceiling.setSingleShot(true);
  QObject::connect(&ceiling, &QTimer::timeout, &loop, &QEventLoop::quit);
  process.start(program, arguments);
  ceiling.start(RUNCEILING);
  if (process.waitForStarted(RUNCEILING)) {
    process.write(input);
    process.closeWriteChannel();
    // A program that has already ended has nothing left to signal, so entering the loop would only
    // wait until the ceiling.
    if (process.state() != QProcess::NotRunning) loop.exec();
  }
  // A crash, a timeout or a failed start all count as not ended: the program is killed and the
  // caller's exit is set to -1.
  const bool ended = process.state() == QProcess::NotRunning &&
                     process.exitStatus() == QProcess::NormalExit &&
                     process.error() != QProcess::FailedToStart;
  if (!ended) {
    process.kill();
    process.waitForFinished(5000);
  }
  if (exit) *exit = ended ? process.exitCode() : -1;
  // Output the program wrote before it was killed is still returned.
  return process.readAllStandardOutput();
}

QImage Xvfb_ClipboardNoise(const std::string& path, int side, unsigned seed) {
  QImage noise(side, side, QImage::Format_RGB32);
  // The generator is seeded, so the same seed gives the same image. Each pixel takes the low 24
  // bits of one draw as its RGB value.
  std::mt19937 random(seed);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) noise.setPixel(x, y, random() & 0xFFFFFF);
  if (!noise.save(QString::fromStdString(path), "PNG")) return QImage();
  int exit = 0;
  Xvfb_Run("xclip", {"-i", "-selection", "clipboard", "-t", "image/png", QString::fromStdString(path)}, {},
           &exit);
  // Any nonzero exit from xclip, or -1 from Xvfb_Run, gives a null image.
  return exit == 0 ? noise : QImage();
}
