#pragma once
// Where a program the probes start comes from: the system's folders, never
// this executable's folder or the current one (a Downloads folder, often,
// where anything may have been dropped).
#include <optional>
#include <string>

namespace fennick {

// GetSystemDirectoryW; empty when it cannot be determined.
std::wstring system_folder();

// The full path of `program` (".exe" added to a bare name); nothing when no
// allowed folder has it.
std::optional<std::wstring> find_program(const std::wstring& program);

}  // namespace fennick
