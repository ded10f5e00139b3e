// Shared fixture of the string-function tests: pools started, a string frame
// open and a fresh working directory (for warnings) in every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/pools.h"
#include "support/testdir.h"
#include "support/warnlog.h"
#include "type/strings_.h"
#include "util/autounlo.h"

class StringFunctionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    StartPools();
    frame = std::make_unique<AutoUnlocker<String>>();
  }
  void TearDown() override {
    frame.reset();
    TempDirTest::TearDown();
  }

 private:
  std::unique_ptr<AutoUnlocker<String>> frame;
};

// A string of the bytes of text (NUL bytes included).
inline String S(const std::string& text) { return String(text.data(), (uint32_t)text.size()); }

// What a result holds: its bytes, "<null>" for the null string.
inline std::string Text(const String& s) {
  return s.IsNull() ? std::string("<null>") : std::string(s.Str(), s.Length());
}

// The null string, for tables.
inline String Null() { return String(); }

// An operand of a table row: text (NUL bytes allowed) or the null string.
struct Operand {
  Operand(const char* text) : null(text == nullptr), text(text ? text : "") {}
  Operand(std::string text) : null(false), text(std::move(text)) {}
  String Make() const { return null ? String() : S(text); }
  bool null;
  std::string text;
};

inline std::ostream& operator<<(std::ostream& out, const Operand& op) {
  return out << (op.null ? std::string("<null>") : "\"" + op.text + "\"");
}
