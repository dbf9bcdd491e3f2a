#pragma once
// UTF-8 inside the program, UTF-16 at the Win32 border.
#include <string>
#include <string_view>

namespace fennick {

// Ill-formed input becomes U+FFFD, as the system's converter does it.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace fennick
