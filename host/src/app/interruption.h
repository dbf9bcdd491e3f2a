#pragma once
// Ctrl-C, a closed console or terminal (SIGHUP) or `kill` while fennick-check
// runs: the run is told to stop, so that the browser is ended and a temporary
// profile removed by the ordinary way out instead of being left behind by a
// killed process. A repeated signal does not cut that short: the way out
// takes a moment, and a program killed on the way leaves its folders behind.
#include <string>

namespace fennick {

class Interruption {
 public:
  // Installs the handlers for the lifetime of this object (one at a time).
  Interruption();
  ~Interruption();
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  // Whether a stop was asked for since construction.
  static bool requested();
  // What asked for it, e.g. "SIGINT" or "Ctrl-C".
  static std::string what();
};

}  // namespace fennick
