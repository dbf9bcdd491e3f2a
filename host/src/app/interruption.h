#pragma once
// Ctrl-C, a closed console or `kill` while fennick-check runs: the run is
// told to stop, so that the browser is ended and a temporary profile removed
// by the ordinary way out instead of being left behind by a killed process.
// A second Ctrl-C on POSIX ends the program at once, as users expect.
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
