// Test support: a Kerberos realm of its own for the login-context tests. A
// real MIT KDC on a free loopback port, its database, keytabs and credential
// cache in a temporary directory, and the environment that points the
// process and its children at them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The result of a tool run to its end (or killed at its time limit).
struct KdcToolRun {
  bool ok = false;  // exited with status 0
  std::string out;  // standard output and standard error
};

// Runs argv (argv[0] on PATH or absolute) with input on standard input,
// waiting at most timeoutms.
KdcToolRun Kdc_RunTool(const std::vector<std::string>& argv, const std::string& input = "",
                       int timeoutms = 20000);

class TestKdc {
 public:
  // Creates the realm VYL.TEST with alice, host/localhost and http/localhost,
  // starts the KDC and takes alice's ticket. Sets the environment of this
  // process first. False with error set when any of it failed.
  bool Start(std::string& error);
  // Ends the KDC and removes the directory.
  void Stop();

  const std::string& Dir() const { return dir_; }
  // The "NAME=value" entries Start set, for child processes.
  const std::vector<std::string>& Env() const { return env_; }
  // Suspends and resumes the KDC process.
  void Pause();
  void Resume();
  // Takes alice's ticket again, or drops the credential cache.
  bool Kinit();
  bool Kdestroy();

 private:
  bool TryStart(int port, std::string& error);
  void EndKdc();

  std::string dir_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
};

// The one realm of a test process (set up by the security tests' environment).
TestKdc& Kdc_Instance();
