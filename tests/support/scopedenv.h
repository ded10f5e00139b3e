// ScopedEnv: sets an environment variable of the test process for the life
// of the object (children started meanwhile inherit it) and puts back what
// was there before.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name(name) {
    if (const char* old = getenv(name)) before = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (before)
      setenv(name.c_str(), before->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name;
  std::optional<std::string> before;
};
