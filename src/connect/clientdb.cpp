// The store of the signatures servers assigned, by origin.
#include "connect/clientdb.h"

#include "error/errors.h"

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
  out.Write(0u);
}

Client_Signature Client_Database::GetSignature(Natural origin) {
  const Client_Signatures& all = signature.Get();
  auto it = all.records.find(origin);
  return it == all.records.end() ? Client_Signature() : it->second;
}

void Client_Database::PutSignature(Natural origin, Natural value, Natural seed, Natural backendcount,
                                   bool foldpending) {
  Client_Signatures& all = signature.GetDirty();
  if (all.records.count(origin)) WriteWarning("Replacing the signature held for %u", origin);
  Client_Signature& record = all.records[origin];
  record.signature = value;
  record.seed = seed;
  record.backends = (backendcount & 0x7FFFFFFF) | (foldpending ? 0x80000000 : 0);
}

void Client_Database::ResetSignature(Natural origin) { signature.GetDirty().records.erase(origin); }
