// Test support: a body run in a child process (a death test's fork) whose
// failed expectations are printed on the child's standard error and fail
// the test, with their file and line.
#pragma once

#include <functional>

void ChildRun(const std::function<void()>& body);
