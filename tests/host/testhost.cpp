// The test host: the real shell with one test module beside it. Once the
// program is loaded the module registers tier "T1"; once the run-times exist
// it makes the "TEST" asker ("TEST-QUESTION" out, "TEST-ANSWER" in), which
// is also a forget reader ("TEST-FORGET"), and queues the questions the
// environment asks for. Everything it sees goes to the warning log:
//   VYL_TESTHOST_ASK=n   queue questions 1..n at set-up (default none)
//   answers:  "TEST-ANSWER <value>"          (a dependency list, then a natural)
//   forgets:  "TEST-FORGET <value>"          (the answered value's record)
// An answer without a well-formed dependency list or natural leaves the
// stream not ok; a read-only one is read and not applied.
#include <cstdlib>

#include "connect/client.h"
#include "connect/compress.h"
#include "connect/forget.h"
#include "connect/protocol.h"
#include "connect/question.h"
#include "error/errors.h"
#include "main/vyl.h"
#include "objects/column.h"
#include "objects/holder.h"
#include "persist/writetok.h"
#include "platform/main.h"
#include "runtime/holderrt.h"

namespace {

HolderRunTime_Base* naturals = nullptr;

class TestAsker : public Questionable_Asking, public Forgetable_Readable {
 public:
  TestAsker() : Questionable_Asking("TEST"), Forgetable_Readable("TEST-FORGET") {}

  void CompressQuestion(WriteToken& token, Compressable_Context&, Writable& out) override {
    WriteToken_Reader in(token);
    Natural value = 0;
    in.Read(value);
    out.Write(value);
  }
  void ReadAnswer(Compressable_Context& context, Readable& in, bool readonly) override {
    if (!Forgetable_Readable::ReadDependencies(in)) {
      in.SetNotOk();
      return;
    }
    Natural value = 0;
    in.Read(value);
    if (!in.IsOk() || readonly) return;
    WriteWarning("TEST-ANSWER %u", value);
    Save(naturals->CreateNatural(value), context.ConnectionId(), context.Backend());
  }
  void Forget(const Recno_Ref& instance) override {
    WriteWarning("TEST-FORGET %u", instance.IsNull() ? 0u : instance->GetNatural());
  }
  Recno_Ref ReadInstance(Readable& in) override { return naturals->ReadRecno(in); }
};

TestAsker* asker = nullptr;

void Loaded() {
  Tiers_Register("T1");
  naturals = Protocol_::portcolumn->TypeOf()->RunTime().Get();
}

void Setup() {
  asker = new TestAsker();
  const char* ask = std::getenv("VYL_TESTHOST_ASK");
  unsigned long count = ask ? std::strtoul(ask, nullptr, 10) : 0;
  for (Natural n = 1; n <= count; ++n) {
    WriteToken* token = new WriteToken();
    token->Write(n);
    asker->Ask(Protocol_::READ, token, 1);
  }
}

void Shutdown() {
  delete asker;
  asker = nullptr;
}

const Vyl_Module module = {Loaded, Setup, Shutdown};

}  // namespace

int main(int argc, char** argv) {
  return Main_Main(argc, argv, [](char** args) { return Vyl_Main(args, Main_Process(), &module); });
}
