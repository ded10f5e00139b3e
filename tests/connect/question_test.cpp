// The asker: its two endpoint names, a body encoded from the queued token on
// the connection it is sent on (a question kept over a restart goes in full
// on the new connection), and answers always handled, read-only ones too.
#include "connect/question.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connect/compress.h"
#include "persist/writetok.h"
#include "support/pools.h"
#include "support/testbytes.h"

namespace {

using Bytes = TestBytes;

struct Code {
  uint32_t n = 0;
  Code() = default;
  explicit Code(uint32_t v) : n(v) {}
  explicit Code(Readable& in) { in.Read(n); }
  void Write(Writable& out) const { out.Write(n); }
  bool operator==(const Code& o) const { return n == o.n; }
};
class Codes : public Compressable_Simple<Code, Code> {};

// Questions are a count of naturals in the token, sent compressed; answers
// are one compressed natural each.
class Asker : public Questionable_Asking {
 public:
  explicit Asker(Codes& codes) : Questionable_Asking("PART"), codes(&codes) {}
  void CompressQuestion(WriteToken& token, Compressable_Context& context, Writable& out) override {
    WriteToken_Reader in(token);
    uint32_t count = 0;
    in.Read(count);
    for (uint32_t i = 0; i < count; i++) {
      uint32_t n = 0;
      in.Read(n);
      codes->CompressWrite(context, Code(n), out);
    }
  }
  void ReadAnswer(Compressable_Context& context, Readable& in, bool readonly) override {
    Code c = codes->ReadUncompress(context, in);
    if (!readonly) answers.push_back(c.n);
  }
  Codes* codes;
  std::vector<uint32_t> answers;
};

class QuestionTest : public FrameTest {
 protected:
  FastMemory_Pool pool;
  Codes codes;
};

TEST_F(QuestionTest, TwoEndpointsUnderOneName) {
  Asker asker(codes);
  EXPECT_EQ(Namable<Communicable_Writable>::ConvertName2("PART-QUESTION"),
            static_cast<Communicable_Writable*>(&asker));
  EXPECT_EQ(Namable<Communicable_Readable>::ConvertName2("PART-ANSWER"),
            static_cast<Communicable_Readable*>(&asker));
  EXPECT_EQ(std::string(asker.AnswerName().data(), asker.AnswerName().size()), "PART-ANSWER");
}

TEST_F(QuestionTest, TheBodyIsEncodedOnTheConnectionItGoesOutOn) {
  Asker asker(codes);
  WriteToken token;
  uint32_t words[] = {2, 9, 9};
  for (uint32_t w : words) token.Write(w);
  Compressable_Context* first = Compressable_Context::Create(pool, 1, 0);
  Bytes sent;
  asker.Compress(token, *first, true, sent);
  EXPECT_EQ(sent.bytes, (std::vector<uint8_t>{255, 9, 0, 0, 0, 0}));
  Bytes again;  // the flag concerns the endpoint reference only
  asker.Compress(token, *first, false, again);
  EXPECT_EQ(again.bytes, (std::vector<uint8_t>{0, 0}));
  // The same queued question after a reconnect: a fresh context, in full.
  Compressable_Context* second = Compressable_Context::Create(pool, 2, 0);
  Bytes fresh;
  asker.Compress(token, *second, true, fresh);
  EXPECT_EQ(fresh.bytes, sent.bytes);
  first->Destroy();
  second->Destroy();
}

TEST_F(QuestionTest, AnswersAreHandledAndReadOnlyOnesStillRead) {
  Asker asker(codes);
  Compressable_Context* server = Compressable_Context::Create(pool, 1, 0);
  Compressable_Context* client = Compressable_Context::Create(pool, 1, 0);
  Bytes wire;
  for (uint32_t n : {5u, 6u, 5u, 6u}) codes.CompressWrite(*server, Code(n), wire);
  Recno_Ref instance, instance2;
  Natural version = 0;
  Communicable_Readable& answer = asker;
  for (bool readonly : {false, true, false, false}) {
    auto [handled, reply] = answer.Read(*client, true, wire, readonly, instance, version, instance2);
    EXPECT_TRUE(handled);
    EXPECT_EQ(reply, nullptr);
  }
  EXPECT_TRUE(wire.ok);
  EXPECT_EQ(wire.offset, wire.bytes.size());
  // The read-only delivery kept the lists in step: 6 decodes right after it.
  EXPECT_EQ(asker.answers, (std::vector<uint32_t>{5, 5, 6}));
  server->Destroy();
  client->Destroy();
}

}  // namespace
