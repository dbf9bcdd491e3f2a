#pragma once
// Text conversions the engine's log and scenario need.
#include <windows.h>

#include <string>
#include <string_view>

namespace fennick::wv2::engine {

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);
// A JSON string literal, quotes included.
std::string json_string(std::string_view s);
std::string hex(std::string_view bytes);
std::string hresult_hex(HRESULT hr);
// Empty when unset.
std::wstring environment(const wchar_t* name);

}  // namespace fennick::wv2::engine
