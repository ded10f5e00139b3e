// Kerberos login contexts: the initiating and accepting GSSAPI context steps
// behind "Security::InitContext", "Security::AcceptContext" and
// "Security::SourceName". Each step runs on a worker thread of its own; the
// built-ins never wait, and the main loop's Security_Step collects the
// result and wakes their columns (alarm class 32).
#pragma once

#include <gssapi/gssapi.h>

#include "type/natural.h"
#include "type/strings_.h"

// One step of a client context. argument: the id, a NUL byte, then the
// service ("service@host") for step 1 or the acceptor's token later. The
// answer is empty until the step is collected, then the status letter ("S",
// "C" or "E") followed by that step's output token.
String Security_InitContext(const String& argument, Natural step);
// One step of an accepting context: the id, a NUL byte, then the initiator's
// token. Answers as Security_InitContext.
String Security_AcceptContext(const String& argument, Natural step);
// The initiator's name of a completed accepting context; otherwise empty.
String Security_SourceName(const String& id);

// The main loop's poll: true when it collected a finished step.
bool Security_Step();

// The one GSSAPI call a worker makes for its step. The worker fills the
// status and output fields; the other fields are the step's input.
struct Security_Call {
  bool accept = false;
  gss_ctx_id_t* context = nullptr;       // in and out
  gss_name_t target = GSS_C_NO_NAME;     // initiating steps
  gss_buffer_t input = GSS_C_NO_BUFFER;  // none on an initiating step 1
  gss_name_t* source = nullptr;          // accepting steps: the initiator
  gss_buffer_t output = nullptr;
  OM_uint32* minor = nullptr;
  OM_uint32* flags = nullptr;  // the context's flags
};
using Security_CallFunction = OM_uint32 (*)(Security_Call& call);
// The call as the library makes it.
OM_uint32 Security_LibraryCall(Security_Call& call);
// Replaces the worker's call (tests); null goes back to the library. Set
// only while no step runs.
void Security_SetCall(Security_CallFunction function);
// True while a step has been started and not yet collected.
bool Security_Running();
