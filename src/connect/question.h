// Questionable_Asking, the asker: a question endpoint ("<name>-QUESTION") and
// an answer endpoint ("<name>-ANSWER") under one name. The derived asker writes
// a question's body from its queued token when the message is sent, and reads
// an answer's body inside one dependency transaction.
#pragma once

#include <string_view>
#include <utility>

#include "connect/endpoint.h"

class Questionable_Asking : public Communicable_Writable, public Communicable_Readable {
 public:
  explicit Questionable_Asking(std::string_view name);

  // Queues a question (READ for data waited for, WRITE for a change sent).
  void Ask(Protocol_MessageTypes::MessageType type, WriteToken* token, Natural cid, uint8_t backend = 0) {
    Communicable_Writable::Write(token, type, cid, backend);
  }

  // Encodes the body afresh on the connection it finally goes out on; the
  // connection's compress flag concerns only the endpoint reference.
  void Compress(WriteToken& token, Compressable_Context& context, bool compress, Writable& out) override;
  // Writes the question's body from the queued token.
  virtual void CompressQuestion(WriteToken& token, Compressable_Context& context, Writable& out) = 0;
  // Reads an answer's body; a malformed one leaves the stream not ok or not
  // read to its end. readonly: a repeated answer, read in full (the lists
  // stay in step) but not applied.
  virtual void ReadAnswer(Compressable_Context& context, Readable& in, bool readonly) = 0;

  // Always handled, never with an answer of its own.
  std::pair<bool, WriteToken*> Read(Compressable_Context& context, bool compress, Readable& in, bool readonly,
                                    Recno_Ref& instance, Natural& version, Recno_Ref& instance2) override;

  const StdString& QuestionName() const { return Namable<Communicable_Writable>::GetName(); }
  const StdString& AnswerName() const { return Namable<Communicable_Readable>::GetName(); }
};
