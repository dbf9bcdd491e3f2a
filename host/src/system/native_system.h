#pragma once
// The System of the operating system the program is built for: the Win32 one
// on Windows, the POSIX stand-in elsewhere (posix/ and win32/ say how each
// answers). The fakes of the tests are the other Systems.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/system.h"

namespace fennick {

class NativeSystem final : public System {
 public:
  explicit NativeSystem(std::chrono::milliseconds time_limit = kChildTimeLimit) : NativeSystem(time_limit, {}) {}
  // With `started`, called once each child exists: the time limit counts from
  // its return. Tests use it to wait until a child has said it is running.
  NativeSystem(std::chrono::milliseconds time_limit, std::function<void()> started);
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
  std::function<void()> started_;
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
