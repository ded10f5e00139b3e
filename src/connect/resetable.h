// The reset registry: every run-time object whose data belong to one server
// tier registers under the tier's origin, so that a soft reset of the tier
// can ask whether any of them holds writable data and then reset them all.
#pragma once

#include "type/natural.h"
#include "util/distinct.h"

class Resetable : public Distinct {
 public:
  explicit Resetable(Natural origin);
  ~Resetable() override;
  Resetable(const Resetable&) = delete;
  Resetable& operator=(const Resetable&) = delete;

  // The object holds data that local changes can reach.
  virtual bool CanWrite() = 0;
  // Forgets what was received from the tier.
  virtual void Reset() = 0;

  // Whether an object of the origin can write, asked in registration order.
  static bool WritableOrigin(Natural origin);
  // Resets every object of the origin, in registration order.
  static void ResetOrigin(Natural origin);

  const Natural origin;
};
