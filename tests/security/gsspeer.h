// Test helper: the independent GSSAPI peer (gsspeer.py on Debian's python3)
// as a child process spoken to line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/testpaths.h"

class GssPeer {
 public:
  explicit GssPeer(const std::vector<std::string>& args) {
    std::vector<std::string> store = {"/usr/bin/python3",
                                      TestPaths_SourceDir() + "/tests/security/gsspeer.py"};
    store.insert(store.end(), args.begin(), args.end());
    int inp[2], outp[2];
    if (pipe(inp) != 0 || pipe(outp) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(inp[0], 0);
      dup2(outp[1], 1);
      close(inp[0]);
      close(inp[1]);
      close(outp[0]);
      close(outp[1]);
      std::vector<char*> argv;
      for (std::string& s : store) argv.push_back(s.data());
      argv.push_back(nullptr);
      setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(inp[0]);
    close(outp[1]);
    in_ = inp[1];
    out_ = outp[0];
  }
  ~GssPeer() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  GssPeer(const GssPeer&) = delete;
  GssPeer& operator=(const GssPeer&) = delete;

  // Sends a token as a hexadecimal line.
  void Send(const std::string& token) {
    std::string line = Hex(token) + "\n";
    ssize_t w = write(in_, line.data(), line.size());
    (void)w;
  }
  // The next line, without its end; empty after timeoutms or at the end.
  std::string Line(int timeoutms = 20000) {
    for (;;) {
      size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, timeoutms) <= 0) return std::string();
      char chunk[4096];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::string();
      buffer_.append(chunk, n);
    }
  }
  // The bytes of a "TOKEN <hex>" line; empty for any other line.
  static std::string Token(const std::string& line) {
    if (line.rfind("TOKEN ", 0) != 0) return std::string();
    std::string bytes;
    for (size_t i = 6; i + 1 < line.size(); i += 2) bytes += (char)std::stoi(line.substr(i, 2), nullptr, 16);
    return bytes;
  }
  static std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    return hex;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};
