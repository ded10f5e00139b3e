// AskPair: one of several question/answer pairs a run-time carries. Each
// pair is an asker of its own (its own endpoints and queue); its calls reach
// the run-time with the pair's tag, so that one object serves every pair.
#pragma once

#include <string_view>

#include "connect/question.h"

template <class Tag>
class AskPair : public Questionable_Asking {
 public:
  explicit AskPair(std::string_view name) : Questionable_Asking(name) {}

  virtual void CompressPairQuestion(Tag, WriteToken& token, Compressable_Context& context, Writable& out) = 0;
  virtual void ReadPairAnswer(Tag, Compressable_Context& context, Readable& in, bool readonly) = 0;

  void CompressQuestion(WriteToken& token, Compressable_Context& context, Writable& out) final {
    CompressPairQuestion(Tag(), token, context, out);
  }
  void ReadAnswer(Compressable_Context& context, Readable& in, bool readonly) final {
    ReadPairAnswer(Tag(), context, in, readonly);
  }
};
