// The imported method's run-time and action, and the method object's Run.
#include "runtime/importmt.h"

#include <string>

#include "error/errors.h"
#include "objects/importmt.h"
#include "persist/writetok.h"
#include "runtime/holdcomm.h"
#include "runtime/holderrt.h"
#include "runtime/methhook.h"

// The endpoint and the journal share the name with the "-CONNECT-INVOKE" suffix, so journal lines
// are filed under the endpoint.
ImportedMethod_RunTime<-1>::ImportedMethod_RunTime(ImportedMethod& method)
    : Resetable(method.o),
      Communicable_Writable(std::string(method.GetName()) + "-CONNECT-INVOKE"),
      Exim(std::string(method.GetName()) + "-CONNECT-INVOKE"),
      holder(*method.holder->RunTime()),
      o(method.o),
      name(method.GetName()) {}

MethodRunTime_Invoked ImportedMethod_RunTime<-1>::Invoke(const Recno_Ref& record) {
  return MethodRunTime_Invoked{new ImportedMethod_Action<-1>(*this, record), false, true};
}

// After a handshake clash, nothing is journaled or sent. The journal line is written before the
// message is queued.
void ImportedMethod_RunTime<-1>::InvokeRemotely(const Recno_Ref& record) {
  if (MethodRunTime_hooks.clashcount() != 0) return;
  if (!record) {
    WriteWarning("ImportedMethod::Execute - %.*s invoked on no record, nothing sent", int(name.size()),
                 name.data());
    return;
  }
  if (Exporting()) {
    Exim_Value fields, none;
    holder.ExportRecno(record, fields);
    ExportInsert(fields, none);
  }
  auto* token = new WriteToken();
  record->Write(*token);
  Write(token, Protocol_MessageTypes::WRITE, o, 0);
}

// An invocation line whose record cannot be imported is dropped.
void ImportedMethod_RunTime<-1>::ImportInsert(Import::Line& line) {
  if (!Exim::InJournalReplay()) {
    line.SetError();
    line.Skip();
    return;
  }
  Recno_Ref record = holder.ImportRecno(line);
  if (record) InvokeRemotely(record);
}

// The compress flag is not read. The communicator is fetched on first use.
void ImportedMethod_RunTime<-1>::Compress(WriteToken& token, Compressable_Context& context, bool,
                                          Writable& out) {
  if (!communicator) communicator = &holder.GetCommunicator();
  WriteToken_Reader in(token);
  Recno_Ref record = holder.ReadRecno(in);
  HolderComm_Sending sending(Communicable_Writable::GetName(), &holder, record);
  communicator->SendRecno(context, true, record, out);
}

void ImportedMethod::Run() { new MethodRunTime_Adaptor<ImportedMethod_RunTime<-1>>(*this, *this); }
