// The protocol engine's facade: set-up with the reserved objects' run-times,
// shut-down, the module hooks, the tier address and the calls that reach
// the engine.
#include "connect/protocol.h"

#include <cstring>

#include "connect/channel.h"
#include "connect/client.h"
#include "connect/compress.h"
#include "connect/forgetco.h"
#include "connect/protengine.h"
#include "connect/protmark.h"
#include "error/errors.h"
#include "persist/store.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methhook.h"
#include "runtime/systabs.h"
#include "runtime/tracing.h"
#include "type/recno.h"
#include "util/crypting.h"
#include "util/fastmem.h"

// The reserved objects as the program declares them. Setup checks them, takes their run-times and
// then empties all three, so after set-up only the stored run-times below are used.
Re2<Holder> Protocol_::connectivityholder;
Re2<Column> Protocol_::addresscolumn;
Re2<Column> Protocol_::portcolumn;
// Created by Setup and deleted by Shutdown. Every call in this file either tests it for null or
// goes through Engine(), which fails on null.
Protocol_Engine* Protocol_::engine = nullptr;
// Both are installed by the shell. While network is null, TierConnection answers false. When
// tokenreader is set, ProcessRead hands it each deciphered token and skips the engine's own
// parsing.
Recno_Ref (*Protocol_::network)() = nullptr;
void (*Protocol_::tokenreader)(Natural, char*, size_t) = nullptr;

namespace {

// Filled by the Activate calls in Setup and cleared in Shutdown. TierConnection builds the tier's
// connectivity record with the holder run-times and reads its port and address through the column
// run-times.
ColumnRunTime_Base* Protocol_addressruntime = nullptr;
ColumnRunTime_Base* Protocol_portruntime = nullptr;
HolderRunTime_Base* Protocol_stringruntime = nullptr;
HolderRunTime_Base* Protocol_naturalruntime = nullptr;
HolderRunTime_Base* Protocol_portholderruntime = nullptr;

// A required reserved object the program lacks: set-up cannot go on.
[[noreturn]] void Missing(const char* name) {
  WriteWarning("Protocol_::Setup - the program declares no \"%s\"", name);
  AssertFail(ERROR_MISMATCH, "connect/protocol", 36);
}

// Used by the calls that cannot answer without an engine (Insert, SoftReset, ResetAtStart,
// ProxyAnswer, Write). These fail with an internal error instead of doing nothing.
Protocol_Engine& Engine() {
  if (!Protocol_::engine) AssertFail(ERROR_INTERNAL, "connect/protocol", 40);
  return *Protocol_::engine;
}

}  // namespace

void Protocol_::ActivateAddressColumn(ColumnRunTime_Base* runtime) { Protocol_addressruntime = runtime; }
void Protocol_::ActivatePortColumn(ColumnRunTime_Base* runtime) { Protocol_portruntime = runtime; }
void Protocol_::ActivateStringHolder(HolderRunTime_Base* runtime) { Protocol_stringruntime = runtime; }
void Protocol_::ActivateNaturalHolder(HolderRunTime_Base* runtime) { Protocol_naturalruntime = runtime; }
void Protocol_::ActivatePortHolder(HolderRunTime_Base* runtime) { Protocol_portholderruntime = runtime; }

// Set-up twice without a shut-down in between fails. The engine exists and is registered before
// anything else. The id marks are read from their side file before the engine's own Setup runs,
// and the hooks are installed last.
void Protocol_::Setup() {
  if (engine) AssertFail(ERROR_INTERNAL, "connect/protocol", 52);
  engine = new Protocol_Engine();
  Alarm::Register(engine, 5);
  // The run-times that report their own changes ask the engine's tracing.
  RunTime_ProtocolVerbose = &Protocol_::Verbose;
  // The reserved objects are needed once the program talks to a server.
  if (!Tiers_All().empty()) {
    // The three objects are required only when at least one tier exists. A program without tiers
    // may lack them; the run-times then stay null and TierConnection answers false.
    if (connectivityholder.Empty()) Missing("Connectivity");
    if (addresscolumn.Empty()) Missing("Connectivity_Address");
    if (portcolumn.Empty()) Missing("Connectivity_Port");
  }
  // The string and natural holder run-times come from the two columns' types, and the port
  // holder's from the port column's holder.
  if (!addresscolumn.Empty() && !portcolumn.Empty()) {
    ActivateStringHolder(addresscolumn->TypeOf()->RunTime().Get());
    ActivateNaturalHolder(portcolumn->TypeOf()->RunTime().Get());
    ActivatePortHolder(portcolumn->HolderOf()->RunTime().Get());
    ActivateAddressColumn(addresscolumn->RunTime().Get());
    ActivatePortColumn(portcolumn->RunTime().Get());
  }
  connectivityholder = Re2<Holder>();
  addresscolumn = Re2<Column>();
  portcolumn = Re2<Column>();
  // The fast-memory pool that RemoveNode returns queue nodes to; Shutdown stops it.
  FastMemory<200>::Start();
  Crypting_SetFixed(Protocol_ReadFixedKey());
  Protocol_IdMarks::Setup();
  engine->Setup();
  // A flush of the data file first writes the changed connection states back through Flush.
  // Shutdown clears this hook before deleting the engine.
  Persistent::flushfirst = Flush;
  MethodRunTime_hooks.pendingreads = PendingReads;
  MethodRunTime_hooks.pendingreadswithoutfiler = PendingReadsWithoutFiler;
  // The endpoints, the forget readers and the built-ins in the layer below
  // reach the engine and the consumer through these. They stay installed
  // after shut-down: each call answers for a missing engine as a direct
  // call would.
  Communicable_enginehooks.write = Write;
  Forgetable_Consumer::Install();
  SystemColumn_protocolhooks = {Count,          PendingReadsWithoutFiler, PendingWrites,
                                PendingServers, PendingServerCounts,      MessageCount};
}

// The marks file is removed only when the shell's resetting hook is installed and answers true;
// otherwise it stays for the next run.
void Protocol_::Shutdown() {
  Persistent::flushfirst = nullptr;
  delete engine;
  engine = nullptr;
  Protocol_IdMarks::Shutdown(Protocol_shellhooks.resetting && Protocol_shellhooks.resetting());
  Protocol_addressruntime = nullptr;
  Protocol_portruntime = nullptr;
  Protocol_stringruntime = nullptr;
  Protocol_naturalruntime = nullptr;
  Protocol_portholderruntime = nullptr;
  FastMemory<200>::Stop();
}

// Always reports that no step was taken.
bool Protocol_::Step(bool, bool) { return false; }

void Protocol_::Flush() {
  if (engine) engine->FlushConnectionStatesCache();
}

bool Protocol_::Activity() { return engine && engine->activity; }

// Activity is cleared first, then the written changes are taken, and then the writes held for the
// data file are released.
void Protocol_::Written() {
  if (!engine) return;
  engine->activity = false;
  engine->TakeWritten();
  engine->ReleaseHeld();
}

void Protocol_::HoldWrites() {
  if (engine) engine->holdwrites = true;
}

bool Protocol_::WritesHeld() { return engine && engine->held; }

void Protocol_::FlushAllMessages() {
  if (engine) engine->FlushAllMessages();
}

// The version is not used. A cipher is made only when encryption is asked for and the channel is
// not already secure. Its seeds are the low 32 bits of seed0 and seed1, so seed0 = 0x100000005
// gives 5. It is handed to the engine with the connection.
void Protocol_::Insert(Channel* channel, Natural cid, Natural version, const char* name, Natural backendcount,
                       uint64_t seed0, uint64_t seed1, bool encrypt, bool compress, bool foldpending,
                       Natural usecount) {
  (void)version;
  // Insert may send at once: the cipher is in place before.
  Crypting* crypting =
      encrypt && !channel->IsSecure() ? new Crypting(uint32_t(seed0), uint32_t(seed1)) : nullptr;
  Engine().Insert(channel, cid, name, backendcount, compress, foldpending, usecount, crypting);
}

bool Protocol_::Alive(Natural cid) { return engine && engine->Live(cid) != nullptr; }

// Without an engine, or for a connection that is not live, nothing happens; a live one is saved,
// then deleted.
void Protocol_::Delete(Natural cid) {
  if (Alive(cid)) engine->SaveAndDelete(cid);
}

// Only a live connection flagged suspended is deleted, with a warning. The answer tells whether it
// was.
bool Protocol_::IfSuspendedDisconnect(Natural cid) {
  Protocol_Connection* connection = engine ? engine->Live(cid) : nullptr;
  if (!connection || !connection->suspended) return false;
  WriteWarning("Deleting suspended connection");
  engine->SaveAndDelete(cid);
  return true;
}

void Protocol_::SoftReset(Natural cid) { Engine().SoftReset(cid); }
void Protocol_::ResetAtStart(Natural cid) { Engine().ResetAtStart(cid); }

bool Protocol_::TierConnection(const char* tier, StdString& address, Natural& port, StdString* host) {
  if (!network || !Protocol_portholderruntime) return false;
  Recno_Ref record = network();
  if (record.IsNull()) return false;
  Recno_Ref name = Protocol_stringruntime->CreateString(String(tier, uint32_t(std::strlen(tier))));
  Recno_Ref connectivity = Protocol_portholderruntime->CreateBuild(record, name);
  Recno_Ref portvalue = Protocol_portruntime->GetStatic2(connectivity, nullptr);
  if (portvalue.IsNull()) return false;
  port = portvalue->GetNatural();
  Recno_Ref addressvalue = Protocol_addressruntime->GetStatic2(connectivity, nullptr);
  if (addressvalue.IsNull()) return false;
  String text = addressvalue->GetString();
  // A null string pointer reads as empty text.
  StdString whole(text.Str() ? text.Str() : "", text.Length());
  static const char HTTP[] = "http://";
  if (whole.compare(0, sizeof HTTP - 1, HTTP) == 0) {
    whole.erase(0, sizeof HTTP - 1);
    if (host) *host = whole;
  }
  address = whole;
  return true;
}

void Protocol_::ProcessRead(Natural cid, size_t magic, char* data, size_t size) {
  if (engine) engine->ProcessRead(cid, magic, data, size);
}

void Protocol_::ProcessReads(Natural cid, size_t magic, const QList<QByteArray>& tokens) {
  // Each token is copied and detached, so data() is a writable buffer of its own. ProcessRead
  // deciphers in place, and the caller's list stays unchanged.
  for (QByteArray token : tokens) {
    token.detach();
    ProcessRead(cid, magic, token.data(), size_t(token.size()));
  }
}

void Protocol_::ProcessBroken(Natural cid, size_t magic) {
  if (engine) engine->ProcessBroken(cid, magic);
}

void Protocol_::ProxyAnswer(Natural cid, uint8_t backend) { Engine().ProxyAnswer(cid, backend); }

void Protocol_::Write(Communicable_Writable* endpoint, WriteToken* token, MessageType type, Natural cid,
                      uint8_t backend) {
  Engine().Write(endpoint, token, type, cid, backend);
}

// Each counter answers 0 without an engine. Setup installs them for the system columns.
Natural Protocol_::Count() { return engine ? engine->Count() : 0; }
Natural Protocol_::PendingReads() { return engine ? engine->State().pendingreads : 0; }
Natural Protocol_::PendingReadsWithoutFiler() {
  return engine ? engine->State().pendingreads_without_filer : 0;
}
Natural Protocol_::PendingWrites() { return engine ? engine->State().pendingwrites : 0; }
Natural Protocol_::PendingServers() { return engine ? engine->State().pendingservers : 0; }
Natural Protocol_::PendingServerCounts() { return engine ? engine->PendingServerCounts() : 0; }
Natural Protocol_::MessageCount() { return engine ? engine->State().messagecount : 0; }
