// Benchmark support: SQLite calls whose failure ends the benchmark with
// SQLite's message.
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

inline void BenchSqlite_Exec(sqlite3* db, const char* sql) {
  BenchSqlite_Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

inline sqlite3_stmt* BenchSqlite_Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  BenchSqlite_Check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
  return s;
}
