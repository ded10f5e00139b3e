// Test support for holder run-times: a byte stream that can fail, hex texts
// of bytes, import lines read from a text, a compression context with its
// pool, and a fixture with the scalar holders (and, for free records, the
// data file and the GUID table).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connect/compress.h"
#include "main/run.h"
#include "persist/rw.h"
#include "persist/store.h"
#include "runtime/boolho.h"
#include "runtime/conholdr.h"
#include "runtime/gloholdr.h"
#include "runtime/holdcomm.h"
#include "runtime/numberho.h"
#include "runtime/stringho.h"
#include "support/guidtable.h"
#include "support/pools.h"
#include "support/testbytes.h"
#include "support/warnlog.h"
#include "util/exim.h"
#include "util/guid.h"
#include "util/import.h"

namespace holdertest {

using Bytes = TestBytes;

// Bytes from hex pairs separated by blanks.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size() + 1; i += 3)
    out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// One import line over the text "x; C" followed by the given fields; the
// cursor stands after the action letter.
class ImportText {
 public:
  explicit ImportText(const std::string& fields) : text("x; C" + fields + "\n") {
    file = fmemopen(text.data(), text.size(), "r");
    reader = std::make_unique<Import>(file, ERROR_INTERNAL);
    String name;
    Line().GetName2(name);
    Line().GetAction2();
  }
  ~ImportText() {
    reader.reset();
    fclose(file);
  }
  Import::Line& Line() { return reader->GetLine(); }

 private:
  std::string text;
  FILE* file;
  std::unique_ptr<Import> reader;
};

// The export fields of a record as their display text.
inline std::string Exported(HolderRunTime_Base& holder, const Recno_Ref& record) {
  Exim_Value value;
  holder.ExportRecno(record, value);
  StdString text = value.ToString();
  return std::string(text.data(), text.size());
}

inline std::string Text(const StdString& s) { return std::string(s.data(), s.size()); }
inline std::string Text(const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }

// A compression context on its own pool, destroyed with the helper.
class Context {
 public:
  Context() : context(Compressable_Context::Create(pool, 1, 0)) {}
  ~Context() { context->Destroy(); }
  Compressable_Context& operator*() { return *context; }
  FastMemory_Pool pool;
  Compressable_Context* context;
};

// The lengths of the sender's write lists and the receiver's read lists of a
// communicator and the components and contexts it nests (a few levels of a
// recursive type), side by side.
inline void ListLengths(HolderRunTime_Communicator* c, Compressable_Context& sender,
                        Compressable_Context& receiver, std::vector<uint64_t>& sent,
                        std::vector<uint64_t>& read, int depth = 0) {
  if (!c || depth > 3) return;
  if (auto* listed = dynamic_cast<CommunicableHolder*>(c)) {
    sent.push_back(listed->GetWriteIndex(sender)->occupied);
    read.push_back(listed->GetReadIndex(receiver)->occupied);
  }
  ListLengths(c->GetHead(), sender, receiver, sent, read, depth + 1);
  ListLengths(c->GetTail(), sender, receiver, sent, read, depth + 1);
  for (Natural d = 0; HolderRunTime_Communicator* context = c->GetContext(d); d++)
    ListLengths(context, sender, receiver, sent, read, depth + 1);
}

class HolderTest : public FrameTest {
 protected:
  GlobalHolder_Adaptor global;
  BoolHolder_Adaptor boolean;
  ConstantHolder_Adaptor natural;
  NumberHolder_Adaptor number;
  StringHolder_Adaptor string;

  Recno_Ref Nat(Natural n) { return natural.CreateNatural(n); }
  Recno_Ref Num(double d) { return number.CreateNumber(Number::FromDouble(d * 1000000)); }
  Recno_Ref Str(const std::string& s) { return string.CreateString(String(s.data(), uint32_t(s.size()))); }
  Recno_Ref Bool(bool b) { return boolean.CreateBool(b); }
};

// Holder tests that need the GUID table, and so the data file.
class GuidHolderTest : public HolderTest {
 protected:
  void SetUp() override {
    HolderTest::SetUp();
    OpenGuidTable();
  }
  void TearDown() override {
    CloseGuidTable();
    HolderTest::TearDown();
  }
};

}  // namespace holdertest
