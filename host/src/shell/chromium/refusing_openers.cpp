#include "shell/chromium/refusing_openers.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/posix/posix_util.h"

namespace fennick::chromium {

namespace fs = std::filesystem;

Result<std::string> refusing_openers(const std::string& profile_dir) {
  const fs::path dir = fs::path(profile_dir) / "openers";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directory(dir, ec);
  if (ec) return system_failure("cannot create the browser's openers in " + dir.string(), ec.value());
  for (const char* name : kOpenerNames) {
    const fs::path program = dir / name;
    {
      std::ofstream out(program, std::ios::trunc);
      out << "#!/bin/sh\n# The window's browser hands nothing on by itself.\nexit 1\n";
      if (!out) return system_failure("cannot write " + program.string(), errno);
    }
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec, ec);
    if (ec) return system_failure("cannot make " + program.string() + " a program", ec.value());
  }
  return dir.string();
}

std::string browser_path(const std::string& openers, const std::string& search) {
  std::string path = openers;
  std::string_view rest = search;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // An empty or relative entry would be the browser's working folder.
    if (entry.starts_with('/')) (path += ':') += entry;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return path;
}

}  // namespace fennick::chromium
