#pragma once
// The System of the platform the program is built for: the Win32 one on
// Windows, the POSIX stand-in elsewhere (posix/ and win32/ say how each
// answers).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/system.h"

namespace fennick {

class PlatformSystem final : public System {
 public:
  explicit PlatformSystem(std::chrono::milliseconds time_limit = kChildTimeLimit) : time_limit_(time_limit) {}
  // With `started`, called once each child exists: the time limit counts from
  // its return. Tests use it to wait until a child has said it is running.
  PlatformSystem(std::chrono::milliseconds time_limit, std::function<void()> started)
      : time_limit_(time_limit), started_(std::move(started)) {}

  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override;
  bool hklm_key_opens(const std::string& subkey) override;
  std::optional<MemoryStatus> memory_status() override;
  std::optional<DiskSpace> disk_space() override;

 private:
  std::chrono::milliseconds time_limit_;
  std::function<void()> started_;
};

}  // namespace fennick
