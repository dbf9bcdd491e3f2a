#pragma once
// The System of the operating system the program is built for: the Win32 one
// on Windows, the POSIX stand-in elsewhere (posix/ and win32/ say how each
// answers). The fakes of the tests are the other Systems.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/system.h"

namespace fennick {

class NativeSystem final : public System {
 public:
  explicit NativeSystem(std::chrono::milliseconds time_limit = kChildTimeLimit);
  NativeSystem(const NativeSystem&) = delete;
  NativeSystem& operator=(const NativeSystem&) = delete;
  ~NativeSystem() override;

  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override;
  bool hklm_key_opens(const std::string& subkey) override;
  std::optional<MemoryStatus> memory_status() override;
  std::optional<DiskSpace> disk_space() override;
  void stop() override;

 private:
  std::chrono::milliseconds time_limit_;
  std::atomic<bool> stopped_{false};
  // What a run waits on besides its child, signalled by stop(): an eventfd
  // on POSIX, a manual-reset event on Windows.
#ifdef _WIN32
  void* stop_event_ = nullptr;
#else
  int stop_fd_ = -1;
#endif
};

}  // namespace fennick
