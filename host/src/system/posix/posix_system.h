#pragma once
// The Linux stand-in for the Windows system queries, so the probes, the command
// table and the companion tool run and can be tested here with fake programs.
#include <chrono>
#include <string>
#include <vector>

#include "platform/posix/posix_util.h"
#include "system/system.h"

namespace fennick {

class PosixSystem final : public System {
 public:
  explicit PosixSystem(std::chrono::milliseconds time_limit = kChildTimeLimit) : time_limit_(time_limit) {}

  // Looks the bare name up in this executable's own folder, then in each
  // non-empty PATH entry; the first regular file we may execute wins. A name
  // with a slash is taken as a path. Standard input is /dev/null, both outputs
  // are pipes read together with poll(). A child ended by a signal reports the
  // exit code 128 + signal number, the way shells do. The child leads a
  // process group of its own, which is killed as a whole when time runs out.
  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override;

  // There is no registry here: every key is absent.
  bool hklm_key_opens(const std::string& subkey) override;

  // sysinfo(): total RAM and free RAM, in bytes.
  std::optional<MemoryStatus> memory_status() override;

  // statvfs(".") as four counts: fragment size as bytes per sector, one sector
  // per cluster, f_blocks clusters in all, f_bavail free to this user.
  std::optional<DiskSpace> disk_space() override;

 private:
  std::chrono::milliseconds time_limit_;
};

}  // namespace fennick
