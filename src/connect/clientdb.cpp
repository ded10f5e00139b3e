// The store of the signatures servers assigned, by origin.
#include "connect/clientdb.h"

#include "connect/protmark.h"
#include "error/errors.h"

// Reads origin, signature, seed and backends quadruples until it meets origin 0 or the stream
// fails. A repeated origin overwrites the earlier record. A read that fails partway leaves that
// record partly filled.
Client_Signatures::Client_Signatures(Readable& in, const Structure*) {
  for (;;) {
    Natural origin = 0;
    in.Read(origin);
    if (origin == 0 || !in.IsOk()) return;
    Client_Signature& record = records[origin];
    in.Read(record.signature);
    in.Read(record.seed);
    in.Read(record.backends);
  }
}

void Client_Signatures::Write(Writable& out) const {
  for (const auto& [origin, record] : records) {
    out.Write(unsigned(origin));
    out.Write(unsigned(record.signature));
    out.Write(unsigned(record.seed));
    out.Write(unsigned(record.backends));
  }
  // The closing 0 ends the loop in the reading constructor, so origin 0 can never be stored.
  out.Write(0u);
}

namespace {

Client_Signature FromIdentity(const Protocol_Identity& identity) {
  Client_Signature record;
  record.signature = identity.signature;
  record.seed = identity.seed;
  record.backends = identity.backends;
  return record;
}

}  // namespace

// The side file's identity is consulted first, because it is synced before use while the data file
// is written only at commits.
Client_Signature Client_Database::GetSignature(Natural origin) {
  Protocol_Identity identity;
  if (Protocol_IdMarks::Identity(origin, identity)) return FromIdentity(identity);
  const Client_Signatures& all = signature.Get();
  auto it = all.records.find(origin);
  return it == all.records.end() ? Client_Signature() : it->second;
}

void Client_Database::PutSignature(Natural origin, Natural value, Natural seed, Natural backendcount,
                                   bool foldpending) {
  if (GetSignature(origin).signature != 0) WriteWarning("Replacing the signature held for %u", origin);
  Client_Signatures& all = signature.GetDirty();
  Client_Signature& record = all.records[origin];
  record.signature = value;
  record.seed = seed;
  // The count keeps its low 31 bits, and bit 31 carries the flag. For example, 3 backends with a
  // fold pending give 0x80000003.
  record.backends = (backendcount & 0x7FFFFFFF) | (foldpending ? 0x80000000 : 0);
  Protocol_IdMarks::SetIdentity(origin, Protocol_Identity{record.signature, record.seed, record.backends});
}

void Client_Database::ResetSignature(Natural origin) {
  // The signature being reset is recorded in the side file before the record is erased. Reconcile
  // compares against it later.
  Protocol_IdMarks::SetReset(origin, GetSignature(origin).signature);
  signature.GetDirty().records.erase(origin);
}

bool Client_Database::Reconcile(Natural origin) {
  Protocol_Identity identity;
  if (!Protocol_IdMarks::Identity(origin, identity)) return false;
  const Client_Signatures& all = signature.Get();
  auto it = all.records.find(origin);
  const Natural stored = it == all.records.end() ? 0 : it->second.signature;
  Natural from = 0;
  // A reset is still to be done when the side file reset from a nonzero signature that the data
  // file still holds. For example, a reset from 12 with 12 still stored returns true.
  const bool reset = Protocol_IdMarks::ResetFrom(origin, from) && from != 0 && stored == from;
  const Client_Signature held = FromIdentity(identity);
  // When the data file already agrees with the side file, nothing is made dirty. With no stored
  // record, agreement means the side file holds signature 0.
  if (it == all.records.end() ? held.signature == 0
                              : it->second.signature == held.signature && it->second.seed == held.seed &&
                                    it->second.backends == held.backends)
    return reset;
  Client_Signatures& dirty = signature.GetDirty();
  // An identity with signature 0 removes the record; any other identity replaces it.
  if (held.signature == 0)
    dirty.records.erase(origin);
  else
    dirty.records[origin] = held;
  return reset;
}
