// Benchmark support: a failed SQLite call ends the benchmark with SQLite's
// message.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>

inline void BenchSqlite_Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    abort();
  }
}
