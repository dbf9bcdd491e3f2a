#pragma once
// What the Windows parts of the program share: the owners of kernel,
// registry, module and local-memory handles, this executable's folder, the
// environment, and the one text of a system error.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/unique_handle.h"

namespace fennick {

// Win32 answers a failed open with null or with INVALID_HANDLE_VALUE,
// depending on the function: neither is owned.
struct KernelHandleTraits {
  using type = HANDLE;
  static HANDLE empty() noexcept { return nullptr; }
  static bool valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void release(HANDLE h) noexcept { CloseHandle(h); }
};
using Handle = UniqueHandle<KernelHandleTraits>;

struct RegistryKeyTraits {
  using type = HKEY;
  static HKEY empty() noexcept { return nullptr; }
  static void release(HKEY key) noexcept { RegCloseKey(key); }
};
using RegistryKey = UniqueHandle<RegistryKeyTraits>;

struct ModuleTraits {
  using type = HMODULE;
  static HMODULE empty() noexcept { return nullptr; }
  static void release(HMODULE module) noexcept { FreeLibrary(module); }
};
using Module = UniqueHandle<ModuleTraits>;

// What the system allocated for us with LocalAlloc (FormatMessage's buffer,
// CommandLineToArgvW's array).
template <class T>
struct LocalMemoryTraits {
  using type = T*;
  static T* empty() noexcept { return nullptr; }
  static void release(T* memory) noexcept { LocalFree(memory); }
};
template <class T>
using LocalMemory = UniqueHandle<LocalMemoryTraits<T>>;

// `root`\`path` opened with `access`; owns nothing when it cannot be opened.
RegistryKey open_registry_key(HKEY root, const wchar_t* path, REGSAM access);

// The REG_SZ value `name` of `key`; nothing when it is missing or of another
// type. The registry does not promise a terminating NUL, so the length comes
// from the byte count; a NUL inside ends the text, as it does for every reader
// that takes the value as a C string.
std::optional<std::wstring> registry_string(HKEY key, const wchar_t* name);

// A Win32 "get a path into a buffer" call, retried with the size it asks for;
// empty when it fails.
template <class Call>
std::wstring fetch_path(Call call) {
  std::wstring buf(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD n = call(buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2 > n ? buf.size() * 2 : std::size_t{n} + 1);
  }
  return {};
}

// The running executable's full path; empty when it cannot be determined.
std::wstring executable_path();

// The folder of the running executable, without a trailing backslash; empty
// when it cannot be determined.
std::wstring executable_folder();

// The value of environment variable `name`; nothing when it is unset or
// empty.
std::optional<std::wstring> environment_variable(const wchar_t* name);

// The system's message for `code` (a Win32 error or an HRESULT), its trailing
// line breaks and spaces removed; nothing when the system has none.
std::optional<std::string> system_message(std::uint32_t code);

// The one text of a system error: "Access is denied. (os error 5)", the
// system's message and the Win32 error code. An HRESULT that wraps a Win32
// error reads the same; any other HRESULT keeps its hexadecimal form,
// "Class not registered (0x80040154)", or that alone when the system has no
// message for it.
std::string system_error_text(std::uint32_t code);

// The text of the calling thread's last error (GetLastError).
std::string last_error_text();

// The failure for Win32 error `code`: its text and the number itself.
Failure system_failure(std::uint32_t code);

}  // namespace fennick
