#include "system/win32/program_lookup.h"

#include <utility>
#include <vector>

#include "platform/win32/path.h"
#include "platform/win32/win32_util.h"

namespace fennick {
namespace {

std::wstring windows_folder() { return fetch_path(GetWindowsDirectoryW); }

std::wstring path_variable() {
  return fetch_path([](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(L"PATH", b, n); });
}

bool is_file(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool has_extension(const std::wstring& name) { return file_name(name).find(L'.') != std::wstring::npos; }

bool same_name(const std::wstring& a, const wchar_t* b) {
  return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

// PATH entries that name a folder on their own: a relative one would be
// looked up from the current folder, which is wherever the user started us.
std::vector<std::wstring> absolute_path_entries() {
  std::vector<std::wstring> dirs;
  const std::wstring path = path_variable();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring entry = path.substr(start, end - start);
    // PATH entries may carry quotes around folders with a ';' or spaces.
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    if (is_full_path(entry)) dirs.push_back(std::move(entry));
    start = end + 1;
  }
  return dirs;
}

}  // namespace

std::wstring system_folder() { return fetch_path(GetSystemDirectoryW); }

// Where a program of the probes comes from. Never from this executable's own
// folder nor from the current one: both are typically Downloads, where any
// page can leave a cmd.exe or powershell.exe. The command interpreter is the
// system's own; PowerShell is where every Windows 10 and 11 keeps it, and
// only when it is missing there is it sought in the system folder, the
// Windows folder and the absolute PATH entries, in that order.
std::optional<std::wstring> find_program(const std::wstring& program) {
  std::wstring name = program;
  if (!has_extension(name)) name += L".exe";
  if (name.find_first_of(L"\\/:") != std::wstring::npos) {
    if (is_file(name)) return name;
    return std::nullopt;
  }

  const std::wstring system = system_folder();
  std::vector<std::wstring> dirs;
  if (same_name(name, L"cmd.exe")) {
    dirs = {system};
  } else {
    if (same_name(name, L"powershell.exe") && !system.empty()) {
      dirs.push_back(join_path(system, L"WindowsPowerShell\\v1.0"));
    }
    dirs.push_back(system);
    dirs.push_back(windows_folder());
    for (auto& entry : absolute_path_entries()) dirs.push_back(std::move(entry));
  }
  for (const auto& dir : dirs) {
    if (dir.empty()) continue;
    std::wstring candidate = join_path(dir, name);
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace fennick
