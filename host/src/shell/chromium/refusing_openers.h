#pragma once
// What the browser finds when it would start another program by itself (the
// desktop's opener for a mailto: link or a custom scheme): programs of ours
// that refuse everything, first on its PATH.
#include <string>

#include "common/result.h"

namespace fennick::chromium {

// The programs the browser hands addresses on with.
inline constexpr const char* kOpenerNames[] = {"xdg-open", "xdg-email"};

// Makes (afresh) `<profile_dir>/openers`, holding for each name a program
// that starts nothing and fails; returns the folder.
Result<std::string> refusing_openers(const std::string& profile_dir);

// The browser's PATH: `openers` first, then the absolute entries of
// `search` (colon-separated), so that every other program is found as before.
std::string browser_path(const std::string& openers, const std::string& search);

}  // namespace fennick::chromium
