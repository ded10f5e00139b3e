// Test support for the item model and the menus over a whole program: the
// launcher with rows, display values and menus as naturals, loaded in the
// test process and set up as vyl does, graphical under the offscreen
// application object (Fusion, DejaVu Sans 9 pt), stepped through the shell
// and torn down by its stop and shut-down. Before set-up any reserved
// column, bag or method can be swapped for a scripted stand-in: columns answer a value per
// record, count their reads, register one data segment per record that the
// test marks changed, and can switch the time slice off; bags list elements
// per key; methods record their arguments and can refuse.
//
// A process holds one program: each test runs its body in a child process
// (ModelProgram_Run); the child's failures fail the test.
#pragma once

#include <QAbstractItemModelTester>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/method.h"
#include "runtime/bagrt.h"
#include "runtime/columnrt.h"
#include "support/commandline.h"
#include "support/fakeobj.h"
#include "type/recno.h"

class FakeList;
class Model_Node;
class QAbstractItemModel;

// A record in a test's words: naturals as digits, bools as "true" or
// "false", pairs as "(head,tail)", no record as "-".
std::string ModelProgram_Text(const Recno_Ref& record);

// The stand-in of a reserved column, with the typing of the one it
// replaces.
class ReservedColumn : public ScriptColumn {
 public:
  ReservedColumn(Column& real);

  // The value of a record (default: none).
  std::function<Recno_Ref(const Recno_Ref&)> value;
  // Every Get2, by record text, and every GetStatic2.
  std::vector<std::string> reads;
  int statics = 0;
  // A read switches the evaluation time slice off (its value then counts as
  // pending for whoever reads it).
  bool sliceoff = false;
  // The record's value comes back pending (a negative level).
  std::function<bool(const Recno_Ref&)> pending;
  // Marks the record's data segment changed (read or not).
  void Changed(const Recno_Ref& record);
  void Changed(const std::string& text);
  // Reads of one record text.
  int ReadsOf(const std::string& text) const;
  // The run-time of the value's holder (from set-up on), to make values.
  HolderRunTime_Base* values = nullptr;

  Depend_PrimarySegment Segment(const std::string& text);

 private:
  std::map<std::string, Depend_PrimarySegment> segments;
};

// The column answers from a map by the record's natural (no value for a
// record the map lacks); the map lives as long as the column.
void ReservedColumn_Naturals(ReservedColumn& column, const std::map<Natural, Natural>& values);
void ReservedColumn_Texts(ReservedColumn& column, const std::map<Natural, std::string>& values);

// The stand-in of a reserved bag.
class ReservedBag : public Bag {
 public:
  explicit ReservedBag(Bag& real);
  Re<Holder> Base() override { return Re<Holder>::Of(base); }
  Re<Holder> HolderOf() override { return Re<Holder>::Of(on); }
  void Run() override;

  // The elements under a key, in bag order.
  std::function<std::vector<Recno_Ref>(const Recno_Ref&)> elements;
  int finds = 0;
  // Marks the key's data segment changed.
  void Changed(const Recno_Ref& key);
  Depend_PrimarySegment Segment(const std::string& text);

 private:
  Holder* on;
  Holder* base;
  std::map<std::string, Depend_PrimarySegment> segments;
};

// The stand-in of a reserved method: its calls' arguments as text; with
// refuse set a call does not take place (to be retried); during runs inside
// the invocation.
class ReservedMethod : public methodtest::FakeMethod {
 public:
  explicit ReservedMethod(Method& real);
  void Run() override;
  std::vector<std::string> calls;
  bool refuse = false;
};

// The program of a model test, in the child process.
class ModelProgram {
 public:
  // Loads the working directory's "DEFAULT.tier" (ModelProgram_Text's
  // program unless the test wrote another) under the offscreen application.
  ModelProgram();
  ~ModelProgram();

  // Swaps a bound reserved object for a stand-in (before Start).
  ReservedColumn& Fake(Re2<Column>& handle);
  ReservedBag& Fake(Re2<Bag>& handle);
  ReservedMethod& Fake(Re2<Method>& handle);

  // Sets the program up and starts the run.
  void Start();
  // Main-loop steps until the loop has nothing left to do (at most n).
  void Settle(int n = 50);
  // A key the program could not take at once, its step's time spent (as on
  // a loaded machine), waits in the queue of events for a later step: steps
  // run until that queue is empty (false when it is not within 30 s).
  bool HandOver();
  // The display phases of one step: the item model's foundries, then the
  // facade's retries; true when one did work.
  bool DisplayStep();
  // A commit as the shell makes it.
  void Commit();
  // Processes Qt's events for ms milliseconds (the nodes' 100 ms shots).
  static void Wait(int ms);
  // Processes Qt's events until done() holds, at most ms milliseconds;
  // done()'s last answer.
  static bool WaitFor(const std::function<bool()>& done, int ms = 30000);
  // Processes Qt's events until no cell change of node or of a node under
  // it waits for its shot: all are announced.
  static bool WaitAnnounced(Model_Node& node);

  // Records of the program's holders.
  Recno_Ref Row(Natural n);
  Recno_Ref Menu(Natural n);
  Recno_Ref Variant(Natural n);
  Recno_Ref Natural_(Natural n);
  Recno_Ref Bool(bool b);
  // (row, n) and ((row, n), m) as the model builds them.
  Recno_Ref Cell(Natural row, Natural column);

  // Qt's model tester on a model, in warning mode; a test fails on any of
  // its messages but the one this model breaks on purpose.
  void Watch(QAbstractItemModel* model);

  // Lists made by the test, deleted (with their views and models) before
  // the run stops.
  std::vector<std::unique_ptr<FakeList>> lists;

 private:
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
  bool started = false;
};

// The launcher with rows, display values and menus as naturals, and nodes
// added before "main".
std::string ModelProgram_Source(const std::string& nodes = "");

// The model program after extra holders, with name bound to object instead
// (its own binding, if any, left out).
std::string ModelProgram_Rebound(const std::string& holders, const std::string& name,
                                 const std::string& object);
// The working directory's program loaded windowless as vyl loads it, in a
// child process that must end in the fatal report error.
void ModelProgram_LoadDies(const std::string& error);
// The working directory's program loaded and set up windowless, in a child
// process that must end in the fatal report error, or exit cleanly when
// error is empty.
void ModelProgram_SetupEnds(const std::string& error);

// A fresh directory with the model program as its "DEFAULT.tier" and the
// command line "-current 100" (graphical).
class ModelProgramTest : public CommandLineTest {
 protected:
  void SetUp() override;
};

// Runs body in a child process with a ModelProgram loaded; failures of the
// child's expectations fail the test.
void ModelProgram_Run(const std::function<void(ModelProgram&)>& body);
// The same for a body that must end in a fatal report matching error.
void ModelProgram_Die(const std::function<void(ModelProgram&)>& body, const std::string& error);
