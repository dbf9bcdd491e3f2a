#pragma once
// Helpers of the Windows-only suites, which run under Wine.
#ifdef _WIN32

#include <windows.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "system/win32/wide.h"
#include "system/win32/win32_util.h"

namespace fennick::testing {

// The folder of the running test program, where the build puts our own
// powershell.exe.
inline std::wstring test_program_folder() { return executable_folder(); }

// Sets an environment variable for the scope; the previous state comes back.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
    std::wstring old(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
    if (n > 0 && n < old.size()) {
      old.resize(n);
      old_ = old;
    }
    SetEnvironmentVariableW(name, value.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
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
