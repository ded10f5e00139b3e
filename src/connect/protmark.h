// Id marks, the high-water marks of message ids and the identities the servers
// assigned: for each connection id, a number no id handed out lies above,
// and the signature, seed and backends word the client presents. They live
// in a small file beside the data file, synced before an id past the mark
// or a message under a new identity goes out, so that after a crash that
// lost the data file's last writes no id the server may have seen is made
// again and the restart presents the identity the server last assigned.
#pragma once

#include <map>
#include <string>

#include "type/natural.h"

// An identity as the side file holds it; signature 0: none (the connection
// was reset and has had no new one since).
struct Protocol_Identity {
  Natural signature = 0;
  Natural seed = 0;
  Natural backends = 0;  // the backend count in bits 0 to 30, fold pending in bit 31
  bool operator==(const Protocol_Identity&) const = default;
};

class Protocol_IdMarks {
 public:
  // Ids are reserved this many at a time.
  static constexpr Natural STEP = 1000;

  // Reads the marks of the data file of this version in the working
  // directory; a missing or damaged file gives none.
  static void Setup();
  // Forgets the marks; remove: the file goes too (the data file does).
  static void Shutdown(bool remove);

  // Makes sure id lies below the connection's mark, raising and syncing the
  // file first when it does not.
  static void Reserve(Natural cid, Natural id);
  // The connection's mark; 0 when it has none.
  static Natural Mark(Natural cid);
  // Every connection id with an entry.
  static std::map<Natural, Natural> All();
  // The connection's ids start again from nothing (a soft reset).
  static void Clear(Natural cid);

  // The identity the file holds for the connection; false when it holds
  // none (the data file's then stands).
  static bool Identity(Natural cid, Protocol_Identity& out);
  // Records the identity and syncs the file before returning.
  static void SetIdentity(Natural cid, const Protocol_Identity& identity);
  // Records that the connection's identity, queue and state were dropped
  // (a soft reset) while it held signature from (0: none), and syncs the
  // file. A data file that still holds that signature was written before
  // the reset.
  static void SetReset(Natural cid, Natural from);
  // The signature the connection's last reset dropped; false when none was
  // recorded.
  static bool ResetFrom(Natural cid, Natural& from);

  // The file's path.
  static std::string Path();

 private:
  static void Save();
};
