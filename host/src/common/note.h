#pragma once
// A note for whoever reads the program's standard error (a terminal, a
// desktop's log): something went wrong that the program carries on past.
#include <string_view>

namespace fennick {

// Writes "fennick: ", `text` and a line break to standard error, as one write.
void note(std::string_view text);

}  // namespace fennick
