#pragma once
// Where the browser program is: the names a Chromium browser goes by, looked
// up on PATH by the one rule every program is found by.
#include <optional>
#include <string>

namespace fennick::chromium {

// The names a Chromium browser goes by, in the order they are looked for.
inline constexpr const char* kChromiumNames[] = {"chromium", "chromium-browser", "google-chrome",
                                                 "google-chrome-stable"};

// The browser executable on `path` (colon-separated) under the first of those
// names found, by the one rule every program is found by (find_program).
std::optional<std::string> find_chromium(const std::string& path);

}  // namespace fennick::chromium
