#pragma once
// The only door from the probes to the operating system. Four operations and no
// more (and a way to stop them), so that each platform is one file and tests
// can swap in a fake.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/program.h"

namespace fennick {

struct ProcessOutput {
  std::uint32_t exit_code = 0;
  std::string out;  // standard output, unaltered bytes
  std::string err;  // standard error, unaltered bytes
};

struct MemoryStatus {
  std::uint64_t total_phys = 0;  // bytes
  std::uint64_t avail_phys = 0;  // bytes
};

// The four counts of a free-space query. Windows reports 32-bit counts; the
// POSIX stand-in may need the wider type for large volumes.
struct DiskSpace {
  std::uint64_t sectors_per_cluster = 0;
  std::uint64_t bytes_per_sector = 0;
  std::uint64_t free_clusters = 0;
  std::uint64_t total_clusters = 0;
};

// How long a child may run, with everything it started. A probe's tools
// answer within seconds; one that hangs (a stuck WMI query, a script waiting
// on the network) must not hold the page's commands for ever.
inline constexpr std::chrono::milliseconds kChildTimeLimit = std::chrono::seconds(60);

// What a child that ran out of time leaves its caller: a failure to start in
// all but name, so the command fails the way it does without the program.
inline Failure time_limit_failure(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  return Failure{"the program did not end within " +
                 (count % 1000 == 0 ? std::to_string(count / 1000) + " seconds" : std::to_string(count) + " ms") +
                 " and was stopped"};
}

inline constexpr std::string_view kStopped = "stopped: the program is ending";

class System {
 public:
  virtual ~System() = default;

  // Starts `program`, a bare name located the way the platform locates one,
  // with `args`, no window, standard input the null device and both outputs
  // captured (drained together). Waits for the end, but no longer than the
  // implementation's time limit (kChildTimeLimit unless a test sets another):
  // then the child and every process it started are ended, and the run fails
  // with time_limit_failure(). Other failure texts: kProgramNotFound, or the
  // system's message followed by " (os error N)".
  virtual Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) = 0;

  // From any thread: the child run_hidden() waits for now, and every process
  // it started, is ended at once, and every later run fails at once with
  // kStopped. For good: the window is closing, or the check was interrupted.
  virtual void stop() {}

  // Opens HKEY_LOCAL_MACHINE\<subkey> (UTF-8) with KEY_READ and closes it at
  // once. True when the open succeeded.
  virtual bool hklm_key_opens(const std::string& subkey) = 0;

  // Physical memory; nothing when the query fails.
  virtual std::optional<MemoryStatus> memory_status() = 0;

  // Free-space query of the volume that holds Windows (the root of the
  // Windows folder; on POSIX the root file system), whatever the current
  // folder is; nothing when the query fails.
  virtual std::optional<DiskSpace> disk_space() = 0;
};

// The implementation for the platform this was built for.
std::unique_ptr<System> make_native_system();

}  // namespace fennick
