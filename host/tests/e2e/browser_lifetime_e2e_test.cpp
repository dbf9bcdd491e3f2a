// fennick-check killed outright (SIGKILL: no handler runs, nothing is cleaned
// up): its browser ends with it all the same, through the parent-death signal
// it was started with, also a browser that takes no notice of its pipes
// closing.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/programs.h"

namespace fennick::e2e {
namespace {

// Whether `pid` still runs: a zombie waiting for whoever inherited it has ended.
bool running(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(Programs, AKilledCheckTakesItsBrowserAlong) {
  for (const bool deaf : {false, true}) {
    SCOPED_TRACE(deaf ? "a browser that ignores its pipes" : "Debian's Chromium");
    Scratch scratch("fennick-check-killed");
    std::vector<std::string> env = {"TMPDIR=" + (scratch.dir / "tmp").string()};
    if (deaf) {
      // Found first on PATH: it never reads fd 3 nor notices fd 4 closing.
      std::filesystem::create_directories(scratch.dir / "bin");
      const auto fake = scratch.dir / "bin" / "chromium";
      std::ofstream(fake) << "#!/bin/sh\nexec sleep 600\n";
      std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
      env.push_back("PATH=" + (scratch.dir / "bin").string() + ":/usr/bin:/bin");
    }
    Background check({kCheck, "--json"}, env, (scratch.dir / "run").string());
    pid_t browser = -1;
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         browser <= 0 && std::chrono::steady_clock::now() < deadline; browser = browser_child(check.pid())) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(browser, 0);
    ASSERT_EQ(::kill(check.pid(), SIGKILL), 0);
    EXPECT_EQ(check.wait(10s), 128 + SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (running(browser) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(running(browser)) << "the browser " << browser << " outlived its fennick-check";
    if (running(browser)) ::kill(browser, SIGKILL);
  }
}

}  // namespace
}  // namespace fennick::e2e
