// Change notices: the part of an imported object that a server's notice
// reaches (Forgetable_Readable), and the one consumer that files answered
// instances under the server's dependency numbers, asks for missed notices
// and makes the named instances forget their local answers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "persist/rw.h"
#include "type/recno.h"
#include "util/registry.h"
#include "util/fastmem.h"

class Compressable_Context;

// The change-notice consumer as the readers reach it, installed at the
// protocol engine's set-up (connect/forgetco): make makes it unless it
// exists, drop takes it away; save files an instance of the reader with
// that forget id under the numbers (strictly ascending), reset drops an
// origin's registrations, start asks the origin's backends for the notices
// they missed. Each does nothing while no consumer exists; until the hooks
// are installed, readers make none.
struct Forgetable_ConsumerHooks {
  void (*make)() = nullptr;
  void (*drop)() = nullptr;
  void (*save)(const Recno_Ref& instance, Natural origin, uint8_t backend, Natural forgetid,
               const std::vector<Natural>& numbers) = nullptr;
  void (*reset)(Natural origin) = nullptr;
  void (*start)(Natural origin) = nullptr;
};
extern Forgetable_ConsumerHooks Forgetable_consumerhooks;

class Forgetable_Readable : public Convertable<Forgetable_Readable> {
 public:
  // Takes the next forget id (1, 2, 3 … in construction order) and creates
  // the consumer when none exists.
  explicit Forgetable_Readable(std::string_view name);
  // Takes the consumer along and starts the forget ids again.
  ~Forgetable_Readable() override;

  // Drops the local answer for the instance.
  virtual void Forget(const Recno_Ref& instance) = 0;
  // Reads one instance in its disk form.
  virtual Recno_Ref ReadInstance(Readable& in) = 0;

  // Reads an answer's dependency list into the scratch list: true when its
  // closing 0 was reached, false at the first number not above the one
  // before (nothing further is read).
  static bool ReadDependencies(Readable& in);
  // Files the instance under the scratch list for this object.
  void Save(const Recno_Ref& instance, Natural origin, uint8_t backend);
  // Drops every registration of the origin.
  static void ResetDependencies(Natural origin);
  // Asks the origin's registered backends for the notices missed.
  static void ClientStarted(Natural origin);

  const StdString& Name() const { return frname; }

 private:
  StdString frname;
};
