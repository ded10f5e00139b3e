// Command line of the test-only bytecode writer.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tierwriter.h"

namespace {

// Only `assemble` takes "-" for standard input. Every other command reads its FILE from disk, and
// `corrupt` writes its result back over that same file.
const char USAGE[] =
    "usage: tierwriter assemble [--unchecked] INPUT.txt OUTPUT.tier   (INPUT - reads standard input)\n"
    "       tierwriter disassemble FILE.tier\n"
    "       tierwriter corrupt FILE.tier magic [BYTE] | version N | truncate N|FIELD |\n"
    "                                    flip OFFSET|FIELD[+K]|nodetable[+K]|stringpool[+K] |\n"
    "                                    checksum [N] | set FIELD N\n"
    "       tierwriter crc FILE   (checksum of the whole file's bytes)\n"
    "       tierwriter opcodes    (every opcode's operands by role, as tools/tierwriter/opcodes.md)\n";

// Exit code 2 marks a malformed command line, kept apart from the 1 that Fail returns when
// reading, writing or the tool's own work fails.
int Usage() {
  fputs(USAGE, stderr);
  return 2;
}

int Fail(const std::string& message) {
  fprintf(stderr, "tierwriter: %s\n", message.c_str());
  return 1;
}

}  // namespace

// `opcodes` needs no file, and `assemble` parses its own arguments because the optional flag
// shifts their positions. Every other command first reads args[1] and only then matches the
// command name. So an unknown command with a readable file still reads it before printing usage.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  std::string command = args[0];
  if (command == "opcodes" && args.size() == 1) {
    fputs(TierWriter_OpcodeDocument().c_str(), stdout);
    return 0;
  }
  if (command == "assemble") {
    bool check = true;
    size_t i = 1;
    if (i < args.size() && args[i] == "--unchecked") {
      check = false;
      ++i;
    }
    // Exactly INPUT and OUTPUT must follow. For "assemble in.txt out.tier" the size is 3 with i=1,
    // and with "--unchecked" it is 4 with i=2.
    if (args.size() != i + 2) return Usage();
    std::string text, bytes, error;
    if (args[i] == "-") text.assign(std::istreambuf_iterator<char>(std::cin), {});
    else if (!TierWriter_ReadFile(args[i], text)) return Fail("cannot read " + args[i]);
    if (!TierWriter_Assemble(text, bytes, error, check)) return Fail(args[i] + ": " + error);
    if (!TierWriter_WriteFile(args[i + 1], bytes)) return Fail("cannot write " + args[i + 1]);
    return 0;
  }
  if (args.size() < 2) return Usage();
  std::string bytes, error;
  if (!TierWriter_ReadFile(args[1], bytes)) return Fail("cannot read " + args[1]);
  if (command == "disassemble" && args.size() == 2) {
    std::string text;
    if (!TierWriter_Disassemble(bytes, text, error)) return Fail(args[1] + ": " + error);
    fputs(text.c_str(), stdout);
    return 0;
  }
  if (command == "corrupt" && args.size() >= 3) {
    // The corruption edits the bytes in memory. The file is rewritten only when it succeeds, so a
    // failed edit leaves it untouched.
    if (!TierWriter_Corrupt(bytes, std::vector<std::string>(args.begin() + 2, args.end()), error)) return Fail(error);
    if (!TierWriter_WriteFile(args[1], bytes)) return Fail("cannot write " + args[1]);
    return 0;
  }
  if (command == "crc" && args.size() == 2) {
    // The checksum covers every byte read, headers included, printed as an unsigned decimal.
    printf("%u\n", TierWriter_Crc(bytes.data(), bytes.size()));
    return 0;
  }
  return Usage();
}
