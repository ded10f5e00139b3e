// Shareable: the registry of the column kinds that own common sub-columns.
// It is opened at process start, before the program is loaded, and closed at
// the end of set-up, when no such column may be left.
#pragma once

class Shareable {
 public:
  // Enters the column into the registry, which must be open.
  Shareable();
  virtual ~Shareable();
  Shareable(const Shareable&) = delete;
  Shareable& operator=(const Shareable&) = delete;

  // Opens the registry; opening it twice is an internal error.
  static void Start();
  // Closes the registry; no shareable column may be left.
  static void Stop();
};
