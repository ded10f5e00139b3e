// A body run in a child process, its failures reported by the parent.
#include "support/childrun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

void ChildRun(const std::function<void()>& body) {
  EXPECT_EXIT(
      {
        // The child's failures, on its standard error for the parent to show.
        testing::TestPartResultArray results;
        {
          testing::ScopedFakeTestPartResultReporter reporter(
              testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
          body();
        }
        int failed = 0;
        for (int i = 0; i < results.size(); i++) {
          const testing::TestPartResult& result = results.GetTestPartResult(i);
          if (!result.failed()) continue;
          failed++;
          fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                  result.message());
        }
        _exit(failed ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}
