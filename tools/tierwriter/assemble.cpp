// The text form -> bytecode. One node per line ("label: OPCODE operands"),
// operands as labels, naturals, decimals, quoted strings, [counted lists] and
// (inline nodes), plus header directives, "bind" and "raw" lines.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "tierwriter.h"

namespace {

#include "prelude.inc"

// One lexical unit of a line; value holds the parsed number for INTEGER, DECIMAL, RAWREF and
// RAWSTRING tokens, and text keeps the word, the unescaped string contents, or a label without its
// colon.
struct Token {
  enum Kind {
    WORD,
    INTEGER,
    DECIMAL,
    STRING,
    RAWREF,
    RAWSTRING,
    OPEN,
    CLOSE,
    LOPEN,
    LCLOSE,
    // OPEN and CLOSE are braces, LOPEN and LCLOSE square brackets, POPEN and PCLOSE parentheses,
    // as Tokenize maps them.
    POPEN,
    PCLOSE,
    LABEL
  };
  Kind kind;
  std::string text;  // words, strings, and number texts
  int64_t value = 0;
};

// An operand as written, before the opcode says what it means.
struct Written {
  // For lists and inline nodes this keeps the opening bracket's kind; the flags below, not kind,
  // tell Convert what shape the operand has.
  Token::Kind kind;
  std::string text;
  int64_t value = 0;
  int64_t high = 0;            // raw number pair: the high half
  std::vector<Written> items;  // lists and inline nodes (opcode first)
  bool inlinenode = false;
  bool list = false;
  bool pair = false;
};

// Parses an optional sign, an optional 0x prefix and decimal or hex digits, so "-0x10" gives -16;
// a bare sign, a bad digit or a magnitude above INT64_MAX is refused, and value is then left
// untouched.
bool ParseInteger(const std::string& s, int64_t& value) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  bool negative = s[0] == '-';
  int base = 10;
  // The prefix needs at least one digit after it to switch base; a bare "0x" stays decimal and
  // fails on the 'x'.
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  unsigned long long v = 0;
  for (; i < s.size(); ++i) {
    int d = isdigit((unsigned char)s[i])                  ? s[i] - '0'
            : base == 16 && isxdigit((unsigned char)s[i]) ? tolower((unsigned char)s[i]) - 'a' + 10
                                                          : -1;
    if (d < 0) return false;
    // Checked before the multiply, so v never passes INT64_MAX and the most negative result is
    // INT64_MIN + 1.
    if (v > (0x7FFFFFFFFFFFFFFFull - (unsigned)d) / (unsigned)base) return false;
    v = v * (unsigned)base + (unsigned)d;
  }
  value = negative ? -(int64_t)v : (int64_t)v;
  return true;
}

// "1.5" -> 1500000: the fixed-point form, exact or refused.
bool ParseDecimal(const std::string& s, int64_t& raw) {
  // Splits at the first dot: "1.5" gives whole "1" and fraction "5". A missing whole part (".5"),
  // more than six fraction digits, more than 13 whole digits, a second dot or any other non-digit
  // is refused.
  size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
  bool negative = !whole.empty() && whole[0] == '-';
  if (negative || (!whole.empty() && whole[0] == '+')) whole.erase(0, 1);
  if (whole.empty() || fraction.size() > 6) return false;
  for (char c : whole + fraction)
    if (!isdigit((unsigned char)c)) return false;
  if (whole.size() > 13) return false;
  int64_t w = std::strtoll(whole.c_str(), nullptr, 10);
  // Right-padding scales the fraction: "25" becomes "250000", that is 0.25.
  fraction.resize(6, '0');
  raw = w * 1000000 + std::strtoll(fraction.c_str(), nullptr, 10);
  // The sign is applied after combining, so "-1.5" is -1500000 rather than -1000000 + 500000.
  if (negative) raw = -raw;
  return true;
}

// Turns the text into writer_ calls one line at a time; labels map to node indexes as nodes are
// made, so a label can only be used on lines after the one that defines it.
class Assembler {
 public:
  // check goes to the writer's constructor unchanged.
  Assembler(bool check) : writer_(check) {}
  bool Run(const std::string& text, std::string& bytes, std::string& error);

 private:
  bool Tokenize(const std::string& line, std::vector<Token>& tokens);
  bool ParseOperand(const std::vector<Token>& t, size_t& i, Written& w);
  bool Line(std::vector<Token>& tokens);
  bool Directive(const std::string& word, const std::vector<Token>& t);
  bool NodeLine(const std::vector<Token>& t, size_t i, const std::string& label);
  int64_t Emit(const Written& opcode, const std::vector<Written>& operands);
  bool Convert(const Written& w, char want, TierOperand& out);
  bool Resolve(const std::string& label, TierOperand& out);
  bool Number32(const Token& t, uint32_t& out);
  bool Prelude(const std::vector<Token>& t);
  // Keeps only the first message, so a later Fail on the same failing path cannot replace the
  // first cause.
  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  TierWriter writer_;
  // Label name to the node index the writer returned for that label's line.
  std::map<std::string, uint32_t> labels_;
  std::string error_;
};

bool Assembler::Tokenize(const std::string& s, std::vector<Token>& out) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (isspace((unsigned char)c)) {
      ++i;
    } else if (c == '#') {
      break;  // comment to the end of the line
    } else if (c == '"') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= s.size()) return Fail("unterminated string");
        char d = s[i++];
        if (d == '"') break;
        if (d != '\\') {
          text += d;
          continue;
        }
        if (i >= s.size()) return Fail("unterminated string");
        char e = s[i++];
        if (e == 'n')
          text += '\n';
        else if (e == 'r')
          text += '\r';
        else if (e == 't')
          text += '\t';
        else if (e == '0')
          text += '\0';
        else if (e == 'x' && i + 2 <= s.size() && isxdigit((unsigned char)s[i]) &&
                 isxdigit((unsigned char)s[i + 1])) {
          // Two hex digits give a value from 0 to 255, which the char cast stores as one byte.
          text += (char)strtol(s.substr(i, 2).c_str(), nullptr, 16);
          i += 2;
        } else if (e == '"' || e == '\\')
          text += e;
        else
          return Fail(std::string("unknown escape \\") + e);
      }
      out.push_back({Token::STRING, text, 0});
    } else if (strchr("()[]{}", c)) {
      // Ordered like the string "()[]{}", so the character's position in that string picks its
      // kind.
      static const Token::Kind kinds[] = {Token::POPEN,  Token::PCLOSE, Token::LOPEN,
                                          Token::LCLOSE, Token::OPEN,   Token::CLOSE};
      out.push_back({kinds[strchr("()[]{}", c) - "()[]{}"], std::string(1, c), 0});
      ++i;
    } else {
      size_t j = i;
      while (j < s.size() && !isspace((unsigned char)s[j]) && !strchr("()[]{}\"#", s[j])) ++j;
      std::string word = s.substr(i, j - i);
      i = j;
      Token t{Token::WORD, word, 0};
      // ^N and $N carry a number used as is, a raw reference and a string number; a lone "^" or
      // "$" fails the name check below instead.
      if ((word[0] == '^' || word[0] == '$') && word.size() > 1) {
        if (!ParseInteger(word.substr(1), t.value)) return Fail("bad number in " + word);
        t.kind = word[0] == '^' ? Token::RAWREF : Token::RAWSTRING;
      } else if (isdigit((unsigned char)word[0]) || ((word[0] == '-' || word[0] == '+') && word.size() > 1)) {
        if (ParseInteger(word, t.value))
          t.kind = Token::INTEGER;
        else if (ParseDecimal(word, t.value))
          t.kind = Token::DECIMAL;
        else
          return Fail("bad number " + word);
      } else if (word.back() == ':' && word.size() > 1) {
        t.kind = Token::LABEL;
        t.text.pop_back();
      } else if (!(isalpha((unsigned char)word[0]) || word[0] == '_')) {
        return Fail("unexpected " + word);
      }
      out.push_back(t);
    }
  }
  return true;
}

// Reads one operand starting at t[i] and leaves i just after it; brackets recurse, so lists and
// inline nodes nest to any depth.
bool Assembler::ParseOperand(const std::vector<Token>& t, size_t& i, Written& w) {
  if (i >= t.size()) return Fail("missing operand");
  const Token& first = t[i++];
  w.kind = first.kind;
  w.text = first.text;
  w.value = first.value;
  switch (first.kind) {
    case Token::WORD:
    case Token::INTEGER:
    case Token::DECIMAL:
    case Token::STRING:
    case Token::RAWREF:
    case Token::RAWSTRING:
      return true;
    case Token::OPEN: {  // {low high}: a number as its two raw halves
      // Exactly two INTEGER tokens and the closing brace must follow; "{5 -1}" gives value 5 and
      // high -1.
      if (i + 2 >= t.size() || t[i].kind != Token::INTEGER || t[i + 1].kind != Token::INTEGER ||
          t[i + 2].kind != Token::CLOSE)
        return Fail("a raw number is written {low high}");
      w.pair = true;
      w.value = t[i].value;
      w.high = t[i + 1].value;
      i += 3;
      return true;
    }
    case Token::LOPEN:
    case Token::POPEN: {
      // Items are read until the matching closer, so "[a (B c) 3]" holds three items, the middle
      // one an inline node.
      Token::Kind close = first.kind == Token::LOPEN ? Token::LCLOSE : Token::PCLOSE;
      w.list = first.kind == Token::LOPEN;
      w.inlinenode = !w.list;
      while (i < t.size() && t[i].kind != close) {
        Written item;
        if (!ParseOperand(t, i, item)) return false;
        w.items.push_back(item);
      }
      if (i >= t.size()) return Fail(std::string("missing ") + (w.list ? "]" : ")"));
      ++i;
      // An inline node needs at least its opcode, which Convert takes from items[0]; an empty list
      // is allowed.
      if (w.inlinenode && w.items.empty()) return Fail("empty inline node");
      return true;
    }
    default:
      return Fail("unexpected " + first.text);
  }
}

// Only labels from lines already assembled are found; a forward reference fails here.
bool Assembler::Resolve(const std::string& label, TierOperand& out) {
  auto it = labels_.find(label);
  if (it == labels_.end()) return Fail("unknown label " + label);
  out = TierOperand::Ref(it->second);
  return true;
}

// Gives a written operand its meaning from the letter the opcode has for it
// ('?' when the opcode is unknown).
bool Assembler::Convert(const Written& w, char want, TierOperand& out) {
  // The inline node is made first, so it gets its own index before the node that refers to it.
  if (w.inlinenode) {
    std::vector<Written> rest(w.items.begin() + 1, w.items.end());
    int64_t index = Emit(w.items[0], rest);
    if (index < 0) return false;
    out = TierOperand::Ref((uint32_t)index);
    return true;
  }
  if (w.list) {
    out = TierOperand::List({});
    // List items are converted with the uppercase form of the letter, so items under 'c' are
    // checked as 'C'; '?' stays '?'.
    char item = (char)toupper((unsigned char)want);
    for (const Written& x : w.items) {
      TierOperand o;
      if (!Convert(x, item, o)) return false;
      out.items.push_back(o);
    }
    return true;
  }
  if (w.pair) {
    // The low half contributes its 32 bits unsigned, so {-1 0} is 4294967295 and {0 1} is
    // 4294967296.
    out = TierOperand::Num((int64_t)(((uint64_t)w.high << 32) + (uint32_t)w.value));
    return true;
  }
  switch (w.kind) {
    case Token::WORD:
      return Resolve(w.text, out);
    case Token::INTEGER:
      // Under 'N' a plain integer means whole units: "3" becomes 3000000, the same as "3.0"; under
      // any other letter it is a natural.
      out = want == 'N' ? TierOperand::Num(w.value * 1000000) : TierOperand::Nat(w.value);
      // The limit is INT64_MAX / 1000000, the largest whole number the fixed-point form holds.
      if (want == 'N' && (w.value > 9223372036854LL || w.value < -9223372036854LL))
        return Fail("number out of range");
      return true;
    case Token::DECIMAL:
      // A decimal is always a number, whatever letter the opcode wants.
      out = TierOperand::Num(w.value);
      return true;
    case Token::STRING:
      out = TierOperand::Str(w.text);
      return true;
    case Token::RAWREF:
      out = TierOperand::RawRef((int32_t)w.value);
      return true;
    case Token::RAWSTRING:
      out = TierOperand::StrNumber(w.value);
      return true;
    default:
      return Fail("unexpected operand " + w.text);
  }
}

// Makes one node and returns its index, or -1 after Fail. The opcode is a name or a bare number; a
// number the table does not know gets '?' for every operand and is left to the writer to judge.
int64_t Assembler::Emit(const Written& opcode, const std::vector<Written>& operands) {
  int code = -1;
  if (opcode.kind == Token::INTEGER && !opcode.inlinenode && !opcode.list) {
    code = (int)opcode.value;
  } else if (opcode.kind == Token::WORD && !opcode.inlinenode && !opcode.list) {
    const TierOpcode* op = TierWriter_Opcode(opcode.text);
    if (!op) {
      Fail("unknown opcode " + opcode.text);
      return -1;
    }
    code = op->code;
  } else {
    Fail("an opcode is needed");
    return -1;
  }
  const TierOpcode* op = TierWriter_Opcode(code);
  // '#' marks a list count in the opcode's operand string; the text never writes that count, so it
  // is skipped and operand k pairs with the k-th remaining letter.
  std::string letters;
  if (op)
    for (const char* c = op->operands; *c; ++c)
      if (*c != '#') letters += *c;
  std::vector<TierOperand> converted;
  for (size_t k = 0; k < operands.size(); ++k) {
    TierOperand o;
    // Operands beyond the letters the opcode lists are converted with '?' instead of being refused
    // here.
    if (!Convert(operands[k], k < letters.size() ? letters[k] : '?', o)) return -1;
    converted.push_back(o);
  }
  std::string error;
  // The writer's own reason becomes error_ unless an earlier message is already there.
  int64_t index = writer_.Node(code, converted, error);
  if (index < 0) Fail(error);
  return index;
}

// Accepts INT32_MIN through 0xFFFFFFFF, so signed and unsigned spellings meet: -1 and 4294967295
// both give 0xFFFFFFFF. Only INTEGER tokens pass.
bool Assembler::Number32(const Token& t, uint32_t& out) {
  if (t.kind != Token::INTEGER || t.value < INT32_MIN || t.value > 0xFFFFFFFFll)
    return Fail("a 32-bit number is needed, not " + t.text);
  out = (uint32_t)t.value;
  return true;
}

// "prelude [optional] [without "Name" ...]": the reserved names set-up
// requires (and every other one), except the bindings of the names listed.
bool Assembler::Prelude(const std::vector<Token>& t) {
  bool optional = false;
  std::vector<std::string> without;
  size_t i = 1;
  if (i < t.size() && t[i].kind == Token::WORD && t[i].text == "optional") optional = true, ++i;
  if (i < t.size() && t[i].kind == Token::WORD && t[i].text == "without") {
    for (++i; i < t.size() && t[i].kind == Token::STRING; ++i) without.push_back(t[i].text);
    if (without.empty()) return Fail("prelude without takes quoted names");
  }
  if (i != t.size()) return Fail("prelude takes \"optional\" and \"without\" followed by quoted names");
  // The prelude is assembled line by line through Line as if written in the file, so its labels
  // join labels_ and can be used by later lines.
  std::string text = TierWriter_Prelude(optional);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::vector<Token> tokens;
    // TierWriter_Prelude ends every line with a newline, so end is found for each line and start
    // moves past it.
    if (!Tokenize(text.substr(start, end - start), tokens)) return false;
    start = end + 1;
    // A bind line's second token is its quoted name; the line is skipped when that name is in the
    // without list.
    bool skip = tokens.size() > 1 && tokens[0].kind == Token::WORD && tokens[0].text == "bind";
    skip = skip && std::find(without.begin(), without.end(), tokens[1].text) != without.end();
    if (!skip && !Line(tokens)) return false;
  }
  return true;
}

bool Assembler::Directive(const std::string& word, const std::vector<Token>& t) {
  // count(n) is true only when exactly n values follow the directive word.
  auto count = [&](size_t n) {
    return t.size() == n + 1 ? true : Fail(word + " takes " + std::to_string(n) + " values");
  };
  uint32_t v = 0, w = 0;
  if (word == "version") {
    if (!count(1) || !Number32(t[1], v)) return false;
    writer_.version = (int32_t)v;
  } else if (word == "tier") {
    if (!count(1)) return false;
    if (t[1].kind != Token::STRING) return Fail("tier takes a quoted name");
    writer_.tier = t[1].text;
  } else if (word == "tierpair") {
    if (!count(2) || !Number32(t[2], w)) return false;
    if (t[1].kind == Token::STRING)
      writer_.TierPair(t[1].text, w);
    else if (t[1].kind == Token::RAWSTRING && !writer_.Checked())
      writer_.TierPairNumber((uint32_t)t[1].value, w);
    else
      return Fail("tierpair takes a quoted name and a checksum");
  } else if (word == "pool") {
    for (size_t i = 1; i < t.size(); ++i) {
      if (t[i].kind != Token::STRING) return Fail("pool takes quoted strings");
      writer_.AppendString(t[i].text);
    }
  } else if (word == "prelude") {
    return Prelude(t);
  } else if (word == "unchecked" || word == "checked") {
    if (!count(0)) return false;
    writer_.SetChecked(word == "checked");
  } else {
    // All remaining directives take one 32-bit value; an unknown word is reported only after that
    // value has passed.
    if (!count(1) || !Number32(t[1], v)) return false;
    if (word == "interfacechecksum")
      writer_.interfacechecksum = v;
    else if (word == "interface")
      writer_.interfaces.push_back(v);
    else if (word == "systemchecksum")
      writer_.systemchecksum = v;
    else if (word == "nodecount")
      writer_.nodecount = v;
    else if (word == "checksum")
      writer_.checksum = v;
    else if (word == "numberofstrings")
      writer_.numberofstrings = v;
    else if (word == "tierstring")
      writer_.tierstring = v;
    else
      return Fail("unknown directive " + word);
  }
  return true;
}

// Handles a node line from token i: "raw", "bind", or an opcode with operands; on success the
// label, if any, names the new node's index.
bool Assembler::NodeLine(const std::vector<Token>& t, size_t i, const std::string& label) {
  // Checked before anything is made, so a duplicate label leaves no node behind.
  if (!label.empty() && labels_.count(label)) return Fail("label " + label + " defined twice");
  int64_t index = -1;
  if (t[i].kind == Token::WORD && t[i].text == "raw") {
    // raw takes the opcode byte and compact values exactly as given, without consulting the opcode
    // table.
    if (++i >= t.size() || t[i].kind != Token::INTEGER || t[i].value < 0 || t[i].value > 255)
      return Fail("raw takes an opcode from 0 to 255 and compact values");
    int code = (int)t[i].value;
    std::vector<int32_t> values;
    for (++i; i < t.size(); ++i) {
      uint32_t v;
      if (!Number32(t[i], v)) return false;
      values.push_back((int32_t)v);
    }
    index = writer_.RawNode(code, values);
  } else if (t[i].kind == Token::WORD && t[i].text == "bind") {
    ++i;
    if (i >= t.size() || t[i].kind != Token::STRING) return Fail("bind takes a quoted name and a node");
    std::string name = t[i++].text;
    Written target;
    if (!ParseOperand(t, i, target)) return false;
    if (i != t.size()) return Fail("bind takes a quoted name and a node");
    TierOperand ref;
    // With '?' any written form is accepted, a label or an inline node for example; only that the
    // result is a reference matters.
    if (!Convert(target, '?', ref)) return false;
    if (ref.kind != TierOperand::REF) return Fail("bind needs a node");
    // The letter of what the target node makes picks the binding opcode; a target making anything
    // else is refused.
    static const std::map<char, int> opcodes = {{'H', 24}, {'C', 69}, {'B', 133}, {'M', 196}};
    auto it = opcodes.find(writer_.Makes((uint32_t)ref.value));
    if (it == opcodes.end()) return Fail("bind needs a holder, column, bag or method");
    std::string error;
    index = writer_.Node(it->second, {ref, TierOperand::Str(name)}, error);
    if (index < 0) return Fail(error);
  } else {
    Written opcode;
    if (!ParseOperand(t, i, opcode)) return false;
    std::vector<Written> operands;
    while (i < t.size()) {
      Written w;
      if (!ParseOperand(t, i, w)) return false;
      operands.push_back(w);
    }
    index = Emit(opcode, operands);
    if (index < 0) return false;
  }
  if (!label.empty()) labels_[label] = (uint32_t)index;
  return true;
}

// A leading label is split off; directives are recognised only on unlabelled lines, so "x: version
// 1" is read as a node whose opcode is named version.
bool Assembler::Line(std::vector<Token>& t) {
  if (t.empty()) return true;
  std::string label;
  size_t i = 0;
  if (t[0].kind == Token::LABEL) {
    label = t[0].text;
    // A label alone on a line is an error, not a label for the next line.
    if (t.size() == 1) return Fail("label without node");
    i = 1;
  }
  static const char* const directives[] = {
      "version",   "tier",     "tierpair",          "pool",      "prelude",
      "unchecked", "checked",  "interfacechecksum", "interface", "systemchecksum",
      "nodecount", "checksum", "numberofstrings",   "tierstring"};
  if (label.empty() && t[0].kind == Token::WORD)
    for (const char* d : directives)
      if (t[0].text == d) return Directive(d, t);
  return NodeLine(t, i, label);
}

// Lines are numbered from 1 for the error message; the loop runs while start <= size, so text
// after the last newline, even empty, is still handled as a line.
bool Assembler::Run(const std::string& text, std::string& bytes, std::string& error) {
  size_t start = 0;
  int number = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    ++number;
    std::vector<Token> tokens;
    if (!Tokenize(line, tokens) || !Line(tokens)) {
      // error_ holds the message of the first Fail on this line.
      error = "line " + std::to_string(number) + ": " + error_;
      return false;
    }
    start = end + 1;
  }
  // The bytes are taken only after every line has assembled.
  bytes = writer_.Bytes();
  return true;
}

}  // namespace

std::string TierWriter_Prelude(bool optional) {
  std::string text;
  // Required lines come first, then the optional ones.
  for (const char* line : TIERWRITER_PRELUDE_REQUIRED) text += std::string(line) + "\n";
  if (optional)
    for (const char* line : TIERWRITER_PRELUDE_OPTIONAL) text += std::string(line) + "\n";
  return text;
}

bool TierWriter_Assemble(const std::string& text, std::string& bytes, std::string& error, bool check) {
  Assembler a(check);
  return a.Run(text, bytes, error);
}
