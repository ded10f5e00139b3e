// The change-notice consumer: one for the whole program, made by the first
// forget reader. It files answered instances under the server's dependency
// numbers ("FORGET-I", "FORGET-D"), keeps the registered (origin, backend)
// pairs with the stamp of their last notice ("FORGET-B"), asks a backend for
// the notices it missed ("CHANGES-QUESTION") and applies the notices it
// receives ("CHANGES-ANSWER"): every instance filed under a number in the
// notice's ranges forgets its answer, and its entry and keys go.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "connect/endpoint.h"
#include "connect/forgetdb.h"
#include "persist/store_tables.h"

class Forgetable_Consumer : public Communicable_Writable, public Communicable_Readable {
 public:
  Forgetable_Consumer();

  // Installs the readers' hooks (connect/forget.h): from then on the first
  // reader makes the consumer and the first one destroyed takes it along.
  static void Install();

  // Files the instance of the reader with that forget id under the numbers
  // (strictly ascending), registering (origin, backend) when it is new.
  void Save(const Recno_Ref& instance, Natural origin, uint8_t backend, Natural forgetid,
            const std::vector<Natural>& numbers);
  // Applies a notice: n, n ranges (first, last), the new stamp.
  std::pair<bool, WriteToken*> Read(Compressable_Context& context, bool compress, Readable& in, bool readonly,
                                    Recno_Ref& instance, Natural& version, Recno_Ref& instance2) override;
  // Asks every registered backend of the origin, 0 to 255, for what it missed.
  void Start(Natural origin);
  // Drops every registration of the origin with its keys and entries.
  void Reset(Natural origin);

  // Instance entries by the number Push hands out.
  Store_SimplePrimary<Forgetable_Instance> instances{"FORGET-I", true};
  // Keys (registration number, dependency number, entry number).
  Store_Primary<Record_Natural3, Record_Empty> dependencies{"FORGET-D", true, true};
  Store_Variable<Forgetable_Backends> backends{"FORGET-B"};

 private:
  // Sends "CHANGES-QUESTION" with the stamp.
  void Ask(Natural origin, uint8_t backend, Natural stamp);
  // The keys of the registration whose dependency number lies in one of the
  // ranges (sorted by first, then last; none empty), each once.
  std::vector<Record_Natural3> Collect(Natural registration,
                                       const std::vector<std::pair<Natural, Natural>>& ranges);
  // Every key of the registration (forentry 0), or only those of the entry.
  std::vector<Record_Natural3> KeysOf(Natural registration, Natural forentry);
  void DeleteKey(const Record_Natural3& key, bool mustexist);
  // Reads the entry, deletes its keys that are left and frees it; forget:
  // then tells its reader. An entry that names no reader of this run is only
  // dropped from the keys.
  void Drop(Natural registration, Natural entry, bool forget);
  // Deletes the registration's keys, which must exist, then drops each entry
  // they name once.
  void Unfile(Natural registration, const std::vector<Record_Natural3>& keys, bool forget);
};

// The consumer while a forget reader exists; else null.
extern Forgetable_Consumer* Forgetable_consumer;
