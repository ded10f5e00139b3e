// The test-only bytecode writer: its checksum against an outside CRC engine,
// the checks it makes, the text round trip, the damages and the tool.
#include "tierwriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "support/runvyl.h"
#include "support/testdir.h"
#include "support/testpaths.h"

namespace {

using testing::HasSubstr;

// Lowercase, two digits per byte. Going through unsigned char keeps bytes from 0x80 up from
// sign-extending into longer output.
std::string Hex(const std::string& data) {
  std::string out;
  char b[3];
  for (unsigned char c : data) {
    snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// A generic CRC engine (non-reflected, no initial or final inversion) gives
// the remainder of the data times x^32: the writer's checksum of the data
// followed by four zero bytes.
TEST(TierWriterCrcTest, MatchesAnOutsideCrcEngine) {
  // A fixed seed makes the random samples the same on every run.
  std::mt19937 random(11);
  // Built with explicit lengths so that embedded zero bytes stay in the samples.
  std::vector<std::string> samples = {"abc", std::string("\x01\0\0\0\0", 5), "123456789", std::string(1, '\xFF')};
  for (int size : {7, 64, 1000}) {
    std::string data(size, '\0');
    for (char& c : data) c = (char)random();
    samples.push_back(data);
  }
  std::string script =
      "import crcmod, sys\nf = crcmod.mkCrcFun(0x1DAA97221, initCrc=0, rev=False, xorOut=0)\n"
      "for line in sys.stdin.read().split():\n    print(f(bytes.fromhex(line)))\n";
  std::string input;
  for (const std::string& s : samples) input += Hex(s) + "\n";
  VylOptions o;
  o.binary = "/usr/bin/python3";
  o.args = {"-c", script};
  o.input = input;
  VylRun r = RunVyl(o);
  ASSERT_EQ(r.exitcode, 0) << r.err;
  std::vector<uint32_t> outside;
  // The script prints one decimal checksum per line, in sample order.
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    outside.push_back((uint32_t)std::stoul(r.out.substr(at, end - at)));
    at = end + 1;
  }
  ASSERT_EQ(outside.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    // Four zero bytes appended, as the comment above the test requires, make the writer's result
    // match the engine's.
    std::string padded = samples[i] + std::string(4, '\0');
    EXPECT_EQ(TierWriter_Crc(padded.data(), padded.size()), outside[i]) << i;
  }
  // With fewer than four bytes nothing is reduced yet: 'a' 'b' 'c' read big-endian give
  // 0x00616263.
  EXPECT_EQ(TierWriter_Crc("abc", 3), 0x00616263u);
}

// Assembly failure is reported with the error and the text, but the test goes on with whatever
// bytes were produced.
std::string Assemble(const std::string& text, bool check = true) {
  std::string bytes, error;
  EXPECT_TRUE(TierWriter_Assemble(text, bytes, error, check)) << error << "\n" << text;
  return bytes;
}

TEST(TierWriterTest, RefusesWhatTheLoaderWouldRefuse) {
  struct Case {
    const char* text;
    const char* error;
    bool uncheckedpasses;
  } cases[] = {
      {"c: SELF_COLUMN h\nh: NATURAL_HOLDER", "unknown label h", false},
      {"h: NATURAL_HOLDER\nBUILD_HOLDER h ^0", "raw reference needs an unchecked writer", true},
      {"h: NATURAL_HOLDER\nc: SELF_COLUMN h\nBUILD_HOLDER h c", "operand 2 (tail): node 1 makes a column, a holder is needed",
       true},
      {"h: NATURAL_HOLDER\nb: bind \"X\" h\nSELF_COLUMN b", "makes nothing, a holder is needed", true},
      {"h: NATURAL_HOLDER\nCONSTANT_COLUMN_NATURAL h h \"7\"", "a string where a natural is needed", false},
      {"h: NATURAL_HOLDER\nCONSTANT_COLUMN_NATURAL h h 1.5", "a number where a natural is needed", false},
      {"h: NATURAL_HOLDER\nCONSTANT_COLUMN_NATURAL h h -1", "natural out of range", true},
      {"h: NATURAL_HOLDER\nCONSTANT_COLUMN_NATURAL h h 4294967296", "natural out of range", false},
      {"h: NATURAL_HOLDER\nCONSTANT_COLUMN_NUMBER h h 1.0000001", "bad number", false},
      {"h: NATURAL_HOLDER\nCONSTANT_COLUMN_NATURAL h h", "takes 3 operands (holder type value), not 2", false},
      {"h: NATURAL_HOLDER\nSEQUENCE_METHOD h", "needs a list", false},
      {"h: NATURAL_HOLDER\nm: NULL_METHOD h\nSEQUENCE_METHOD [m h]", "makes a holder, a method is needed", true},
      {"FREE_HOLDER $0", "raw string number needs an unchecked writer", true},
      {"250", "unknown opcode 250", true},
      {"NO_SUCH_NODE", "unknown opcode NO_SUCH_NODE", false},
      {"h: NATURAL_HOLDER\nh: NATURAL_HOLDER", "label h defined twice", false},
      {"version x", "a 32-bit number is needed", false},
      {"FREE_HOLDER \"open", "unterminated string", false},
      {"bind \"X\" (EOF)", "bind needs a holder, column, bag or method", false},
  };
  // Each case must fail with checks on and name its error. With checks off it passes or fails as
  // uncheckedpasses says.
  for (const Case& c : cases) {
    std::string bytes, error;
    EXPECT_FALSE(TierWriter_Assemble(c.text, bytes, error)) << c.text;
    EXPECT_THAT(error, HasSubstr(c.error)) << c.text;
    EXPECT_EQ(TierWriter_Assemble(c.text, bytes, error, false), c.uncheckedpasses) << c.text << ": " << error;
  }
}

TEST(TierWriterTest, ErrorsNameTheLine) {
  std::string bytes, error;
  EXPECT_FALSE(TierWriter_Assemble("# first\n\nh: NATURAL_HOLDER\nSELF_COLUMN x\n", bytes, error));
  EXPECT_EQ(error, "line 4: unknown label x");
}

TEST(TierWriterTest, InlineNodesAndListsComeOutInOrder) {
  // Inline nodes are written before the node that names them, depth first.
  std::string inlined = Assemble(
      "a: FREE_HOLDER \"A\"\n"
      "ENUMERATED_COLUMN (SELF_COLUMN a) [(KEY_COLUMN_LEFT (BUILD_HOLDER a a)) (SELF_COLUMN a)]\n");
  std::string spelled = Assemble(
      "a: FREE_HOLDER \"A\"\n"
      "r: SELF_COLUMN a\n"
      "p: BUILD_HOLDER a a\n"
      "k: KEY_COLUMN_LEFT p\n"
      "s: SELF_COLUMN a\n"
      "ENUMERATED_COLUMN r [k s]\n");
  EXPECT_EQ(inlined, spelled);
  // The list's count stands before the reference that precedes the list.
  int64_t table = TierWriter_Offset(spelled, "nodetable");
  // Five bytes from 11 past the node table's start.
  EXPECT_EQ(Hex(spelled.substr(table + 11, 5)), "5002040201");
}

TEST(TierWriterTest, DisassemblyAssemblesToTheSameBytes) {
  const char* programs[] = {
      R"(version 10
tier "Main"
tierpair "Server" 123456
tierpair "Second" 7
interfacechecksum 9
interface 1
interface 4294967295
systemchecksum 5
g: GLOBAL_HOLDER
b: BOOL_HOLDER
n: NATURAL_HOLDER
x: NUMBER_HOLDER
s: STRING_HOLDER
app: FREE_HOLDER "Application\twith \"quotes\" and \\ and \x01"
v: VIRTUAL_HOLDER "Shape"
p: BUILD_HOLDER n (BUILD_HOLDER s x)
c1: CONSTANT_COLUMN_NATURAL app n 4294951168
c2: CONSTANT_COLUMN_NUMBER app x -12.000001
c3: CONSTANT_COLUMN_NUMBER app x 999999999999.999999
c4: CONSTANT_COLUMN_STRING app s "žluťoučký"
sys: SYSTEM_COLUMN_CONST p s "String::Trim"
e: ENUMERATED_COLUMN c1 [c1 c4 sys]
bag: FREE_BAG app n "Items"
seq: SEQUENCE_BAG [bag bag]
m: SEQUENCE_METHOD []
ins: INSERT_METHOD bag c1 c1
bind "main" m
bind "Application" app
EXPORT_COLUMN c1 "c1"
EOF
)",
      R"(unchecked
pool "a" "a" "b"
tierstring 1
tierpair $9 3
checksum 17
h: NATURAL_HOLDER
FREE_HOLDER $1
BUILD_HOLDER ^0 ^-3
CONSTANT_COLUMN_NUMBER h h {1500000 2147483647}
raw 250
raw 84 -16128 5
nodecount 9
)",
  };
  for (const char* text : programs) {
    // Assembled unchecked so the second program's raw parts are accepted. The disassembly must
    // then assemble back to the same bytes.
    std::string bytes = Assemble(text, false), disassembled, error, again;
    ASSERT_TRUE(TierWriter_Disassemble(bytes, disassembled, error)) << error;
    ASSERT_TRUE(TierWriter_Assemble(disassembled, again, error)) << error << "\n" << disassembled;
    // Compared as hex so a mismatch prints readably.
    EXPECT_EQ(Hex(again), Hex(bytes)) << disassembled;
  }
}

TEST(TierWriterTest, OffsetsAndDamages) {
  std::string bytes = Assemble("tierpair \"T\" 1\ninterface 2\ninterface 3\nNATURAL_HOLDER\n");
  EXPECT_EQ(TierWriter_Offset(bytes, "version"), 4);
  EXPECT_EQ(TierWriter_Offset(bytes, "tiercount"), 64);
  EXPECT_EQ(TierWriter_Offset(bytes, "tn"), 68);
  EXPECT_EQ(TierWriter_Offset(bytes, "tcs"), 72);
  EXPECT_EQ(TierWriter_Offset(bytes, "interfacecount"), 76);
  EXPECT_EQ(TierWriter_Offset(bytes, "interfacecs"), 80);
  EXPECT_EQ(TierWriter_Offset(bytes, "nodetable"), 88);
  EXPECT_EQ(TierWriter_Offset(bytes, "stringpool"), 89);
  EXPECT_EQ(TierWriter_Offset(bytes, "nosuchfield"), -1);
  // The empty program has no tier entry, so "tn" is not found.
  EXPECT_EQ(TierWriter_Offset(Assemble(""), "tn"), -1);

  struct Case {
    std::vector<std::string> damage;
    std::string changed;  // hex of the damaged bytes at 'at'; empty for a cut
    int64_t at;           // -1: the request is refused
  } cases[] = {
      {{"magic"}, "1b", 3},
      {{"magic", "0"}, "00", 3},
      {{"version", "9"}, "09000000", 4},
      {{"flip", "nodetable"}, "ed", 88},
      {{"flip", "tcs+1"}, "ff", 73},
      {{"set", "tierstring", "0x10203"}, "03020100", 40},
      {{"truncate", "tn"}, "", 70},
      {{"truncate", "12"}, "", 12},
      {{"frobnicate"}, "", -1},
      {{"flip", "999"}, "", -1},
      {{"set", "interfacecs"}, "", -1},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes, error;
    bool ok = TierWriter_Corrupt(damaged, c.damage, error);
    EXPECT_EQ(ok, c.at >= 0) << c.damage[0] << ": " << error;
    if (!ok) continue;
    if (c.changed.empty()) {
      // A cut leaves the string exactly 'at' bytes long.
      EXPECT_EQ((int64_t)damaged.size(), c.at);
      continue;
    }
    EXPECT_EQ(Hex(damaged.substr(c.at, c.changed.size() / 2)), c.changed) << c.damage[0];
    // Damages other than cuts keep the size unchanged.
    EXPECT_EQ(damaged.size(), bytes.size());
  }
}

class TierWriterToolTest : public TempDirTest {
 protected:
  // Runs in the temp directory, so relative names like "out.tier" are created there.
  VylRun Tool(const std::vector<std::string>& args, const std::string& input = "") {
    VylOptions o;
    o.directory = Dir();
    o.binary = TestPaths_ToolsDir() + "/tierwriter/tierwriter";
    o.args = args;
    o.input = input;
    return RunVyl(o);
  }
};

TEST_F(TierWriterToolTest, AssemblesDisassemblesAndDamages) {
  const std::string text = "tier \"T\"\nh: NATURAL_HOLDER\nSELF_COLUMN h\n";
  // "-" makes the tool read its text from standard input.
  VylRun r = Tool({"assemble", "-", "out.tier"}, text);
  ASSERT_EQ(r.exitcode, 0) << r.err;
  EXPECT_EQ(ReadFileText(PathOf("out.tier")), Assemble(text));
  r = Tool({"disassemble", "out.tier"});
  EXPECT_EQ(r.exitcode, 0);
  EXPECT_THAT(r.out, HasSubstr("n1: SELF_COLUMN n0\n"));
  r = Tool({"corrupt", "out.tier", "magic"});
  EXPECT_EQ(r.exitcode, 0);
  EXPECT_EQ(ReadFileText(PathOf("out.tier")).substr(0, 4), "VYL\x1B");
  r = Tool({"crc", "out.tier"});
  EXPECT_EQ(r.exitcode, 0);
  std::string bytes = ReadFileText(PathOf("out.tier"));
  // The tool prints the checksum in decimal with a newline, computed over the whole damaged file.
  EXPECT_EQ(r.out, std::to_string(TierWriter_Crc(bytes.data(), bytes.size())) + "\n");

  // The checks hold on the command line too, and can be switched off.
  WriteFileText(PathOf("bad.txt"), "FREE_HOLDER $3\n");
  r = Tool({"assemble", "bad.txt", "bad.tier"});
  EXPECT_EQ(r.exitcode, 1);
  EXPECT_EQ(r.err,
            "tierwriter: bad.txt: line 1: FREE_HOLDER operand 1 (name): a raw string number needs an unchecked writer\n");
  // A refused assembly leaves no output file.
  EXPECT_FALSE(FileExists(PathOf("bad.tier")));
  r = Tool({"assemble", "--unchecked", "bad.txt", "bad.tier"});
  EXPECT_EQ(r.exitcode, 0);
  EXPECT_TRUE(FileExists(PathOf("bad.tier")));

  r = Tool({});
  // No arguments: exit code 2 and the usage text.
  EXPECT_EQ(r.exitcode, 2);
  EXPECT_THAT(r.err, HasSubstr("usage: tierwriter assemble"));
}

}  // namespace
