#include "platform/win32/win32_util.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/path.h"
#include "platform/win32/wide.h"

namespace fennick {

RegistryKey open_registry_key(HKEY root, const wchar_t* path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, access, &key) != ERROR_SUCCESS) return {};
  return RegistryKey(key);
}

std::optional<std::wstring> registry_string(HKEY key, const wchar_t* name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
      return std::nullopt;
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;  // grew in between
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    value.resize(got / sizeof(wchar_t));
    value.resize(std::min(value.size(), value.find(L'\0')));
    return value;
  }
  return std::nullopt;
}

std::wstring executable_path() {
  return fetch_path([](wchar_t* b, DWORD n) {
    const DWORD got = GetModuleFileNameW(nullptr, b, n);
    // A truncated name comes back as the full buffer: ask for a bigger one.
    return got == n ? n : got;
  });
}

std::wstring executable_folder() { return parent_folder(executable_path()); }

std::optional<std::string> system_message(std::uint32_t code) {
  LocalMemory<wchar_t> text;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
  if (n == 0 || !text) return std::nullopt;
  std::wstring message(text.get(), n);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return std::nullopt;
  return narrow(message);
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  // 32,767 characters is the most a variable can hold.
  std::wstring value(32768, L'\0');
  const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (n == 0 || n >= value.size()) return std::nullopt;
  value.resize(n);
  return value;
}

std::string system_error_text(std::uint32_t code) {
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;  // HRESULT_FROM_WIN32
  if ((code & 0x80000000u) != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    const auto message = system_message(code);
    return message ? *message + " (" + hex + ")" : std::string(hex);
  }
  return system_message(code).value_or("Unknown error") + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() { return system_error_text(static_cast<std::uint32_t>(GetLastError())); }

Failure system_failure(std::uint32_t code) { return Failure{system_error_text(code), FailureKind::kOther, code}; }

}  // namespace fennick
