#pragma once
// Helpers of the Windows-only suites, which run under Wine.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick::testing {

// The folder of the running test program, where the build puts our own
// powershell.exe.
inline std::wstring test_program_folder() { return executable_folder(); }

// Sets (or, with nothing, removes) an environment variable for the scope;
// the previous state comes back.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::optional<std::wstring>& value)
      : name_(name), old_(environment_variable(name)) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// Writes `value` and its terminating NUL (NULs inside it as they are) as
// REG_SZ `name` of `root`\`path` in the registry view `view` (KEY_WOW64_32KEY,
// or 0 for the native one), creating the key; false when it cannot.
inline bool set_registry_string(HKEY root, const std::wstring& path, const std::wstring& name,
                                const std::wstring& value, REGSAM view) {
  RegistryKey key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
         ERROR_SUCCESS;
}

// Removes `root`\SOFTWARE\`subkey` with everything below it, in the 32-bit view.
inline void remove_registry_tree_32(HKEY root, const wchar_t* subkey) {
  RegistryKey software;
  if (RegOpenKeyExW(root, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, software.put()) == ERROR_SUCCESS) {
    RegDeleteTreeW(software.get(), subkey);
  }
}

// The registry as the WebView2 loader reads it, for the length of one test:
// every channel's registration (per user and per machine, in the 32-bit view
// where the installers write them) and the administrator's policies are gone
// before and after it.
class WebView2RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }

  static void clean() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      remove_registry_tree_32(root, L"Microsoft\\EdgeUpdate");
      RegDeleteTreeW(root, L"SOFTWARE\\Policies\\Microsoft\\Edge");
    }
  }
  static void set(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value,
                  REGSAM view = KEY_WOW64_32KEY) {
    EXPECT_TRUE(set_registry_string(root, path, name, value, view));
  }
};

// One of our fake tools in place of a program of the system for the scope
// (cmd.exe in the system folder, say: the one place the program takes it
// from). The system's own waits beside it as "<name>.fennick-original" and
// comes back at the end, also when the test failed; a test process that died
// before that leaves the copy behind, and the next replacement puts it back
// before anything else.
//
// Wine starts its own built-in cmd.exe from the system folder whatever file
// lies there, unless its DLL overrides ask for the file ("native"); the
// registry's list is read at every start, the environment's only when a
// process begins. Windows has no such list.
class ReplacedProgram {
 public:
  ReplacedProgram(const std::wstring& folder, const std::wstring& name, const std::wstring& replacement)
      : path_(folder + L"\\" + name), kept_(path_ + L".fennick-original"), name_(name) {
    restore();
    had_original_ = GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (had_original_ && !MoveFileExW(path_.c_str(), kept_.c_str(), 0)) return;
    in_place_ = CopyFileW(replacement.c_str(), path_.c_str(), FALSE) != 0;
    if (in_place_) set_override(true);
  }
  ReplacedProgram(const ReplacedProgram&) = delete;
  ReplacedProgram& operator=(const ReplacedProgram&) = delete;
  ~ReplacedProgram() {
    if (had_original_) {
      restore();
    } else {
      DeleteFileW(path_.c_str());
      set_override(false);
    }
  }

  // False when the replacement could not be put in place (the system's own
  // is then still there or back).
  bool in_place() const { return in_place_; }

 private:
  void restore() const {
    if (GetFileAttributesW(kept_.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    MoveFileExW(kept_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    set_override(false);
  }

  void set_override(bool native) const {
    if (native) {
      set_registry_string(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", name_, L"native", 0);
      return;
    }
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, KEY_SET_VALUE, key.put()) ==
        ERROR_SUCCESS) {
      RegDeleteValueW(key.get(), name_.c_str());
    }
  }

  std::wstring path_;
  std::wstring kept_;
  std::wstring name_;
  bool had_original_ = false;
  bool in_place_ = false;
};

// What the fake powershell.exe reported, "key:value" a line.
struct FakeReport {
  std::map<std::string, std::string> values;
  std::vector<std::string> argv;

  static FakeReport parse(const std::string& out) {
    FakeReport r;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = line.substr(0, colon);
      const std::string value = line.substr(colon + 1);
      if (key.rfind("argv", 0) == 0) {
        r.argv.push_back(value);
      } else {
        r.values[key] = value;
      }
    }
    return r;
  }

  std::string operator[](const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? std::string("<missing>") : it->second;
  }
};

}  // namespace fennick::testing

#endif  // _WIN32
