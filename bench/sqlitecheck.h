// Benchmark support: SQLite calls whose failure ends the benchmark with
// SQLite's message, and the totals of the per-group count and sum queries
// the engines are compared with.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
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

// Counts plus sums over every row of "SELECT g, COUNT(*), SUM(v) ... GROUP BY g".
inline uint64_t BenchSqlite_GroupByTotal(sqlite3_stmt* groupby) {
  uint64_t total = 0;
  sqlite3_reset(groupby);
  while (sqlite3_step(groupby) == SQLITE_ROW)
    total += uint64_t(sqlite3_column_int64(groupby, 1) + sqlite3_column_int64(groupby, 2));
  return total;
}

// Count plus sum of group g from "SELECT COUNT(*), SUM(v) ... WHERE g = ?".
inline uint64_t BenchSqlite_OneGroupTotal(sqlite3* db, sqlite3_stmt* onegroup, int64_t g) {
  sqlite3_reset(onegroup);
  sqlite3_bind_int64(onegroup, 1, g);
  BenchSqlite_Check(sqlite3_step(onegroup), db);
  return uint64_t(sqlite3_column_int64(onegroup, 0) + sqlite3_column_int64(onegroup, 1));
}
