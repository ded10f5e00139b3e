// Fuzzes the answer readers of the imported bags and columns: a server
// tier's answers to their questions (the parts of a bag, its inserts and
// removals, a column's values and sets), delivered through the protocol
// engine's read path as the server sends them: a message with the next id,
// then a confirmation. Input: a byte choosing the answer endpoint, a byte
// of flags (bit 0: a repeat of an answer already received), then the body.
//
// Beyond "no crash": an answer the engine refuses (its reader leaves the
// body not ok or not read to its end, which suspends the connection)
// changes no local copy; a repeat is read but never applied, whatever it
// holds.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "connect/client.h"
#include "connect/endpoint.h"
#include "connect/protengine.h"
#include "connect/protocol.h"
#include "fuzz_support.h"
#include "support/recchannel.h"
#include "util/autounlo.h"
#include "util/exim.h"

namespace {

const char NODES[] = R"(lines: IMPORT_BAG_WRITE natural natural "Main" "Lines"
words: IMPORT_BAG_READ natural string "Main" "Words"
rw: IMPORT_COLUMN_WRITE (NULL_COLUMN natural natural) "Main" "Rw"
ro: IMPORT_COLUMN_READ (CONSTANT_COLUMN_STRING natural string "none") "Main" "Ro"
)";

std::vector<Communicable_Readable*> answers;
Natural cid = 0;
RecordedWire wire;

std::string Word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The local copies of the imported objects as export lines.
std::string LocalCopies() {
  std::string path = Fuzz_Dir() + "/copies";
  FILE* file = fopen(path.c_str(), "w");
  if (!file) Fuzz_Fail("cannot write the copies");
  Exim::StartExportTo(file);
  for (Exim* object : Exim::all())
    if (!object->IsFree()) object->ExportAll();
  Exim::StopExportTo(file);
  fclose(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The launcher with the tier's address given (a port nothing listens on):
// the engine needs the program's "Connectivity" objects.
std::string Program() {
  std::string text = Fuzz_LauncherProgram(NODES, "(NULL_METHOD global)");
  auto replace = [&](const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) Fuzz_Fail("the launcher has changed");
    text.replace(at, from.size(), to);
  };
  replace("connectivity: FREE_HOLDER \"Connectivity\"", "connectivity: BUILD_HOLDER natural string");
  replace("bind \"Application_Connectivity\" (NULL_COLUMN app connectivity)",
          "bind \"Application_Connectivity\" (CONSTANT_COLUMN_NATURAL app natural 7)\n"
          "bind \"Connectivity_Port\" (CONSTANT_COLUMN_NATURAL connectivity natural 9)\n"
          "bind \"Connectivity_Address\" (CONSTANT_COLUMN_STRING connectivity string \"127.0.0.1\")");
  return text;
}

void Start() {
  Fuzz_StartRun(Program());
  for (auto& [name, endpoint] : Namable<Communicable_Readable>::all()) {
    std::string_view n(name);
    if (n.size() > 7 && n.substr(n.size() - 7) == "-ANSWER") answers.push_back(endpoint);
  }
  if (answers.empty()) Fuzz_Fail("the program has no answer endpoints");
  cid = Tiers_Register("Main");
}

Protocol_Connection* Live() {
  Protocol_Connection* connection = Protocol_::engine->Live(cid);
  if (!connection || connection->suspended) {
    Protocol_::Insert(new RecordingChannel(wire), cid, 0, "server", 1, 0, 0, false, false, false, 100);
    connection = Protocol_::engine->Live(cid);
  }
  wire.tokens.clear();
  return connection;
}

void Feed(Protocol_Connection* connection, std::string token) {
  Protocol_::ProcessRead(cid, connection->magic, token.data(), token.size());
}

}  // namespace

void Fuzz_Prepare() { Start(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  AutoUnlocker<String> frame;
  Communicable_Readable* endpoint = answers[data[0] % answers.size()];
  const bool repeat = data[1] & 1;
  std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
  const StdString& name = endpoint->GetName();

  Protocol_Connection* connection = Live();
  Natural lastreceived = Protocol_::engine->Connection(cid, true).lastreceived[0];
  if (repeat && lastreceived == 0) return 0;
  Natural id = repeat ? lastreceived : lastreceived + 1;
  std::string before = LocalCopies();
  Feed(connection, Word(id) + Word(Natural(name.size())) + std::string(name.data(), name.size()) + body);
  if (Protocol_::engine->Live(cid) == connection && !connection->suspended) Feed(connection, Word(0x80000000u));
  Protocol_Connection* now = Protocol_::engine->Live(cid);
  const bool refused = !now || now->suspended;
  if (repeat || refused) {
    std::string after = LocalCopies();
    if (after != before) {
      fprintf(stderr, "%s %s changed the local copies:\nbefore:\n%s\nafter:\n%s\n",
              repeat ? "a repeated answer" : "a refused answer", std::string(name.data(), name.size()).c_str(),
              before.c_str(), after.c_str());
      Fuzz_Fail("an answer that must change nothing changed a local copy");
    }
  }
  Fuzz_TakeWarnings();
  return 0;
}

void Fuzz_MakeSeeds() {
  // Every endpoint (in name order) with bodies of the answers' shapes: the
  // dependency list ending in 0, a record as a miss of the move-to-front
  // list (255, then the natural), then a value, a value type, a version.
  const std::string miss5 = "\xff" + Word(5), miss7 = "\xff" + Word(7);
  const std::string words = std::string("\xff") + Word(4) + "word";
  for (int e = 0; e < 8; e++) {
    const std::string head{char(e), 0};
    Fuzz_Seed("value-" + std::to_string(e), head + Word(0) + miss5 + Word(0) + miss7 + Word(1));
    Fuzz_Seed("text-" + std::to_string(e), head + Word(3) + Word(0) + miss5 + Word(0) + words + Word(2));
    Fuzz_Seed("part-" + std::to_string(e), head + Word(0) + miss5 + Word(1) + Word(2) + miss7 + Word(0));
  }
}
