// The host's side of one check run: the seven commands through the command
// table, with the fake Windows programs first on PATH.
//   probe_bench ROUNDS            prints, for each run, its wall-clock and
//                                 this process's own CPU milliseconds
//   probe_bench --record FILE     writes the command lines the run starts, for
//                                 spawn_baseline to start the same ones, and
//                                 prints how many there are
// A run in which any command fails is an error: the figures would be of
// another run than the real one.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "probes/command_table.h"
#include "system/posix/posix_system.h"

namespace {

// Notes each program start and passes it on unchanged.
class RecordingSystem final : public fennick::System {
 public:
  std::vector<std::vector<std::string>> started;

  fennick::Result<fennick::ProcessOutput> run_hidden(const std::string& program,
                                                     const std::vector<std::string>& args) override {
    std::vector<std::string> line{program};
    line.insert(line.end(), args.begin(), args.end());
    started.push_back(std::move(line));
    return real_.run_hidden(program, args);
  }
  bool hklm_key_opens(const std::string& subkey) override { return real_.hklm_key_opens(subkey); }
  std::optional<fennick::MemoryStatus> memory_status() override { return real_.memory_status(); }
  std::optional<fennick::DiskSpace> disk_space() override { return real_.disk_space(); }

 private:
  fennick::NativeSystem real_;
};

bool check_run(fennick::CommandTable& table) {
  bool ok = true;
  for (const std::string_view command : fennick::CommandTable::names()) {
    const std::string name(command);
    const auto answer = table.run(name);
    if (!answer) {
      std::fprintf(stderr, "probe_bench: %s failed: %s\n", name.c_str(), answer.error().c_str());
      ok = false;
    }
  }
  return ok;
}

double self_cpu_ms() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--record") {
    RecordingSystem system;
    fennick::CommandTable table(system);
    if (!check_run(table)) return 1;
    // One command per record: the argument count, then each argument
    // NUL-terminated, so any byte can stand in an argument.
    std::ofstream out(argv[2], std::ios::binary);
    for (const auto& line : system.started) {
      out << line.size() << '\0';
      for (const auto& arg : line) out << arg << '\0';
    }
    if (!out) return 1;
    std::printf("%zu\n", system.started.size());
    return 0;
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: probe_bench ROUNDS | probe_bench --record FILE\n");
    return 2;
  }
  fennick::NativeSystem system;
  fennick::CommandTable table(system);
  for (int i = 0; i < rounds; ++i) {
    const double cpu0 = self_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = check_run(table);
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = self_cpu_ms();
    if (!ok) return 1;
    std::printf("%.3f %.3f\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu1 - cpu0);
  }
  return 0;
}
