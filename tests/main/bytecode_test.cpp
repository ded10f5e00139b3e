// The bytecode reader on files made by the test-only writer: header checks,
// refusals and their warnings, the checksum, the string pool and the cursor.
#include "main/bytecode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "support/pools.h"
#include "support/testdir.h"
#include "tierwriter.h"
#include "util/setup.h"

namespace {

using testing::HasSubstr;

// Copies the interface checksums into a std::set so EXPECT_EQ can compare them with a literal set
// and print both sides; any duplicate values collapse to one.
std::set<uint32_t> Plain(const ByteCode_Interfaces& s) { return std::set<uint32_t>(s.begin(), s.end()); }

// Rebuilds the tier checksums as a std::map keyed by std::string, since the loader's names are
// only iterated over, so the tests can compare and print them.
std::map<std::string, uint32_t> Plain(const ByteCode_Tiers& m) {
  std::map<std::string, uint32_t> out;
  for (const auto& [name, cs] : m) out.emplace(std::string(name.begin(), name.end()), cs);
  return out;
}

// A program with one of everything the header can hold.
const char PROGRAM[] = R"(
version 13
tier "Main"
tierpair "Alpha" 11
tierpair "Beta" 12
interfacechecksum 33
interface 22
interface 33
systemchecksum 44
nat: NATURAL_HOLDER
app: FREE_HOLDER "Application"
c: CONSTANT_COLUMN_NATURAL app nat 42
bind "Application_Picturing" c
)";

class ByteCodeTest : public TempDirTest {
 protected:
  // The working directory is set to the fresh temporary folder, which is the folder Load clears
  // warnings.log in and Make writes DEFAULT.tier to.
  void SetUp() override {
    TempDirTest::SetUp();
    StartPools();
    Setup::SetWorkingDirectory(Dir());
  }

  // Assembles text into "DEFAULT.tier" and returns its bytes.
  std::string Make(const std::string& text, bool check = true) {
    std::string bytes, error;
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value; a failed assembly still saves whatever bytes came back.
    EXPECT_TRUE(TierWriter_Assemble(text, bytes, error, check)) << error;
    Save(bytes);
    return bytes;
  }
  void Save(const std::string& bytes) { WriteFileText(File(), bytes); }
  std::string File() const { return PathOf("DEFAULT.tier"); }

  // Loads the file afresh; the warnings of this load only.
  bool Load(ByteCode& bc) {
    // Emptying the log first means Warnings() shows only what this one load wrote.
    WriteFileText(PathOf("warnings.log"), "");
    bc.Load(File());
    return bc.ReadSuccess();
  }
  std::string Warnings() const { return ReadFileText(PathOf("warnings.log")); }

  // Loads a damaged copy of PROGRAM.
  bool LoadDamaged(const std::vector<std::string>& damage) {
    // PROGRAM is assembled with its checks on; TierWriter_Corrupt then applies the damage commands
    // to those bytes before they are saved and loaded.
    std::string bytes = Make(PROGRAM), error;
    EXPECT_TRUE(TierWriter_Corrupt(bytes, damage, error)) << error;
    Save(bytes);
    ByteCode bc;
    return Load(bc);
  }
};

TEST_F(ByteCodeTest, LoadsTheHeaderAndTheStringPool) {
  std::string bytes = Make(PROGRAM);
  ByteCode bc;
  ASSERT_TRUE(Load(bc)) << Warnings();
  EXPECT_EQ(bc.GetVersion(), 13);
  EXPECT_EQ(bc.GetTierName(), "Main");
  EXPECT_EQ(bc.GetSystemCheckSum(), 44u);
  EXPECT_EQ(Plain(bc.GetInterfaceCheckSums()), (std::set<uint32_t>{22, 33}));
  EXPECT_EQ(Plain(bc.GetTierCheckSums()), (std::map<std::string, uint32_t>{{"Alpha", 11}, {"Beta", 12}}));
  int64_t table = TierWriter_Offset(bytes, "nodetable");
  // The stored checksum covers everything from the node table's start to the end of the file, so
  // it must equal the writer's CRC over that span.
  EXPECT_EQ(bc.GetCheckSum(), TierWriter_Crc(bytes.data() + table, bytes.size() - table));
  // Every load leaves its checksum line, with equal numbers when it is good.
  std::string line =
      "Checksum is " + std::to_string(bc.GetCheckSum()) + ", should be " + std::to_string(bc.GetCheckSum());
  EXPECT_THAT(Warnings(), HasSubstr(line));
}

TEST_F(ByteCodeTest, CursorYieldsNodesAndOperandsInFileOrder) {
  Make(R"(
h: NATURAL_HOLDER
a: FREE_HOLDER "Application"
raw 250
s: STRING_HOLDER
x: STRING_HOLDER
c: CONSTANT_COLUMN_STRING a h "text"
)");
  ByteCode bc;
  ASSERT_TRUE(Load(bc));
  std::vector<std::pair<Natural, int>> nodes;
  Natural index = 99;
  int opcode = -1;
  while (bc.Next(index, opcode)) {
    nodes.emplace_back(index, opcode);
    // "raw 250" yields a node with opcode 250 and index 2, so the cursor passes through opcodes it
    // has no name for.
    if (opcode == OP_FREE_HOLDER) EXPECT_EQ(bc.GetString(), "Application");
    if (opcode == OP_CONSTANT_COLUMN_STRING) {
      // Operands come back in text order "a h": a is node 1 and h is node 0.
      EXPECT_EQ(bc.GetNode(), 1u);
      EXPECT_EQ(bc.GetNode(), 0u);
      EXPECT_EQ(bc.GetString(), "text");
    }
  }
  std::vector<std::pair<Natural, int>> expected = {
      {0, OP_NATURAL_HOLDER}, {1, OP_FREE_HOLDER},   {2, 250},
      {3, OP_STRING_HOLDER},  {4, OP_STRING_HOLDER}, {5, OP_CONSTANT_COLUMN_STRING}};
  EXPECT_EQ(nodes, expected);
  // Exhausted: the out-parameters stay as they were.
  index = 77;
  EXPECT_FALSE(bc.Next(index, opcode));
  EXPECT_EQ(index, 77u);
}

TEST_F(ByteCodeTest, OperandForms) {
  // A reference of 1 in node 5 names node 4; a natural written 80 00 is
  // -16128 taken as unsigned.
  Make(R"(
unchecked
h: NATURAL_HOLDER
NATURAL_HOLDER
NATURAL_HOLDER
NATURAL_HOLDER
NATURAL_HOLDER
raw 200 1 0
raw 84 -16128 4294967295 16128
raw 85 1500000 0 -1500000 -1 1500000 0x7FFFFFFF 0 -2147483648
)",
       false);
  std::string bytes;
  ASSERT_TRUE(TierWriter_ReadFile(File(), bytes));
  // 0x54 is opcode 84, and 80 00 is the two-byte form of -16128 that node 6 is expected to decode.
  ASSERT_NE(bytes.find(std::string("\x54\x80\x00", 3)), std::string::npos);
  ByteCode bc;
  ASSERT_TRUE(Load(bc));
  uint32_t index;
  int opcode;
  // Nodes 0 to 4 are the five holders, so the sixth Next stops on node 5, "raw 200 1 0".
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(bc.Next(index, opcode));
  EXPECT_EQ(index, 5u);
  EXPECT_EQ(bc.GetNode(), 4u);
  EXPECT_EQ(bc.GetNode(), 5u);  // a node may name itself
  ASSERT_TRUE(bc.Next(index, opcode));
  // 4294967296 - 16128 = 4294951168, the unsigned reading of -16128.
  EXPECT_EQ(bc.GetNatural(), 4294951168u);
  EXPECT_EQ(bc.GetNatural(), 4294967295u);
  EXPECT_EQ(bc.GetNatural(), 16128u);
  ASSERT_TRUE(bc.Next(index, opcode));
  // Low then high: 1.5, -1.5, and two raw values outside the valid range.
  EXPECT_EQ(bc.GetNumber().Raw(), 1500000);
  EXPECT_EQ(bc.GetNumber().Raw(), -1500000);
  EXPECT_FALSE(bc.GetNumber().IsValid());
  EXPECT_FALSE(bc.GetNumber().IsValid());
}

TEST_F(ByteCodeTest, EmptyNodeTableLoads) {
  Make("tier \"T\"\n");
  ByteCode bc;
  // A program with only a tier line loads and holds no nodes, so the first Next fails and leaves
  // both out-parameters as they were.
  ASSERT_TRUE(Load(bc));
  uint32_t index = 3;
  int opcode = 4;
  EXPECT_FALSE(bc.Next(index, opcode));
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(opcode, 4);
}

TEST_F(ByteCodeTest, DuplicateTierNamesKeepTheFirstPair) {
  Make("tierpair \"A\" 1\ntierpair \"B\" 2\ntierpair \"A\" 3\n");
  ByteCode bc;
  ASSERT_TRUE(Load(bc));
  // The third pair repeats "A" with 3 and is dropped, so "A" keeps its first value, 1.
  EXPECT_EQ(Plain(bc.GetTierCheckSums()), (std::map<std::string, uint32_t>{{"A", 1}, {"B", 2}}));
}

TEST_F(ByteCodeTest, Versions) {
  for (int version : {-1, 0, 7, 8, 9, 10, 11, 12, 13, 14}) {
    Make("version " + std::to_string(version) + "\nNATURAL_HOLDER\n");
    ByteCode bc;
    // Only 8 and 10 to 13 are accepted; 9 and 14 are refused just like -1, 0 and 7.
    bool accepted = version == 8 || (version >= 10 && version <= 13);
    EXPECT_EQ(Load(bc), accepted) << version;
    if (accepted) {
      EXPECT_EQ(bc.GetVersion(), version);
    } else {
      EXPECT_THAT(Warnings(),
                  HasSubstr("Usage Error: \"" + File() + "\" version incompatible with the VVM!"));
    }
  }
}

TEST_F(ByteCodeTest, MagicAndMissingFiles) {
  struct Case {
    std::string bytes;
    std::string warning;
  } cases[] = {
      {"", "Unsuccessful BYTECODE_READNATURAL(magic)"},
      {"VYL", "Unsuccessful BYTECODE_READNATURAL(magic)"},
      {"VYL\x1A", "Unsuccessful BYTECODE_READNATURAL(version)"},
      {"VYL\x1A\x0D\x00", "Unsuccessful BYTECODE_READNATURAL(version)"},
      {"VYL\x1B", "Usage Error: \"" + File() + "\" does not contain Vyl bytecode!"},
      {std::string("VYL\0", 4), "Usage Error: \"" + File() + "\" does not contain Vyl bytecode!"},
      {"vyl\x1A", "Usage Error: \"" + File() + "\" does not contain Vyl bytecode!"},
  };
  // Each magic or length case fails at a different point: too short for the magic, too short for
  // the version, or a wrong fourth byte or letter case.
  for (const Case& c : cases) {
    Save(c.bytes);
    ByteCode bc;
    EXPECT_FALSE(Load(bc)) << c.bytes.size();
    EXPECT_THAT(Warnings(), HasSubstr(c.warning));
  }
  // A missing file is refused with its own warning, which names the path.
  ByteCode bc;
  WriteFileText(PathOf("warnings.log"), "");
  bc.Load(PathOf("missing.tier"));
  EXPECT_FALSE(bc.ReadSuccess());
  EXPECT_THAT(Warnings(),
              HasSubstr("Usage Error: Cannot open bytecode file \"" + PathOf("missing.tier") + "\"!"));
}

TEST_F(ByteCodeTest, TruncationInsideEachHeaderFieldNamesIt) {
  for (const char* field :
       {"tierinfobeginning", "tierinfolength", "nodetablebeginning", "nodetablelength", "nodecount",
        "stringpoolbeginning", "stringpoollength", "numberofstrings", "tierstring", "checksum",
        "interfacechecksum", "systemchecksum", "interfacelistoffset", "interfacelistsize", "tiercount", "tn",
        "tcs", "interfacecount", "interfacecs"}) {
    // Each case cuts the file inside one header field, and the warning must name that field.
    EXPECT_FALSE(LoadDamaged({"truncate", field})) << field;
    EXPECT_THAT(Warnings(), HasSubstr(std::string("Unsuccessful BYTECODE_READNATURAL(") + field + ")"));
  }
}

TEST_F(ByteCodeTest, ShortTableOrPoolIsRefusedWithoutAWord) {
  for (const char* section : {"nodetable", "stringpool"}) {
    // A short node table or string pool, and a header length far past the file's end, are refused
    // with an empty log.
    EXPECT_FALSE(LoadDamaged({"truncate", section})) << section;
    EXPECT_EQ(Warnings(), "") << section;
  }
  // A header that claims far more than the file holds is refused the same way.
  EXPECT_FALSE(LoadDamaged({"set", "nodetablelength", "4294967295"}));
  EXPECT_EQ(Warnings(), "");
  EXPECT_FALSE(LoadDamaged({"set", "stringpoollength", "4000000000"}));
  EXPECT_EQ(Warnings(), "");
}

// The two numbers of the checksum line.
std::pair<uint32_t, uint32_t> ChecksumLine(const std::string& warnings) {
  // If the line is absent both numbers stay 0, so the EXPECT_NE below fails instead of passing
  // unnoticed.
  size_t at = warnings.find("Checksum is ");
  unsigned a = 0, b = 0;
  if (at != std::string::npos) sscanf(warnings.c_str() + at, "Checksum is %u, should be %u", &a, &b);
  return {a, b};
}

TEST_F(ByteCodeTest, AnyFlippedTableOrPoolByteFailsTheChecksum) {
  std::string good = Make(PROGRAM);
  int64_t table = TierWriter_Offset(good, "nodetable");
  // Every byte from the node table to the end of the file is flipped in turn, and each flip must
  // make the stated and computed checksums differ.
  for (int64_t at = table; at < (int64_t)good.size(); ++at) {
    EXPECT_FALSE(LoadDamaged({"flip", std::to_string(at)})) << at;
    auto [stated, live] = ChecksumLine(Warnings());
    EXPECT_NE(stated, live) << at;
  }
  EXPECT_FALSE(LoadDamaged({"checksum"}));
  auto [stated, live] = ChecksumLine(Warnings());
  // The "checksum" damage is expected to leave the stated value exactly one above the computed
  // one.
  EXPECT_EQ(stated, live + 1);
}

TEST_F(ByteCodeTest, IgnoredHeaderFieldsMayHoldAnything) {
  for (const char* field : {"tierinfobeginning", "tierinfolength", "nodetablebeginning",
                            "stringpoolbeginning", "interfacelistoffset", "interfacelistsize"}) {
    // These header fields are not used by the loader, so flipping their first byte, or the byte
    // three past it, still loads.
    EXPECT_TRUE(LoadDamaged({"flip", field})) << field;
    EXPECT_TRUE(LoadDamaged({"flip", std::string(field) + "+3"})) << field;
  }
}

TEST_F(ByteCodeTest, ReloadingDiscardsTheEarlierFile) {
  Make(PROGRAM);
  ByteCode bc;
  ASSERT_TRUE(Load(bc));
  Make("tier \"Other\"\ntierpair \"Z\" 9\nSTRING_HOLDER\n");
  // Reusing the same ByteCode replaces everything: the name, the pairs (Alpha and Beta vanish) and
  // the nodes.
  ASSERT_TRUE(Load(bc));
  EXPECT_EQ(bc.GetTierName(), "Other");
  EXPECT_EQ(Plain(bc.GetTierCheckSums()), (std::map<std::string, uint32_t>{{"Z", 9}}));
  // A program with no interface lines still reports one checksum, 0.
  EXPECT_EQ(Plain(bc.GetInterfaceCheckSums()), (std::set<uint32_t>{0}));
  uint32_t index;
  int opcode;
  ASSERT_TRUE(bc.Next(index, opcode));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(opcode, OP_STRING_HOLDER);
  EXPECT_FALSE(bc.Next(index, opcode));
  // A refused file leaves no nodes behind.
  Save("VYL\x1B");
  // A refused reload leaves nothing to walk, not even the nodes of the earlier good load.
  EXPECT_FALSE(Load(bc));
  EXPECT_FALSE(bc.Next(index, opcode));
}

// What the loader can see of a file that passed its checksum: refused with
// a warning.
TEST_F(ByteCodeTest, InconsistentPoolReferencesAreRefused) {
  struct Case {
    const char* text;
    const char* warning;
  } cases[] = {
      {"tierstring 1\npool \"only\"\n", "names a string outside its string pool"},
      {"tierstring 0\n", "names a string outside its string pool"},
      {"tier \"T\"\ntierpair $5 1\n", "names a string outside its string pool"},
      {"tier \"T\"\nnumberofstrings 2\n", "has a damaged string pool"},
      {"tier \"T\"\nnumberofstrings 4000000000\n", "has a damaged string pool"},
  };
  for (const Case& c : cases) {
    // "unchecked" lets the writer emit inconsistent references that the loader must catch on its
    // own.
    Make(std::string("unchecked\n") + c.text, false);
    ByteCode bc;
    EXPECT_FALSE(Load(bc)) << c.text;
    EXPECT_THAT(Warnings(), HasSubstr(c.warning)) << c.text;
    EXPECT_THAT(Warnings(), HasSubstr("Usage Error: \"" + File() + "\""));
  }
  // A string whose length runs past the pool's end.
  std::string bytes = Make("tier \"abc\"\n");
  int64_t pool = TierWriter_Offset(bytes, "stringpool");
  bytes[pool] = 4;  // "abc" claims four bytes
  // The CRC is recomputed over the damaged bytes and written back, so the checksum passes and the
  // pool check alone must refuse the file.
  uint32_t crc = TierWriter_Crc(bytes.data() + TierWriter_Offset(bytes, "nodetable"),
                                bytes.size() - TierWriter_Offset(bytes, "nodetable"));
  std::string error;
  ASSERT_TRUE(TierWriter_Corrupt(bytes, {"checksum", std::to_string(crc)}, error));
  Save(bytes);
  ByteCode bc;
  EXPECT_FALSE(Load(bc));
  EXPECT_THAT(Warnings(), HasSubstr("has a damaged string pool"));
}

// What only the cursor sees is inconsistent bytecode: a fatal report.
TEST_F(ByteCodeTest, CursorStaysInsideTheTableAndThePool) {
  struct Case {
    const char* text;
    int operands;  // 0 string, 1 node, 2 natural
    const char* error;
  } cases[] = {
      {"FREE_HOLDER $7\n", 0, "Error #6by301"},
      {"NATURAL_HOLDER\nBUILD_HOLDER ^2 ^1\n", 1, "Error #6by284"},
      {"NATURAL_HOLDER\nBUILD_HOLDER ^-1 ^1\n", 1, "Error #6by284"},
      {"raw 84 5\n", 2, "Error #7co66"},
      {"raw 84 16128\nnodecount 1\n", 2, "Error #7co66"},
  };
  for (const Case& c : cases) {
    Make(std::string("unchecked\n") + c.text, false);
    // EXPECT_EXIT runs this in a child process: finishing with exit(0), or returning early after a
    // refused load, counts as a failure, and only an abort whose output holds the case's error
    // number passes.
    auto run = [&] {
      ByteCode bc;
      bc.Load(File());
      if (!bc.ReadSuccess()) return;
      uint32_t index;
      int opcode;
      while (bc.Next(index, opcode)) {
        if (opcode == OP_FREE_HOLDER) bc.GetString();
        if (opcode == OP_BUILD_HOLDER) bc.GetNode();
        // Node 84 is read as two naturals, so "raw 84 5" runs out of operands inside the node
        // table.
        if (opcode == 84) bc.GetNatural(), bc.GetNatural();
      }
      exit(0);
    };
    EXPECT_EXIT(run(), testing::KilledBySignal(SIGABRT), c.error) << c.text;
  }
  // More nodes announced than the table holds.
  Make("unchecked\nnodecount 3\nNATURAL_HOLDER\nNATURAL_HOLDER\n", false);
  // The node count is not checked at load, so the third Next walks past the two stored nodes and
  // must abort with #6by262.
  auto count = [&] {
    ByteCode bc;
    bc.Load(File());
    uint32_t index;
    int opcode;
    while (bc.Next(index, opcode)) {
    }
    exit(0);
  };
  EXPECT_EXIT(count(), testing::KilledBySignal(SIGABRT), "Error #6by262");
}

TEST(ByteCodeCrcTest, KnownValuesAndTheWritersDivision) {
  EXPECT_EQ(ByteCode_GetCRC("abc", 3, 0), 0x00616263u);
  EXPECT_EQ(ByteCode_GetCRC("\x01\0\0\0\0", 5, 0), 0xDAA97221u);
  // With no data, the start value comes back unchanged.
  EXPECT_EQ(ByteCode_GetCRC("", 0, 1234), 1234u);
  std::mt19937 random(7);
  for (int size : {1, 4, 5, 17, 256, 4099}) {
    std::string data(size, '\0');
    for (char& c : data) c = (char)random();
    uint32_t whole = ByteCode_GetCRC(data.data(), data.size(), 0);
    EXPECT_EQ(whole, TierWriter_Crc(data.data(), data.size())) << size;
    // Continuing from a start value checks the concatenation.
    size_t half = data.size() / 2;
    // Seeding the second half with the CRC of the first half must give the CRC of the whole, so
    // the CRC can be computed piece by piece.
    EXPECT_EQ(ByteCode_GetCRC(data.data() + half, data.size() - half, ByteCode_GetCRC(data.data(), half, 0)),
              whole);
  }
}

}  // namespace
