// Benchmark support: elements in free bags grouped several ways and a free
// column of their natural order values, on the engine; beside them the same
// data in one SQLite table in memory, t (e, a group column a grouping, o),
// with an index on (group, o, e) a grouping. For the benchmarks of what
// sorted views serve, against SQLite's indexes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "engineworld.h"
#include "objects/bldholdr.h"
#include "objects/conholdr.h"
#include "objects/freeba.h"
#include "objects/freeco.h"
#include "objects/nulcolum.h"
#include "runtime/columnrt.h"
#include "runtime/freeba.h"
#include "runtime/freeco.h"
#include "runtime/holderrt.h"
#include "runtime/jobpick.h"
#include "runtime/permanco.h"
#include "runtime/sorter.h"
#include "sqlitecheck.h"
#include "type/strings_.h"
#include "util/autounlo.h"

// `G` groupings: grouping g has groups[g] groups, element e being in group
// 1 + e % groups[g], and is the bag "Elements_<column>" and the table's
// group column columns[g]. The order values are "Order" over "Pairs", the
// holder of the views' (order value, element) pairs. The owner fills both
// sides once, after making what else it needs; it deletes what it made
// (its statements finalized) before this goes.
template <int G>
class BenchOrders {
 public:
  typedef BagRunTime_ChangableAdaptor<FreeBag_RunTime<-1>> ElementsRt;
  typedef ColumnRunTime_ChangableAdaptor<FreeColumn_RunTime<-1>> OrdersRt;

  BenchOrders(const std::string& name, const Natural (&groups)[G], const char* const (&columns)[G])
      : groups(groups), columns(columns) {
    dir = BenchEngine_Start(name, 79);
    frame = new AutoUnlocker<String>();
    JobPick_Seed(1);
    nat = naturalholder.RunTime().Get();
    Re<Holder> h(naturalholder);
    pairs = new BuildHolder(h, h, "Pairs");
    for (int g = 0; g < G; g++) {
      bags[g] = new FreeBag(h, h, std::string("Elements_") + columns[g]);
      elements[g] = static_cast<ElementsRt*>(bags[g]->RunTime().Get());
    }
    deflt = new NullColumn(h, h, "Order_Default");
    order = new FreeColumn(Re<Column>(*deflt), "Order");
    orders = static_cast<OrdersRt*>(order->RunTime().Get());
  }
  ~BenchOrders() {
    sqlite3_close(db);
    Sorter_Erase();
    Commit();
    delete orders;
    delete order;
    if (deflt->RunTimeCount()) delete deflt->RunTime().Get();
    delete deflt;
    for (int g = 0; g < G; g++) {
      delete elements[g];
      delete bags[g];
    }
    if (pairs->RunTimeCount()) delete pairs->RunTime().Get();
    delete pairs;
    delete nat;
    delete frame;
    BenchEngine_Stop(dir);
  }
  BenchOrders(const BenchOrders&) = delete;
  BenchOrders& operator=(const BenchOrders&) = delete;

  // Elements 1 … count in their groups with the order values first(e), on
  // both sides, committed as they go; then the indexes.
  template <class First>
  void Fill(Natural count, First first) {
    std::string table = "CREATE TABLE t (e INTEGER PRIMARY KEY", insert = "INSERT INTO t VALUES (?";
    for (int g = 0; g < G; g++) {
      table += std::string(", ") + columns[g] + " INTEGER";
      insert += ", ?";
    }
    BenchSqlite_Check(sqlite3_open(":memory:", &db), db);
    Exec((table + ", o INTEGER)").c_str());
    Exec("BEGIN");
    sqlite3_stmt* row = Prepare((insert + ", ?)").c_str());
    for (Natural e = 1; e <= count; e++) {
      Natural o = first(e);
      for (int g = 0; g < G; g++) elements[g]->Insert(N(e), N(GroupOf(g, e)));
      SetOrder(e, o);
      sqlite3_reset(row);
      sqlite3_bind_int64(row, 1, e);
      for (int g = 0; g < G; g++) sqlite3_bind_int64(row, 2 + g, GroupOf(g, e));
      sqlite3_bind_int64(row, 2 + G, o);
      BenchSqlite_Check(sqlite3_step(row), db);
      if (e % 65536 == 0) Commit();
    }
    sqlite3_finalize(row);
    Exec("COMMIT");
    Commit();
    for (int g = 0; g < G; g++) CreateIndex(g);
  }

  Natural GroupOf(int g, Natural e) const { return 1 + e % groups[g]; }
  void SetOrder(Natural e, Natural o) {
    Natural version = PermanentColumn::NOVERSION;
    ::Change change(::Change::REPLACE, N(o));
    orders->Apply(N(e), version, change);
  }
  void Commit() { BenchEngine_Commit(); }
  void Settle() {
    while (Depend::Step(0)) {
    }
  }
  Recno_Ref N(Natural v) { return nat->CreateNatural(v); }

  void CreateIndex(int g) {
    std::string c = columns[g];
    Exec(("CREATE INDEX i" + c + " ON t (" + c + ", o, e)").c_str());
  }
  void DropIndex(int g) { Exec((std::string("DROP INDEX i") + columns[g]).c_str()); }
  void Exec(const char* sql) { BenchSqlite_Exec(db, sql); }
  sqlite3_stmt* Prepare(const char* sql) { return BenchSqlite_Prepare(db, sql); }

  const Natural (&groups)[G];
  const char* const (&columns)[G];
  std::string dir;
  AutoUnlocker<String>* frame = nullptr;
  ConstantHolder naturalholder;
  HolderRunTime_Base* nat = nullptr;
  BuildHolder* pairs = nullptr;  // (order value, element) of the views
  FreeBag* bags[G] = {};
  ElementsRt* elements[G] = {};
  NullColumn* deflt = nullptr;
  FreeColumn* order = nullptr;
  OrdersRt* orders = nullptr;
  sqlite3* db = nullptr;
};
