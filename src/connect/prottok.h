// The received token's head: the backend byte of a connection with
// several backends, then the first word, whose two top bits tell an
// ordinary message, a pending invalidation and the two confirmations.
#pragma once

#include <cstdint>

#include "persist/rw.h"
#include "type/natural.h"

enum Protocol_TokenKind {
  TOKEN_ORDINARY,             // id, then the endpoint reference and the body
  TOKEN_INVALIDATION,         // a pending invalidation of the id
  TOKEN_CONFIRMATION,         // confirms the client's message id
  TOKEN_CONFIRMATIONPENDING,  // the same, with the server's pending-work amount
  TOKEN_PREFERREDBACKEND,     // the proxy names the backend to use
  TOKEN_UNREADABLE            // the stream ended inside the head
};

struct Protocol_TokenHead {
  Protocol_TokenKind kind = TOKEN_UNREADABLE;
  uint8_t backend = 0;  // the backend byte; for a preferred-backend answer the backend named
  Natural id = 0;
  Natural pending = 0;
};

// Reads the head; the stream then stands at the endpoint reference of an
// ordinary message and at the end of every other kind.
Protocol_TokenHead Protocol_ReadTokenHead(Readable& in, Natural backendcount);
