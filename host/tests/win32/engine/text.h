#pragma once
// Text the engine's log and scenario need; UTF-16 and UTF-8 convert as the
// program converts them (platform/win32/wide.h).
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/wide.h"

namespace fennick::wv2::engine {

// A JSON string literal, quotes included.
std::string json_string(std::string_view s);
std::string hex(std::string_view bytes);
std::string hresult_hex(HRESULT hr);
// Empty when unset.
std::wstring environment(const wchar_t* name);

}  // namespace fennick::wv2::engine
