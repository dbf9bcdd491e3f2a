#pragma once
// The System of the platform the program is built for: the Win32 one on
// Windows, the POSIX stand-in elsewhere (posix/ and win32/ say how each
// answers).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "system/system.h"

namespace fennick {

class PlatformSystem final : public System {
 public:
  explicit PlatformSystem(std::chrono::milliseconds time_limit = kChildTimeLimit) : time_limit_(time_limit) {}

  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override;
  bool hklm_key_opens(const std::string& subkey) override;
  std::optional<MemoryStatus> memory_status() override;
  std::optional<DiskSpace> disk_space() override;

 private:
  std::chrono::milliseconds time_limit_;
};

}  // namespace fennick
