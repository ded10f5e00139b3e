// Test-only bytecode writer: builds bytecode files node by node or from a
// small readable text form, turns a file back into that text, and damages
// files on purpose for negative tests. It shares no code with the reader in
// src/: its compact encoder and checksum are its own.
//
// The text form, one item per line ("#" starts a comment):
//   version 13                  header values: version, tier "name",
//   tier "Main"                 tierpair "name" checksum, interfacechecksum N,
//   tierpair "Server" 1234      interface N (one per list entry), systemchecksum N
//   app: FREE_HOLDER "Application"
//   n: NATURAL_HOLDER           a node: optional "label:", the opcode's name
//   c: CONSTANT_COLUMN_NATURAL app n 42            (with or without "OP_"),
//   x: CONSTANT_COLUMN_NUMBER app (NUMBER_HOLDER) -1.5     then its operands
//   e: ENUMERATED_COLUMN c [c x]
//   bind "Application_Picturing" c
// Operands: a label names an earlier node; "(OPCODE ...)" is an inline node
// written just before the node that names it; naturals are decimal or 0x
// hex; numbers are decimals of up to 6 fraction digits; strings are quoted
// (\" \\ \n \r \t \0 \xHH); "[a b c]" is a counted list, its count written
// where the opcode wants it. "bind" writes the configuration node that fits
// the node's kind.
//   prelude [optional] [without "Name" ...]
// "prelude" declares every reserved name the set-up requires ("optional":
// every other reserved name too) as null or constant columns and null
// methods, leaving out the bindings of the names after "without". It
// defines the labels global, bool, natural, number, string, app (the free
// holder "Application"), connectivity, pane, app_natural, rgb and the pane
// keys pane_index (pane, natural), pane_pair (natural, natural),
// pane_index2 (pane, pane_pair), pane_point (string, pane_pair) and
// pane_mouse (pane, pane_point), variant, row and the item model's argument
// pairs row_natural, row_natural_natural, natural_natural, row_natural_size
// ((row, natural), (natural, natural)), row_row, row_bool and
// row_natural_natural_natural, menu, window, control and the controls'
// argument pairs control_natural, control_natural_natural,
// control_natural_natural_natural, control_string, control_natural_string,
// control_natural2 (control, (natural, natural)) and control_row, and with
// "optional" also image and the pairs app_string, string_natural,
// string_string, number_number, position ((number, number), number),
// app_string_natural, app_string_string and app_position.
// Checked writers refuse what the loader would refuse: a reference to a
// later node or to a node of the wrong kind, an operand of the wrong form or
// number. After "unchecked" (or with checking off) these are written as
// given, and raw forms are allowed: ^V a backward distance, $N a string
// number, {low high} a number's two halves, "raw OPCODE v1 v2 ..." a node of
// compact values, and the header overrides nodecount, checksum,
// numberofstrings, tierstring and pool "s1" "s2" (entries appended as they
// are, repeats included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One operand of a node as the caller gives it.
struct TierOperand {
  enum Kind {
    REF,           // a node by absolute index (written as a backward distance)
    RAWREF,        // a backward distance as given
    NATURAL,       // unsigned 32-bit (or any 32-bit pattern when unchecked)
    NUMBER,        // fixed-point: value times 1,000,000
    STRING,        // text, entered into the string pool
    STRINGNUMBER,  // a string number as given
    LIST,          // a counted list of node references
  };
  Kind kind = NATURAL;
  int64_t value = 0;
  std::string text;
  std::vector<TierOperand> items;

  static TierOperand Ref(uint32_t index) { return {REF, index, {}, {}}; }
  static TierOperand RawRef(int32_t distance) { return {RAWREF, distance, {}, {}}; }
  static TierOperand Nat(int64_t value) { return {NATURAL, value, {}, {}}; }
  static TierOperand Num(int64_t raw) { return {NUMBER, raw, {}, {}}; }
  static TierOperand Str(std::string s) { return {STRING, 0, std::move(s), {}}; }
  static TierOperand StrNumber(int64_t n) { return {STRINGNUMBER, n, {}, {}}; }
  static TierOperand List(std::vector<TierOperand> items) { return {LIST, 0, {}, std::move(items)}; }
};

// What an opcode reads and makes. Operand letters: H, C, B, M a reference to
// a holder, column, bag or method; S string; U natural; N number; '#' the
// count of the list that follows later; h, c, b, m the list's references.
// Roles name the operands other than '#' in order (a list is one operand):
// the names the loader reads them into (src/objects/load*.cpp).
struct TierOpcode {
  int code;
  const char* name;      // the enumerator without its "OP_" prefix
  const char* operands;
  char makes;            // 'H', 'C', 'B', 'M', or '-' for nothing
  const char* roles;     // space-separated
  const char* meaning;   // what the node makes, in terms of its roles
};

// The opcode's description, or null when the opcode is unknown.
const TierOpcode* TierWriter_Opcode(int code);
const TierOpcode* TierWriter_Opcode(const std::string& name);
// Every opcode, in code order.
std::vector<const TierOpcode*> TierWriter_Opcodes();
// The opcode's roles, one per operand of the text form.
std::vector<std::string> TierWriter_Roles(const TierOpcode& op);
// The document of every opcode's operands by role (tools/tierwriter/opcodes.md).
std::string TierWriter_OpcodeDocument();

// Builds one bytecode file in memory.
class TierWriter {
 public:
  explicit TierWriter(bool check = true) : check_(check) {}

  // Header values.
  int32_t version = 13;
  std::string tier;              // this program's tier name
  uint32_t systemchecksum = 0;
  uint32_t interfacechecksum = 0;
  std::vector<uint32_t> interfaces;
  // Header fields forced to a value instead of the computed one.
  std::optional<uint32_t> nodecount, checksum, numberofstrings, tierstring;

  // Adds a tier pair by name, or by string number (unchecked).
  void TierPair(const std::string& name, uint32_t tcs);
  void TierPairNumber(uint32_t stringnumber, uint32_t tcs);
  // Appends an entry to the string pool even when the text is there already.
  uint32_t AppendString(const std::string& text);
  // The string number of text, added to the pool on first use.
  uint32_t Intern(const std::string& text);

  // Adds a node; returns its index, or -1 with error set when the node is
  // one the loader would refuse (checked writers) or cannot be written.
  int64_t Node(int opcode, const std::vector<TierOperand>& operands, std::string& error);
  // Adds a node of an opcode byte followed by compact values, unchecked.
  int64_t RawNode(int opcode, const std::vector<int32_t>& values);
  // The kind of object node index makes ('H', 'C', 'B', 'M' or '-').
  char Makes(uint32_t index) const { return index < makes_.size() ? makes_[index] : '-'; }
  uint32_t NodeCount() const { return (uint32_t)makes_.size(); }
  bool Checked() const { return check_; }
  void SetChecked(bool check) { check_ = check; }

  // The whole file.
  std::string Bytes();

 private:
  bool Operand(const TierOperand& op, char want, uint32_t self, std::string& out, std::string& error);

  bool check_;
  std::string nodes_;
  std::vector<char> makes_;
  std::vector<std::string> pool_;
  std::map<std::string, uint32_t> first_;  // each text's first string number
  std::vector<std::pair<uint32_t, uint32_t>> tierpairs_;
};

// The writer's own encoders: the 32-bit compact form appended to out, and
// the file checksum (remainder of the data by x^32 + 0xDAA97221), continued
// from start.
void TierWriter_Compact(std::string& out, int32_t value);
uint32_t TierWriter_Crc(const void* data, size_t length, uint32_t start = 0);

// The text of the prelude directive (the required names, and every other
// reserved name when optional).
std::string TierWriter_Prelude(bool optional);
// A launcher-based program (launcher.h) whose panes and colours are
// naturals and whose every pane and colour column is a free column of its
// own name, labelled col_<name>; its mouse methods write the key name into
// "Pane_TextContent" ("Pane_Style" for the secondary one) and the position
// into "Pane_XOffset" and "Pane_YOffset" of the pane.
std::string TierWriter_StoredPanes(std::string text);
// Text form -> file bytes. False with a message naming the line on error.
bool TierWriter_Assemble(const std::string& text, std::string& bytes, std::string& error, bool check = true);
// File bytes -> text form that assembles to the same bytes.
bool TierWriter_Disassemble(const std::string& bytes, std::string& text, std::string& error);

// Offset of a header field ("version", "nodecount", "tn", ...; "tn" and
// "tcs" name the first pair) or of a section ("nodetable", "stringpool");
// -1 when the file is too short to tell.
int64_t TierWriter_Offset(const std::string& bytes, const std::string& name);
// Damages a file: "magic [byte]", "version N", "truncate N|FIELD",
// "flip OFFSET|FIELD|nodetable[+K]|stringpool[+K]", "checksum [N]",
// "set FIELD N". False with a message when the request makes no sense.
bool TierWriter_Corrupt(std::string& bytes, const std::vector<std::string>& request, std::string& error);

// Whole-file helpers.
bool TierWriter_ReadFile(const std::string& path, std::string& bytes);
bool TierWriter_WriteFile(const std::string& path, const std::string& bytes);
