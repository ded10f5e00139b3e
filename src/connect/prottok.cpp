// Reading the head of a received token.
#include "connect/prottok.h"

namespace {

constexpr Natural INVALIDATION = 0x40000000;
constexpr Natural CONFIRMATION = 0x80000000;
constexpr Natural CONFIRMATIONPENDING = 0xC0000000;

}  // namespace

// With a single backend there is no backend byte. A zero backend byte starts a preferred-backend
// answer, and the next byte names the backend. Otherwise the range of the word picks the kind, and
// the range's start is taken off: 0x40000005 is an invalidation of id 5. On a failed read the kind
// stays TOKEN_UNREADABLE.
Protocol_TokenHead Protocol_ReadTokenHead(Readable& in, Natural backendcount) {
  Protocol_TokenHead head;
  if (backendcount != 1) {
    in.ReadMem(&head.backend, 1);
    if (!in.IsOk()) return head;
    if (head.backend == 0) {
      in.ReadMem(&head.backend, 1);
      if (in.IsOk()) head.kind = TOKEN_PREFERREDBACKEND;
      return head;
    }
  }
  Natural word = 0;
  in.Read(word);
  if (!in.IsOk()) return head;
  if (word < INVALIDATION) {
    head.kind = TOKEN_ORDINARY;
    head.id = word;
  } else if (word < CONFIRMATION) {
    head.kind = TOKEN_INVALIDATION;
    head.id = word - INVALIDATION;
  } else if (word < CONFIRMATIONPENDING) {
    head.kind = TOKEN_CONFIRMATION;
    head.id = word - CONFIRMATION;
  } else {
    head.id = word - CONFIRMATIONPENDING;
    in.Read(head.pending);
    if (in.IsOk()) head.kind = TOKEN_CONFIRMATIONPENDING;
  }
  return head;
}
