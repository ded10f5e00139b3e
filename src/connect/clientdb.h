// Signature store: the signatures the servers assigned to this client, one
// record per origin, kept in the store "SIGNATURE" across restarts: the
// signature, the seed sent with it and the backends word (the backend count in
// bits 0 to 30, the fold-pending flag in bit 31). Each change goes to the id
// side file first, synced before anything is sent under it: the data file is
// written only at commits, and after a crash the side file's identity stands.
#pragma once

#include <map>

#include "persist/store_tables.h"
#include "type/natural.h"
#include "util/distinct.h"

struct Client_Signature {
  Natural signature = 0;
  Natural seed = 0;
  Natural backends = 0;

  Natural BackendCount() const { return backends & 0x7FFFFFFF; }
  bool FoldPending() const { return (backends & 0x80000000) != 0; }
};

// The stored value: for each origin in ascending order four naturals
// (origin, signature, seed, backends word), then a 0.
struct Client_Signatures {
  typedef Store_Placeholder Structure;
  std::map<Natural, Client_Signature> records;

  Client_Signatures() = default;
  Client_Signatures(Readable& in, const Structure*);
  void Write(Writable& out) const;
  uint32_t DiskSize() const { return uint32_t(16 * records.size() + 4); }
  uint32_t Hash() const { return 0; }
  void Flush() {}
};

class Client_Database : public Distinct {
 public:
  Store_Variable<Client_Signatures> signature{"SIGNATURE"};

  // The origin's record; all zero when it has none.
  Client_Signature GetSignature(Natural origin);
  // Records a signature the server assigned; a record the origin had is
  // replaced (its seed no longer matches the server's).
  void PutSignature(Natural origin, Natural signature, Natural seed, Natural backendcount, bool foldpending);
  // Forgets the origin's record.
  void ResetSignature(Natural origin);
  // At start: the data file's record takes the side file's identity where
  // they differ. True when the side file holds a reset that the data file
  // was written before: its stored queue and state are to be dropped.
  bool Reconcile(Natural origin);
};
