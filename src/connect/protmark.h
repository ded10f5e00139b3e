// The high-water marks of message ids: for each connection id, a number no
// id handed out lies above. They live in a small file beside the data file,
// synced before an id past the mark goes out, so that after a crash that
// lost the data file's last writes no id the server may have seen is made
// again.
#pragma once

#include <map>
#include <string>

#include "type/natural.h"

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
  // Every connection id with a mark.
  static const std::map<Natural, Natural>& All();
  // The connection starts again from nothing (a soft reset).
  static void Clear(Natural cid);

  // The file's path.
  static std::string Path();

 private:
  static void Save();
};
