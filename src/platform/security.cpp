// Kerberos login contexts: the two caches of context states by id, the one
// running step with its worker thread, and the collection that turns the
// worker's status into the step's letter and warnings. Tokens, credentials
// and cache contents are never logged: only principal names and status texts.
#include "platform/security.h"

#include <gssapi/gssapi_krb5.h>
#include <pthread.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "error/errors.h"
#include "util/alarm.h"

namespace {

// This is the largest input a step copies. Longer inputs fail before any worker starts, and the
// one buffer of this size is reused by every step.
constexpr uint32_t STATICBUFFER = 30000;
// Security_Step checks that GSS_C_MUTUAL_FLAG comes back in the context's flags before it accepts
// a completed initiating context.
constexpr OM_uint32 REQUESTFLAGS =
    GSS_C_MUTUAL_FLAG | GSS_C_REPLAY_FLAG | GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG;  // 54
// This is the class passed to Alarm::Force after each collected step.
constexpr int32_t WAKEUPCLASS = -32;

// One id's context across its steps. outputtokens[k - 1] holds step k's token. result is the
// letter of the latest collected step, 0 before any step.
struct Security_ContextState {
  // The context lives here between steps. While a step runs, it is moved to
  // Security_runningcontext and the entry holds none.
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  std::string targetname;
  std::string sourcename;
  std::vector<std::string> outputtokens;
  char result = 0;
};

using Security_Cache = std::map<std::string, Security_ContextState>;

// Everything here outlives the run: a worker still blocked in the library
// when the process ends may touch the running fields, so none is freed.
Security_Cache* Security_initcontextcache = nullptr;
// Both caches are created by Cache on first use, one for initiating ids and one for accepting ids.
Security_Cache* Security_acceptcontextcache = nullptr;

// Set by StartStep and cleared only by Security_Step. It allows at most one running step across
// both caches.
bool Security_running = false;
bool Security_done = false;  // the only field both threads touch
// The mutex is initialised for each step in StartStep and destroyed in Security_Step after the
// join.
pthread_mutex_t Security_runningmutex;
pthread_t Security_runningthread;
bool Security_runningaccept = false;
// Names the entry the running step's results go to when it is collected. It is allocated once and
// reused.
std::string* Security_runningid = nullptr;
gss_ctx_id_t Security_runningcontext = GSS_C_NO_CONTEXT;
gss_name_t Security_runningtargetname = GSS_C_NO_NAME;
gss_name_t Security_runningsourcename = GSS_C_NO_NAME;
gss_buffer_desc Security_runninginbuffer = GSS_C_EMPTY_BUFFER;
gss_buffer_desc Security_runningoutbuffer = GSS_C_EMPTY_BUFFER;
bool Security_runninghasinput = false;
OM_uint32 Security_runningmajorstatus = 0;
OM_uint32 Security_runningminorstatus = 0;
OM_uint32 Security_runningflags = 0;
char* Security_staticbuffer = nullptr;
// The worker calls through this. Security_SetCall swaps it.
Security_CallFunction Security_call = Security_LibraryCall;

Security_Cache& Cache(bool accept) {
  // The reference to the pointer lets a cache created here be stored in the global.
  Security_Cache*& cache = accept ? Security_acceptcontextcache : Security_initcontextcache;
  if (!cache) cache = new Security_Cache();
  return *cache;
}

// Every text the library gives for a status code of the type.
void WriteStatusTexts(OM_uint32 code, int type, const char* format) {
  // gss_display_status advances this message context and sets it back to 0 after the last text,
  // which ends the loop. An error stops the loop early.
  OM_uint32 context = 0;
  do {
    OM_uint32 minor = 0;
    gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
    OM_uint32 major = gss_display_status(&minor, code, type, GSS_C_NO_OID, &context, &text);
    if (GSS_ERROR(major)) break;
    // Uses %.* with the explicit length, since the text buffer is not NUL-terminated.
    WriteWarning(format, (int)text.length, (const char*)text.value);
    gss_release_buffer(&minor, &text);
  } while (context != 0);
}

void WriteStatus(OM_uint32 major, OM_uint32 minor) {
  WriteWarning("GSS error %d : %d", (int)major, (int)minor);
  WriteStatusTexts(major, GSS_C_GSS_CODE, "major: %.*s");
  WriteStatusTexts(minor, GSS_C_MECH_CODE, "minor: %.*s");
}

void DeleteContext(gss_ctx_id_t& context) {
  if (context == GSS_C_NO_CONTEXT) return;
  OM_uint32 minor = 0;
  gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
  // Resetting the handle makes a second call a no-op.
  context = GSS_C_NO_CONTEXT;
}

void ReleaseName(gss_name_t& name) {
  if (name == GSS_C_NO_NAME) return;
  OM_uint32 minor = 0;
  gss_release_name(&minor, &name);
  name = GSS_C_NO_NAME;
}

// The step's answer: the letter, then the token's bytes.
String Answer(char letter, const std::string& token) {
  // For 'C' and the token "ab", the answer is "Cab". An empty token gives just the letter.
  std::string bytes(1, letter);
  bytes += token;
  return String(bytes.data(), (uint32_t)bytes.size());
}

// A step that ends before a worker could start: an empty token, "E", and
// the context gone.
String FailStart(Security_ContextState& entry) {
  // The failed start counts as a collected step. Asking again for the same k then answers "E"
  // without starting anything.
  entry.outputtokens.emplace_back();
  entry.result = 'E';
  DeleteContext(entry.context);
  return Answer('E', std::string());
}

// Runs on the worker. It reads the running fields that StartStep set before pthread_create, then
// writes only the output fields. It sets Security_done under the mutex last, and the main thread
// reads those outputs only after seeing it and joining.
void* Security_RunningThread(void*) {
  Security_Call call;
  call.accept = Security_runningaccept;
  call.context = &Security_runningcontext;
  call.target = Security_runningtargetname;
  // An initiating step 1 passes no buffer, because its argument was the service name.
  call.input = Security_runninghasinput ? &Security_runninginbuffer : GSS_C_NO_BUFFER;
  call.source = &Security_runningsourcename;
  call.output = &Security_runningoutbuffer;
  call.minor = &Security_runningminorstatus;
  call.flags = &Security_runningflags;
  Security_runningmajorstatus = Security_call(call);
  if (pthread_mutex_lock(&Security_runningmutex) != 0) AssertFail(ERROR_SYSTEMCALL, "platform/security", 120);
  Security_done = true;
  if (pthread_mutex_unlock(&Security_runningmutex) != 0)
    AssertFail(ERROR_SYSTEMCALL, "platform/security", 122);
  return nullptr;
}

// Starts step k of the entry; the answer of the call.
String StartStep(bool accept, const std::string& id, Security_ContextState& entry, const char* input,
                 uint32_t length, Natural k) {
  if (length > STATICBUFFER) {
    WriteWarning("GSS input of %u bytes is over the limit of %u bytes", length, STATICBUFFER);
    return FailStart(entry);
  }
  // Accepting steps always carry a token. An initiating step 1 carries the service name instead.
  bool hasinput = accept || k > 1;
  if (!accept && k == 1) {
    // The target name is kept in the entry, so every initiating step imports it again.
    // Security_Step releases the imported name.
    entry.targetname.assign(input, length);
    WriteWarning("GSS targetname=%s", entry.targetname.c_str());
  }
  gss_name_t target = GSS_C_NO_NAME;
  if (!accept) {
    OM_uint32 minor = 0;
    gss_buffer_desc name = {entry.targetname.size(), (void*)entry.targetname.data()};
    // The name is read as host-based, in the "service@host" form.
    OM_uint32 major = gss_import_name(&minor, &name, GSS_C_NT_HOSTBASED_SERVICE, &target);
    if (GSS_ERROR(major)) {
      WriteStatus(major, minor);
      return FailStart(entry);
    }
  }
  if (!Security_staticbuffer) Security_staticbuffer = new char[STATICBUFFER];
  if (!Security_runningid) Security_runningid = new std::string();
  Security_running = true;
  Security_runningaccept = accept;
  *Security_runningid = id;
  // The context moves to the step, and Security_Step hands it back to the entry.
  Security_runningcontext = entry.context;
  entry.context = GSS_C_NO_CONTEXT;  // the step owns it until it is collected
  Security_runningtargetname = target;
  Security_runningsourcename = GSS_C_NO_NAME;
  Security_runninghasinput = hasinput;
  if (hasinput) {
    // The worker reads its input from this copy after this call has returned. An empty input skips
    // the copy but still passes a zero-length buffer.
    if (length) memcpy(Security_staticbuffer, input, length);
    Security_runninginbuffer.value = Security_staticbuffer;
    Security_runninginbuffer.length = length;
  } else {
    Security_runninginbuffer = GSS_C_EMPTY_BUFFER;
  }
  Security_runningoutbuffer = GSS_C_EMPTY_BUFFER;
  Security_runningmajorstatus = 0;
  Security_runningminorstatus = 0;
  Security_runningflags = 0;
  Security_done = false;
  if (pthread_mutex_init(&Security_runningmutex, nullptr) != 0)
    AssertFail(ERROR_SYSTEMCALL, "platform/security", 170);
  if (pthread_create(&Security_runningthread, nullptr, Security_RunningThread, nullptr) != 0)
    AssertFail(ERROR_SYSTEMCALL, "platform/security", 172);
  // The empty answer tells the caller to ask again with the same k once the step has been
  // collected.
  return String();
}

String Security_GenericContext(bool accept, const String& argument, Natural k) {
  const char* bytes = argument.Str() ? argument.Str() : "";
  uint32_t length = argument.Length();
  const char* nul = (const char*)memchr(bytes, 0, length);
  // The id runs up to the first NUL. "a\0tok" (5 bytes) gives id "a" and input "tok" of length 3.
  // Without a NUL, the whole argument is both the id and the input.
  std::string id = nul ? std::string(bytes, nul - bytes) : std::string(bytes, length);
  const char* input = nul ? nul + 1 : bytes;
  uint32_t inputlength = nul ? (uint32_t)(bytes + length - input) : length;
  // Step 0 always answers empty.
  if (k == 0) return String();
  // operator[] creates an empty entry for an id not seen before.
  Security_ContextState& entry = Cache(accept)[id];
  size_t n = entry.outputtokens.size();
  // Steps already collected are answered from the cache. With n = 2, k = 1 gives 'C' and the first
  // token, and k = 2 gives the stored result and the second token.
  if (k <= n) return Answer(k == n ? entry.result : 'C', entry.outputtokens[k - 1]);
  // Only the next step may start, and only while no step runs in either cache.
  if (Security_running || k != n + 1) return String();
  // A step that has not finished yet keeps the entry at no result.
  if (n > 0 && entry.result != 'C') return String();
  return StartStep(accept, id, entry, input, inputlength, k);
}

}  // namespace

// Uses the default credential and no channel bindings. The mechanism, lifetime and
// delegated-credential outputs are not requested.
OM_uint32 Security_LibraryCall(Security_Call& call) {
  if (call.accept)
    return gss_accept_sec_context(call.minor, call.context, GSS_C_NO_CREDENTIAL, call.input,
                                  GSS_C_NO_CHANNEL_BINDINGS, call.source, nullptr, call.output, call.flags,
                                  nullptr, nullptr);
  return gss_init_sec_context(call.minor, GSS_C_NO_CREDENTIAL, call.context, call.target, GSS_C_NO_OID,
                              REQUESTFLAGS, GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS, call.input, nullptr,
                              call.output, call.flags, nullptr);
}

void Security_SetCall(Security_CallFunction function) {
  // A null function restores the library call.
  Security_call = function ? function : Security_LibraryCall;
}

bool Security_Running() { return Security_running; }

String Security_InitContext(const String& argument, Natural step) {
  return Security_GenericContext(false, argument, step);
}

String Security_AcceptContext(const String& argument, Natural step) {
  return Security_GenericContext(true, argument, step);
}

// Only the accept cache is searched. The name is returned only if the latest collected result is
// 'S'.
String Security_SourceName(const String& id) {
  Security_Cache& cache = Cache(true);
  auto found = cache.find(std::string(id.Str() ? id.Str() : "", id.Length()));
  if (found == cache.end() || found->second.result != 'S') return String();
  const std::string& name = found->second.sourcename;
  return String(name.data(), (uint32_t)name.size());
}

// Never blocks: it answers false until the worker has set Security_done.
bool Security_Step() {
  if (!Security_running) return false;
  if (pthread_mutex_lock(&Security_runningmutex) != 0) AssertFail(ERROR_SYSTEMCALL, "platform/security", 230);
  bool done = Security_done;
  if (pthread_mutex_unlock(&Security_runningmutex) != 0)
    AssertFail(ERROR_SYSTEMCALL, "platform/security", 232);
  if (!done) return false;
  // The join follows a done flag that has already been seen, so the worker is already at its end.
  if (pthread_join(Security_runningthread, nullptr) != 0)
    AssertFail(ERROR_SYSTEMCALL, "platform/security", 234);
  if (pthread_mutex_destroy(&Security_runningmutex) != 0)
    AssertFail(ERROR_SYSTEMCALL, "platform/security", 235);

  bool accept = Security_runningaccept;
  Security_ContextState& entry = Cache(accept)[*Security_runningid];
  OM_uint32 minor = 0;
  // Every collected step appends a token, even an empty one on error, so token count and step
  // count stay equal.
  entry.outputtokens.emplace_back((const char*)Security_runningoutbuffer.value,
                                  Security_runningoutbuffer.length);
  gss_release_buffer(&minor, &Security_runningoutbuffer);
  entry.context = Security_runningcontext;
  Security_runningcontext = GSS_C_NO_CONTEXT;

  OM_uint32 major = Security_runningmajorstatus;
  if (major == GSS_S_COMPLETE) {
    entry.result = 'S';
    WriteWarning("GSS success");
    if (accept) {
      gss_buffer_desc name = GSS_C_EMPTY_BUFFER;
      OM_uint32 displayminor = 0;
      OM_uint32 displaymajor = gss_display_name(&displayminor, Security_runningsourcename, &name, nullptr);
      if (GSS_ERROR(displaymajor)) {
        WriteStatus(displaymajor, displayminor);
        entry.result = 'E';
      } else {
        entry.sourcename.assign((const char*)name.value, name.length);
        gss_release_buffer(&minor, &name);
        WriteWarning("GSS Accept source name = %s", entry.sourcename.c_str());
      }
    } else if (!(Security_runningflags & GSS_C_MUTUAL_FLAG)) {
      // The service never proved itself.
      WriteWarning("GSS context complete without mutual authentication");
      entry.result = 'E';
    }
    // Whether the result is 'S' or 'E', the finished context is deleted and the entry starts no
    // further step.
    DeleteContext(entry.context);
  } else if (GSS_ERROR(major) || !(major & GSS_S_CONTINUE_NEEDED)) {
    // A routine or calling error, or supplementary bits alone (a duplicate
    // or old token) without a step to continue with.
    entry.result = 'E';
    WriteStatus(major, Security_runningminorstatus);
    DeleteContext(entry.context);
  } else {
    WriteWarning("GSS continue");
    // The context stays in the entry for the next step's call.
    entry.result = 'C';
  }
  // Both names are released after every step. The target is imported again on the next initiating
  // step.
  ReleaseName(Security_runningsourcename);
  ReleaseName(Security_runningtargetname);
  Security_running = false;
  // Wakes whatever waits on the step's answer, which can now be read from the cache.
  Alarm::Force(WAKEUPCLASS);
  return true;
}
