#pragma once
// Dotted version numbers ("131.0.2903.70").
#include <string_view>

namespace fennick {

// Compares dotted version numbers part by part as numbers, a missing part
// counting as 0: -1, 0 or 1. Text that is not a number counts as 0 too. Time
// linear in the lengths.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace fennick
