// The writer's opcode table against the two things it describes: the reader's
// opcode numbers (src/main/bytecode.h) and the loader's reading of each
// node (src/objects/load*.cpp: the kind, order and names of the operands);
// and the generated document tools/tierwriter/opcodes.md against the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/testdir.h"
#include "support/testpaths.h"
#include "tierwriter.h"

namespace {

std::string Source(const std::string& path) {
  std::string text = ReadFileText(TestPaths_SourceDir() + "/" + path);
  EXPECT_FALSE(text.empty()) << path;
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One operand as the loader reads it: its letter as the writer's table
// writes it ('?' a node whose kind a later lookup tells, '@' a helper's
// reads to splice in, named by name), the name it is read into (empty when
// the loader keeps it nowhere) and whether it is a list item.
struct Read {
  char letter;
  std::string name;
  bool list = false;
};
using Reads = std::vector<Read>;

// Parameter names of the object constructors and loader functions, for an
// operand read straight into a call.
std::map<std::string, std::vector<std::string>> Signatures() {
  std::map<std::string, std::vector<std::string>> signatures;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(TestPaths_SourceDir() + "/src/objects"))
    if (entry.path().extension() == ".h") files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  std::string headers;
  for (const std::string& file : files) headers += Source("src/objects/" + file);
  std::regex declaration(R"((\w+)\(([^()]*)\))");
  for (std::sregex_iterator it(headers.begin(), headers.end(), declaration), end; it != end; ++it) {
    std::string callee = (*it)[1];
    if (signatures.count(callee)) continue;
    std::vector<std::string> names;
    std::stringstream params((*it)[2].str());
    bool typed = true;
    for (std::string param; std::getline(params, param, ',');) {
      param = Trim(param);
      size_t space = param.find_last_of(" &*");
      if (space == std::string::npos) typed = false;
      else names.push_back(param.substr(space + 1));
    }
    if (typed && !names.empty()) signatures[callee] = names;
  }
  return signatures;
}

// The name an operand read at `at` in `text` goes into.
std::string NameOf(const std::string& text, size_t at, bool& list,
                   const std::map<std::string, std::vector<std::string>>& signatures) {
  std::string before = text.substr(0, at);
  std::smatch m;
  list = false;
  if (std::regex_search(before, m, std::regex(R"((\w+)\s*=\s*(Loader::)?$)"))) return m[1];
  if (std::regex_search(before, m, std::regex(R"((\w+)\.push_back\($)"))) {
    list = true;
    return m[1];
  }
  // An argument: the innermost open call and the commas before the read.
  int depth = 0, commas = 0;
  for (size_t i = at; i-- > 0;) {
    char c = text[i];
    if (c == ')') depth++;
    if (c == '(' && depth-- == 0) {
      std::smatch callee;
      std::string head = text.substr(0, i);
      if (!std::regex_search(head, callee, std::regex(R"((\w+)$)"))) return "";
      auto found = signatures.find(callee[1]);
      if (found == signatures.end() || commas >= (int)found->second.size()) return "";
      return found->second[commas];
    }
    if (c == ',' && depth == 0) commas++;
  }
  return "";
}

// Every opcode's operands as the loader reads them.
std::map<std::string, Reads> LoaderReads() {
  const auto signatures = Signatures();
  const std::regex reads(
      R"((?:Loader::)?(GetHolder|GetType|GetColumn|GetBag|GetMethod)\(bytecode\.GetNode\(\)\))"
      R"(|bytecode\.(GetNode|GetString|GetNatural|GetNumber)\(\))"
      R"(|\b(GetHolder|GetColumn|GetBag|GetMethod)\((\w+)\))"
      R"(|\b(\w+)\(opcode, bytecode)");
  const std::regex start(R"((\w+)\([^()]*(\([^()]*\))?[^()]*\)\s*\{$)"), claim(R"(opcode != OP_(\w+))"),
      label(R"(case OP_(\w+):.*)"), test(R"((\} else )?if \(opcode == OP_(\w+)\)\s*(.*))");
  const std::map<std::string, char> letters = {
      {"GetHolder", 'H'}, {"GetType", 'H'},    {"GetColumn", 'C'},  {"GetBag", 'B'},   {"GetMethod", 'M'},
      {"GetNode", '?'},   {"GetString", 'S'}, {"GetNatural", 'U'}, {"GetNumber", 'N'}};

  std::map<std::string, Reads> result;
  std::map<std::string, Reads> helpers;  // a function's reads before its first case
  for (const char* file : {"loader.cpp", "loadcol.cpp", "loadbag.cpp", "loadmeth.cpp"}) {
    std::vector<std::string> lines = Lines(Source(std::string("src/objects/") + file));
    std::string function;
    std::set<std::string> guard;  // the opcodes a function claims before its switch
    std::vector<std::set<std::string>> groups;
    std::map<std::string, Reads> own;
    std::map<std::string, std::map<std::string, char>> kinds;  // a '?' read's kind by opcode
    Reads prefix;
    bool lastwascase = false, isdefault = false;
    std::set<std::string> chain, condition;
    bool conditioned = false, block = false, nextline = false;
    for (const std::string& raw : lines) {
      std::smatch m;
      if (!raw.empty() && raw[0] != ' ' && raw[0] != '}' && raw.back() == '{' &&
          std::regex_search(raw, m, start)) {
        function = m[1];
        guard.clear(), groups.clear(), own.clear(), kinds.clear(), prefix.clear();
        lastwascase = isdefault = conditioned = block = nextline = false;
        continue;
      }
      if (raw == "}" && !function.empty()) {
        std::set<std::string> labelled;
        for (const auto& g : groups) labelled.insert(g.begin(), g.end());
        for (const std::string& op : guard)
          if (!labelled.count(op)) own[op];  // the default case
        for (auto& [op, list] : own) {
          Reads all = guard.empty() ? Reads() : prefix;
          for (Read& r : all)
            if (r.letter == '?' && kinds[op].count(r.name)) r.letter = kinds[op][r.name];
          all.insert(all.end(), list.begin(), list.end());
          result[op].insert(result[op].end(), all.begin(), all.end());
        }
        if (guard.empty()) helpers[function] = prefix;
        function.clear();
        continue;
      }
      if (function.empty()) continue;
      std::string t = Trim(raw);
      for (std::sregex_iterator it(t.begin(), t.end(), claim), end; it != end; ++it)
        guard.insert((*it)[1]);
      if (std::regex_match(t, m, label)) {
        if (!lastwascase) groups.emplace_back();
        groups.back().insert(m[1]);
        own[m[1]];
        lastwascase = true, isdefault = false;
        continue;
      }
      if (t == "default:") {
        groups.emplace_back();
        lastwascase = isdefault = true;
        continue;
      }
      lastwascase = false;
      std::string segment = t;
      if (std::regex_match(t, m, test)) {
        if (!m[1].matched) chain.clear();
        chain.insert(m[2]);
        condition = {m[2]};
        conditioned = true;
        segment = m[3];
        if (segment == "{") {
          block = true;
          continue;
        }
        if (segment.empty()) {
          nextline = true;
          continue;
        }
      } else if (t == "} else {") {
        condition.clear();
        if (!groups.empty())
          for (const std::string& op : groups.back())
            if (!chain.count(op)) condition.insert(op);
        conditioned = block = true;
        continue;
      } else if (t == "}" && block) {
        conditioned = block = false;
        continue;
      }
      // The reads of the segment, in order.
      for (std::sregex_iterator it(segment.begin(), segment.end(), reads), end; it != end; ++it) {
        const std::smatch& r = *it;
        Read read{'?', ""};
        if (r[5].matched) {
          read.letter = '@';
          read.name = r[5];
        } else if (r[3].matched) {
          // A node read earlier whose kind this lookup tells.
          if (!groups.empty() && !isdefault)
            for (const std::string& op : groups.back()) kinds[op][r[4]] = letters.at(r[3]);
          if (isdefault)
            for (const std::string& op : guard) kinds[op].emplace(r[4], letters.at(r[3]));
          continue;
        } else {
          read.letter = letters.at(r[1].matched ? r[1].str() : r[2].str());
          read.name = NameOf(segment, size_t(r.position(0)), read.list, signatures);
        }
        if (groups.empty()) {
          prefix.push_back(read);
          continue;
        }
        for (const std::string& op : groups.back())
          if (!conditioned || condition.count(op)) own[op].push_back(read);
      }
      if (nextline || (conditioned && !block)) nextline = conditioned = false;
    }
  }
  // Helpers' reads in place of their calls; a natural read before a list is
  // the list's count.
  for (auto& [op, list] : result) {
    Reads expanded;
    for (const Read& r : list) {
      if (r.letter != '@') {
        expanded.push_back(r);
        continue;
      }
      auto found = helpers.find(r.name);
      if (found != helpers.end()) expanded.insert(expanded.end(), found->second.begin(), found->second.end());
    }
    for (size_t i = 0; i < expanded.size(); ++i)
      if (expanded[i].letter == 'U')
        for (size_t j = i + 1; j < expanded.size(); ++j)
          if (expanded[j].list) expanded[i].letter = '#';
    list = expanded;
  }
  return result;
}

std::string Letters(const Reads& reads) {
  std::string letters;
  for (const Read& r : reads) letters += r.list ? char(tolower((unsigned char)r.letter)) : r.letter;
  return letters;
}

TEST(OpcodesTest, CodesAreTheReadersEnumerators) {
  std::string header = Source("src/main/bytecode.h");
  std::map<std::string, int> reader;
  std::regex enumerator(R"(\bOP_(\w+) = (\d+),)");
  for (std::sregex_iterator it(header.begin(), header.end(), enumerator), end; it != end; ++it)
    reader[(*it)[1]] = std::stoi((*it)[2]);
  ASSERT_GT(reader.size(), 90u);
  std::set<std::string> written;
  for (const TierOpcode* op : TierWriter_Opcodes()) {
    written.insert(op->name);
    ASSERT_TRUE(reader.count(op->name)) << op->name << " is no opcode of the reader";
    EXPECT_EQ(reader[op->name], op->code) << op->name;
  }
  for (const auto& [name, code] : reader) EXPECT_TRUE(written.count(name)) << name << " is missing from the writer";
}

TEST(OpcodesTest, OperandsAreReadByTheLoaderInThisOrderUnderTheseNames) {
  std::map<std::string, Reads> loader = LoaderReads();
  std::set<std::string> unnamed;
  for (const TierOpcode* op : TierWriter_Opcodes()) {
    SCOPED_TRACE(op->name);
    std::vector<std::string> roles = TierWriter_Roles(*op);
    auto found = loader.find(op->name);
    if (found == loader.end()) {
      // The loader reads no operand of the nodes it has no case for.
      EXPECT_STREQ(op->operands, "");
      EXPECT_TRUE(roles.empty());
      continue;
    }
    const Reads& reads = found->second;
    EXPECT_EQ(Letters(reads), op->operands);
    std::vector<std::string> names;
    for (const Read& r : reads)
      if (r.letter != '#') names.push_back(r.name);
    ASSERT_EQ(names.size(), roles.size());
    for (size_t k = 0; k < names.size(); ++k) {
      if (names[k].empty())
        unnamed.insert(std::string(op->name) + " " + roles[k]);
      else
        EXPECT_EQ(roles[k], names[k]) << "operand " << k + 1;
    }
  }
  // Only the reads the loader throws away have no name to check against.
  EXPECT_EQ(unnamed, (std::set<std::string>{"EXPORT_BAG bag", "EXPORT_BAG name", "EXPORT_COLUMN column",
                                            "EXPORT_COLUMN name", "EXPORT_METHOD method", "EXPORT_METHOD name"}));
}

TEST(OpcodesTest, DocumentIsTheTable) {
  std::string doc = TierWriter_OpcodeDocument();
  std::vector<std::string> kept = Lines(Source("tools/tierwriter/opcodes.md")), made = Lines(doc);
  for (size_t i = 0; i < std::max(kept.size(), made.size()); ++i) {
    std::string a = i < kept.size() ? kept[i] : "(none)", b = i < made.size() ? made[i] : "(none)";
    ASSERT_EQ(a, b) << "line " << i + 1 << " of tools/tierwriter/opcodes.md differs from the writer's table; "
                    << "regenerate it: tierwriter opcodes > tools/tierwriter/opcodes.md";
  }
  // Every row of the table names its operands' roles in the document.
  for (const TierOpcode* op : TierWriter_Opcodes()) {
    std::string row = "| " + std::to_string(op->code) + " | " + op->name + " | ";
    size_t at = doc.find(row);
    ASSERT_NE(at, std::string::npos) << op->name;
    std::string line = doc.substr(at, doc.find('\n', at) - at);
    for (const std::string& role : TierWriter_Roles(*op))
      EXPECT_NE(line.find("`" + role + "`"), std::string::npos) << op->name << " " << role;
  }
}

}  // namespace
