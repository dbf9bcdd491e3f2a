#include "common/note.h"

#include <cstdio>
#include <string>

namespace fennick {

void note(std::string_view text) {
  std::string line = "fennick: ";
  line.append(text).push_back('\n');
  // Standard error is unbuffered: one call, so that lines of two threads
  // never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace fennick
