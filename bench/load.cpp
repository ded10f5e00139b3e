// Loading a large program into objects: Run::Load of a generated program of
// a million nodes (every node kind, the index-query idioms now and then, the
// reserved names bound) against reading the same file and walking every
// node and operand with the cursor alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "main/bytecode.h"
#include "main/configra.h"
#include "main/run.h"
#include "runtime/shareabl.h"
#include "tierwalk.h"
#include "tierwriter.h"
#include "util/fastmem.h"
#include "util/setup.h"
#include "benchdir.h"

namespace {

// The program's nodes (100,000 in smoke mode).
const uint32_t NODES = BenchSize<uint32_t>(1000000, 100000);

// One node of every column, bag and method kind over the block's own
// holders; names end in the block number.
std::string Block(int k, bool idioms) {
  // Each '#' stands for the block number and is replaced in Block's last loop. The names n, x, s,
  // b, g, ns, ss, nn, xs and less are not declared here; Generate's header declares them once for
  // all blocks.
  std::string t = R"(f#: FREE_HOLDER "Customer#"
v#: VIRTUAL_HOLDER "Shape#"
fn#: BUILD_HOLDER f# n
c#: NULL_COLUMN f# n
fw#: FORWARD_COLUMN f# n
FORWARD_COLUMN_CONST f# s
EXPORT_COLUMN c# "Customer_Age#"
IMPORT_COLUMN_WRITE c# "Main" "Customer_Balance#"
IMPORT_COLUMN_READ c# "FILER" "Customer_Size#"
SYSTEM_COLUMN g n "Run::Utilization"
SYSTEM_COLUMN n s "LowFile::TemporaryDir"
SYSTEM_COLUMN_CONST ns x "Number::Nothing"
SYSTEM_COLUMN_CONST ss b "String::Contains"
vc#: VIRTUAL_COLUMN v# n
VIRTUAL_COLUMN_CONST fn# s
INHERIT_COLUMN v# f# "Square"
IMPLEMENT_COLUMN c# vc# "Square"
FORWARD_IMPLEMENT_COLUMN c# fw#
PRIVATE_COLUMN v# "Square"
k#: KEY_COLUMN_LEFT fn#
t#: KEY_COLUMN_RIGHT fn#
DEREFERENCE_COLUMN k# c#
e#: IS_EMPTY_COLUMN b c#
CONDITIONAL_COLUMN e# c# fw#
FREE_COLUMN c# "Customer_Score#"
NEST_COLUMN c# fn#
ENUMERATED_COLUMN c# [c# fw# c#]
self#: SELF_COLUMN f#
CONSTANT_COLUMN_BOOL_FALSE f# b
CONSTANT_COLUMN_BOOL_TRUE f# b
CONSTANT_COLUMN_NATURAL f# n 7
CONSTANT_COLUMN_NUMBER f# x -1.5
CONSTANT_COLUMN_STRING f# s "text#"
SELECT_COLUMN nn c# c#
SINGLETON_COLUMN f# g
LESS_COLUMN b ns
EQUAL_COLUMN b c# t#
ELSE_COLUMN c# fw#
STORED_COLUMN c#
RANDOM_COLUMN f# x
RECNO_COLUMN s f#
NEW_COLUMN f# (NULL_COLUMN f# s)
bag#: NULL_BAG f# n
IS_BAG_EMPTY_COLUMN b bag#
AGGREGATE_COLUMN bag# xs "Sum"
SEARCH_COLUMN_ASC bag# xs c# self#
SEEK_COLUMN_DESC bag# xs c# self#
CONTAINS_COLUMN b bag# c#
CONTAINS_COLUMN_GROUP b bag# c# self#
COUNT_COLUMN bag# n
UNIQUE_COLUMN bag#
fb#: FORWARD_BAG f# n
FORWARD_BAG_CONST f# s
EXPORT_BAG bag# "Customer_Orders#"
IMPORT_BAG_WRITE f# n "Main" "Customer_Lines#"
IMPORT_BAG_READ f# n "Archive" "Customer_Old#"
vb#: VIRTUAL_BAG v# n
VIRTUAL_BAG_CONST fn# s
IMPLEMENT_BAG bag# vb# "Square"
FORWARD_IMPLEMENT_BAG bag# fb#
DEREFERENCE_BAG k# bag#
CONDITIONAL_BAG e# bag# fb#
FREE_BAG f# n "Customer_Tags#"
nest#: NEST_BAG bag# fn#
ENUMERATED_BAG c# [bag# fb#]
SELF_BAG f#
CONSTANT_BAG c# n
UNION_BAG nest# bag#
PROJECT_BAG bag# xs
SEQUENCE_BAG [bag# fb#]
EQUAL_BAG bag# xs c# c#
m#: NULL_METHOD f#
fm#: FORWARD_METHOD f#
EXPORT_METHOD m# "Customer_Touch#"
IMPORT_METHOD f# "Main" "Customer_Send#"
SYSTEM_METHOD g "Toolkit::Exit"
vm#: VIRTUAL_METHOD v#
IMPLEMENT_METHOD m# vm# "Square"
FORWARD_IMPLEMENT_METHOD m# fm#
DEREFERENCE_METHOD k# m#
CONDITIONAL_METHOD e# m# fm#
SEQUENCE_METHOD [m# fm#]
REMOVE_METHOD bag# c# c#
INSERT_METHOD bag# c# c#
ASSIGN_METHOD c# c# c#
NEW_DEREFERENCE_METHOD fn# f# m#
BAG_METHOD bag# m#
)";
  // The idiom text refers to f# and fn# from the main template, so it only assembles when it
  // follows that template within the same block.
  if (idioms)
    t += R"(p2#: BUILD_HOLDER f# x
right#: NULL_BAG f# s
left#: NULL_BAG f# s
r#: DEREFERENCE_BAG (KEY_COLUMN_LEFT p2#) right#
pair#: BUILD_HOLDER p2# s
ibag#: NEST_BAG r# pair#
q#: EQUAL_COLUMN b (KEY_COLUMN_RIGHT pair#) (DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pair#) (KEY_COLUMN_RIGHT p2#))
w#: CONDITIONAL_COLUMN q# (CONSTANT_COLUMN_STRING pair# s "__IN_INTERSECTION__") (NULL_COLUMN pair# n)
ie#: EQUAL_BAG ibag# w# (CONSTANT_COLUMN_STRING f# s "__IN_INTERSECTION__") self#
UNION_BAG (NEST_BAG left# fn#) (PROJECT_BAG ie# (KEY_COLUMN_RIGHT pair#))
a#: FREE_HOLDER "Article#"
pa#: BUILD_HOLDER a# n
rr#: DEREFERENCE_BAG (SINGLETON_COLUMN a# g) (NULL_BAG g n)
key#: KEY_COLUMN_RIGHT pa#
lo#: DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pa#) (NULL_COLUMN a# n)
hi#: DEREFERENCE_COLUMN (KEY_COLUMN_LEFT pa#) (NULL_COLUMN a# n)
w2#: CONDITIONAL_COLUMN (DEREFERENCE_COLUMN (SELECT_COLUMN nn hi# key#) less) (NULL_COLUMN pa# n) (CONSTANT_COLUMN_STRING pa# n "__IN_RANGE__")
w1#: CONDITIONAL_COLUMN (DEREFERENCE_COLUMN (SELECT_COLUMN nn key# lo#) less) (NULL_COLUMN pa# n) w2#
re#: EQUAL_BAG (NEST_BAG rr# (BUILD_HOLDER a# n)) w1# (CONSTANT_COLUMN_STRING a# s "__IN_RANGE__") (SELF_COLUMN a#)
PROJECT_BAG re# (KEY_COLUMN_RIGHT fn#)
)";
  std::string id = std::to_string(k);
  // Each pass replaces the first remaining '#' with the decimal k, and the search starts again
  // from the beginning. This ends because the number contains no '#'. For k = 12, "c#: NULL_COLUMN
  // f# n" becomes "c12: NULL_COLUMN f12 n".
  for (size_t at; (at = t.find('#')) != std::string::npos;) t.replace(at, 1, id);
  return t;
}

// The number of nodes of an assembled program.
uint32_t CountNodes(const std::string& bytes) {
  // ByteCode loads from a path, so the bytes go through count.tier in the current folder, which is
  // overwritten on each call.
  TierWriter_WriteFile("count.tier", bytes);
  ByteCode bc;
  bc.Load("count.tier");
  // Next advances index until the program ends, and last keeps the final index, so the count is
  // that index plus one. If Next yields nothing at all, the result is still 1.
  Natural index = 0, last = 0;
  int opcode;
  while (bc.Next(index, opcode)) last = index;
  return last + 1;
}

// The program: the reserved names, shared holders, then blocks up to a
// million nodes; one block in 64 carries an intersection and a range query.
std::string Generate(uint32_t& nodes) {
  // The header is assembled alone first, so its own nodes (head) can be taken out of the per-block
  // measure.
  std::string text =
      "version 13\nprelude optional\n"
      "n: NATURAL_HOLDER\nx: NUMBER_HOLDER\ns: STRING_HOLDER\nb: BOOL_HOLDER\ng: GLOBAL_HOLDER\n"
      "ns: BUILD_HOLDER n s\nss: BUILD_HOLDER s s\nnn: BUILD_HOLDER n n\n"
      "xs: NULL_COLUMN n x\nless: LESS_COLUMN b nn\n";
  std::string bytes, error, sample = text;
  // This sample uses the same rule as the real loop (only k = 0 of 0..63 carries the idioms), so
  // per64 counts 64 blocks including exactly one idiom block.
  for (int k = 0; k < 64; k++) sample += Block(k, k % 64 == 0);
  if (!TierWriter_Assemble(text, bytes, error)) abort();
  uint32_t head = CountNodes(bytes);
  if (!TierWriter_Assemble(sample, bytes, error)) abort();
  uint32_t per64 = CountNodes(bytes) - head;
  // The block count is rounded up to a whole multiple of 64. With, say, head = 10 and per64 =
  // 6,000 for NODES = 1,000,000: (999,990 + 5,999) / 6,000 = 167 groups, which gives 10,688 blocks
  // and about 1,002,010 nodes, never fewer than NODES.
  int blocks = (int)((NODES - head + per64 - 1) / per64) * 64;
  for (int k = 0; k < blocks; k++) text += Block(k, k % 64 == 0);
  // Only this final assembly prints the assembler's error before aborting; the two measuring
  // assemblies above abort without a message.
  if (!TierWriter_Assemble(text, bytes, error)) {
    fprintf(stderr, "%s\n", error.c_str());
    abort();
  }
  // The count is taken again from the final bytes, so both nodes/s counters and the stderr line
  // report the real size rather than the target.
  nodes = CountNodes(bytes);
  return bytes;
}

// Both of these are set by main before any benchmark runs, and both benchmarks read them.
uint32_t nodes = 0;
std::string filename;

void BM_ReadAndWalk(benchmark::State& state) {
  for (auto _ : state) {
    ByteCode bc;
    bc.Load(filename);
    if (!bc.ReadSuccess()) state.SkipWithError("load failed");
    // The returned walk result is passed to DoNotOptimize, so the walk over every node and operand
    // cannot be dropped.
    benchmark::DoNotOptimize(TierWalk(bc));
  }
  // With kIsRate, nodes times iterations is divided by the measured time, giving nodes per second.
  state.counters["nodes/s"] =
      benchmark::Counter((double)nodes * state.iterations(), benchmark::Counter::kIsRate);
}

// The objects of one load are released, untimed, before the next.
void BM_RunLoad(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Run::Load());
    state.PauseTiming();
    // The counter is overwritten every iteration, so it reports the last load's object count, not
    // a sum or a mean.
    state.counters["objects"] = (double)Run::Objects().size();
    Configuration::ClearAll();
    Run::ReleaseObjects();
    state.ResumeTiming();
  }
  state.counters["nodes/s"] =
      benchmark::Counter((double)nodes * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReadAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string templ = BenchTempPattern("vylbench.");
  // mkdtemp fills in the pattern's trailing placeholder in place, so folder points into templ, and
  // templ must stay alive while folder is used.
  const char* folder = mkdtemp(templ.data());
  if (!folder) return 1;
  // Working inside the folder keeps count.tier and the other relative files written during
  // generation inside it.
  if (chdir(folder) != 0) return 1;
  // Data placed under XDG_DATA_HOME lands in the temporary folder, which remove_all deletes at the
  // end.
  setenv("XDG_DATA_HOME", folder, 1);
  int qargc = 1;
  char name[] = "vylbench";
  char* qargv[] = {name, nullptr};
  QCoreApplication app(qargc, qargv);
  char arg0[] = "vyl", arg1[] = "-current";
  char* vargv[] = {arg0, arg1, nullptr};
  FastMemory<100>::Start();
  FastMemory<400>::Start();
  FastMemory<0>::Start();
  // The program is generated and written as DEFAULT.tier before Setup::Initialize and before the
  // benchmarks. This keeps generation time out of every measurement.
  std::string bytes = Generate(nodes);
  filename = std::string(folder) + "/DEFAULT.tier";
  TierWriter_WriteFile(filename, bytes);
  if (!Setup::Initialize(vargv)) return 1;
  Shareable::Start();
  fprintf(stderr, "bytecode file: %zu bytes, %u nodes\n", bytes.size(), nodes);
  // Benchmark arguments are parsed only after setup; the Qt and engine arguments above are fixed
  // and separate from argv.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
