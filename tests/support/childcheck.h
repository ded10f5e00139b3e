// Test support for checks inside a forked child (a death test that runs a
// whole set-up, say): a failed condition prints its line and ends the child
// with exit code 1, which the parent's exit test reports with that line.
#pragma once

#include <unistd.h>

#include <cstdio>

#define CHECK(condition)                                      \
  do {                                                        \
    if (!(condition)) {                                       \
      fprintf(stderr, "line %d: %s\n", __LINE__, #condition); \
      _exit(1);                                               \
    }                                                         \
  } while (0)
