// Message endpoints: registration by name and stable number, the plain body
// and the hand-over of a token to the protocol engine.
#include "connect/endpoint.h"

#include <string>

#include "error/errors.h"
#include "persist/writetok.h"
#include "util/stable.h"

Communicable_EngineHooks Communicable_enginehooks;

namespace {

Natural StableId(const char* prefix, std::string_view name) {
  std::string key(prefix);
  key.append(name);
  return Stable(key).GetId();
}

}  // namespace

Communicable_Writable::Communicable_Writable(std::string_view name)
    : Namable<Communicable_Writable>(this, name),
      Convertable<Communicable_Writable>(this, StableId("COMMUNICABLE_WRITABLE:", name)) {}

void Communicable_Writable::Compress(WriteToken& token, Compressable_Context&, bool, Writable& out) {
  const Token::Data& data = token.GetData();
  if (data.dsize > 0) out.WriteMem(data.dptr, data.dsize);
}

void Communicable_Writable::Write(WriteToken* token, Protocol_MessageTypes::MessageType type, Natural cid,
                                  uint8_t backend) {
  // Before the engine is set up there is none to take the message: the
  // report is the one the engine makes when it is missing.
  if (!Communicable_enginehooks.write) AssertFail(ERROR_INTERNAL, "connect/protocol", 40);
  Communicable_enginehooks.write(this, token, type, cid, backend);
}

Communicable_Readable::Communicable_Readable(std::string_view name)
    : Namable<Communicable_Readable>(this, name),
      Convertable<Communicable_Readable>(this, StableId("COMMUNICABLE_READABLE", name)) {}

WriteToken* Communicable_Readable::Retry(const char*, Recno_Ref&, Natural, Recno_Ref&, bool, bool) {
  AssertFail(ERROR_INTERNAL, "connect/endpoint", 38);
}
