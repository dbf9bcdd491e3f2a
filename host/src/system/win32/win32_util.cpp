/*
 * Turns Win32 results into owned or plain values: failure yields an empty key, string or optional,
 * and an error code becomes text through system_message, then win32_error_text, then
 * win32_failure.
 */
#include "system/win32/win32_util.h"

#include "system/win32/wide.h"

namespace fennick {

RegistryKey open_registry_key(HKEY root, const wchar_t* path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, access, &key) != ERROR_SUCCESS) return {};
  return RegistryKey(key);
}

std::wstring executable_folder() {
  std::wstring exe = fetch_path([](wchar_t* b, DWORD n) {
    const DWORD got = GetModuleFileNameW(nullptr, b, n);
    // A truncated name comes back as the full buffer: ask for a bigger one.
    return got == n ? n : got;
  });
  // The separator goes too: C:\App\a.exe gives C:\App, but C:\a.exe gives C: without its root
  // backslash.
  const auto slash = exe.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  exe.resize(slash);
  return exe;
}

std::optional<std::string> system_message(std::uint32_t code) {
  LocalMemory<wchar_t> text;
  // The system allocates the buffer and writes its address through the cast pointer; inserts such
  // as %1 stay as they are, since no arguments are passed.
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
  if (n == 0 || !text) return std::nullopt;
  std::wstring message(text.get(), n);
  // System messages usually end in a line break, which would split the text before the "(os error
  // 5)" suffix.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return std::nullopt;
  return narrow(message);
}

std::string win32_error_text(std::uint32_t code) {
  return system_message(code).value_or("Unknown error") + " (os error " + std::to_string(code) + ")";
}

Failure win32_failure(std::uint32_t code) { return Failure{win32_error_text(code), code}; }

}  // namespace fennick
