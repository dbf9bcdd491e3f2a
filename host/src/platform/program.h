#pragma once
// What every platform answers when the program it is asked to start is
// nowhere it may be taken from.
#include <string_view>

namespace fennick {

inline constexpr std::string_view kProgramNotFound = "program not found";

}  // namespace fennick
