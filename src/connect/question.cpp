// The asker's two endpoints and its delivery of answers.
#include "connect/question.h"

#include <string>

#include "events/depend.h"

namespace {

std::string Suffixed(std::string_view name, const char* suffix) {
  std::string text(name);
  text.append(suffix);
  return text;
}

}  // namespace

// One name gives both endpoints: "x" yields the writable endpoint "x-QUESTION" and the readable
// endpoint "x-ANSWER".
Questionable_Asking::Questionable_Asking(std::string_view name)
    : Communicable_Writable(Suffixed(name, "-QUESTION")), Communicable_Readable(Suffixed(name, "-ANSWER")) {}

void Questionable_Asking::Compress(WriteToken& token, Compressable_Context& context, bool, Writable& out) {
  // The compress flag is ignored, and the body always comes from CompressQuestion.
  CompressQuestion(token, context, out);
}

std::pair<bool, WriteToken*> Questionable_Asking::Read(Compressable_Context& context, bool, Readable& in,
                                                       bool readonly, Recno_Ref&, Natural&, Recno_Ref&) {
  // The name is copied to get a terminated string. ReadAnswer runs inside one dependency
  // transaction, and the message counts as handled with no reply token, whether readonly is set or
  // not.
  std::string name(AnswerName().data(), AnswerName().size());
  Depend::TransactionStarted(name.c_str());
  ReadAnswer(context, in, readonly);
  Depend::TransactionEnded();
  return {true, nullptr};
}
