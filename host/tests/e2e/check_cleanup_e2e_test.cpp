// fennick-check ended from outside (a closed terminal, Ctrl-C, `kill`) ends
// its browser and leaves no folder behind; what an earlier run could not
// remove is swept at the next start.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/programs.h"
#include "unit/child_watch.h"

namespace fennick::e2e {
namespace {

// The lock a running program holds on the profile in `folder` (made if need
// be), held until closed; -1 when it cannot be had.
int hold_profile_lock(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const int fd = ::open((folder / "fennick.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Ctrl-C (once, or twice a moment apart), `kill`, or a closed terminal while the
// check runs: the browser is ended, the temporary profile and the browser's
// own temporary folder removed, and the status is "could not run".
TEST(Programs, AnInterruptedCheckEndsItsBrowserAndLeavesNoProfile) {
  struct Case {
    std::vector<int> signals;
    const char* named;
  };
  const Case cases[] = {
      {{SIGINT}, "SIGINT"}, {{SIGTERM}, "SIGTERM"}, {{SIGHUP}, "SIGHUP"}, {{SIGINT, SIGINT}, "SIGINT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.named) + " x" + std::to_string(c.signals.size()));
    Scratch scratch("fennick-check-interrupted");
    // The window's own profile is held, as by a running fennick, so the
    // check runs on a temporary one in the scratch folder.
    const int lock = hold_profile_lock(scratch.dir / "data" / "fennick");
    ASSERT_GE(lock, 0);
    Background check({kCheck, "--json"},
                     {"TMPDIR=" + (scratch.dir / "tmp").string(), "XDG_DATA_HOME=" + (scratch.dir / "data").string()},
                     (scratch.dir / "run").string());
    pid_t browser = -1;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline &&
           (browser <= 0 || temporary_profiles(scratch.dir / "tmp").empty())) {
      std::this_thread::sleep_for(50ms);
      browser = browser_child(check.pid());
    }
    ASSERT_GT(browser, 0);
    ASSERT_EQ(temporary_profiles(scratch.dir / "tmp").size(), 1u);

    // Spaced as a person presses twice: signals sent back to back are merged
    // into one by the kernel, and a handler undone by the first would never
    // meet the second.
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(40ms);
      ASSERT_EQ(::kill(check.pid(), c.signals[i]), 0);
    }
    EXPECT_EQ(check.wait(30s), 2);
    EXPECT_EQ(::kill(browser, 0), -1) << "the browser " << browser << " is still there";
    // Nothing left in the temporary folder: no profile, and none of the
    // browser's own folders either.
    EXPECT_EQ(entries(scratch.dir / "tmp"), std::vector<std::string>{});
    // Still the one document, saying why.
    EXPECT_NE(file_text(scratch.dir / "run.out").find(R"("error":"the check was interrupted)"), std::string::npos);
    EXPECT_EQ(file_text(scratch.dir / "run.err"),
              std::string("fennick-check: could not run: interrupted (") + c.named + ")\n");
    ::close(lock);
  }
}

// Ctrl-C, SIGTERM or SIGHUP while one of the check's programs runs (one that
// would take a minute): the check ends at once, with the program and what it
// left in a session of its own, and the usual clean-up.
TEST(Programs, AnInterruptionDuringAProgramEndsTheCheckAtOnce) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Scratch scratch("fcst");  // short: the browser's socket path has a limit
    const auto started = scratch.dir / "started";
    for (const char* name : {"powershell", "cmd"}) {
      std::ofstream(scratch.dir / name) << "#!/bin/sh\necho $$ >> '" << started.string() << "'\n"
                                        << "setsid sleep 600 >/dev/null 2>&1 &\necho $! >> '" << started.string()
                                        << "'\nsleep 60\n";
      std::filesystem::permissions(scratch.dir / name, std::filesystem::perms::owner_all);
    }
    Background check({kCheck, "--json"},
                     {"TMPDIR=" + (scratch.dir / "tmp").string(), "PATH=" + scratch.dir.string() + ":/usr/bin:/bin"},
                     (scratch.dir / "run").string());
    const auto pids = [&] {
      std::vector<std::string> out;
      std::ifstream in(started);
      for (std::string line; std::getline(in, line);) out.push_back(line);
      return out;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && pids().size() < 2) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(pids().size(), 2u) << "no program of the check ran: " << file_text(scratch.dir / "run.err");
    const pid_t browser = browser_child(check.pid());

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(check.pid(), sig), 0);
    EXPECT_EQ(check.wait(30s), 2);
    // Far below the program's minute; the bound is generous for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
    for (const auto& pid : pids()) {
      EXPECT_FALSE(testing::running(pid)) << "process " << pid << " outlived the check";
      ::kill(std::stoi(pid), SIGKILL);
    }
    if (browser > 0) {
      EXPECT_EQ(::kill(browser, 0), -1) << "the browser " << browser << " is still there";
    }
    EXPECT_EQ(entries(scratch.dir / "tmp"), std::vector<std::string>{});
    EXPECT_NE(file_text(scratch.dir / "run.out").find(R"("error":"the check was interrupted)"), std::string::npos);
  }
}

// Temporary profiles that earlier runs left behind (a check killed outright)
// are swept at the next start, unless a running one still holds its lock.
TEST(Programs, StaleTemporaryProfilesAreSweptAtStart) {
  Scratch scratch("fennick-check-sweep");
  const auto tmp = scratch.dir / "tmp";
  for (const char* name : {"fennick-profile-stale1", "fennick-profile-held11", "fennick-profile-nolock"}) {
    std::filesystem::create_directories(tmp / name / "Default");
    std::ofstream(tmp / name / "Default" / "Preferences") << "{}";
  }
  std::ofstream(tmp / "fennick-profile-stale1" / "fennick.lock");
  const int held = hold_profile_lock(tmp / "fennick-profile-held11");
  ASSERT_GE(held, 0);
  // The window's own profile is held, so the check takes a temporary one.
  const int lock = hold_profile_lock(scratch.dir / "data" / "fennick");
  ASSERT_GE(lock, 0);
  Background check({kCheck, "--json"}, {"TMPDIR=" + tmp.string(), "XDG_DATA_HOME=" + (scratch.dir / "data").string()},
                   (scratch.dir / "run").string());
  EXPECT_EQ(check.wait(90s), 1);
  auto left = entries(tmp);
  std::sort(left.begin(), left.end());
  // Held: a running check's. Without a lock file: one only just being made.
  EXPECT_EQ(left, (std::vector<std::string>{(tmp / "fennick-profile-held11").string(),
                                            (tmp / "fennick-profile-nolock").string()}));
  ::close(held);
  ::close(lock);
}

// However deep the temporary folder lies, the check has its browser, whose
// socket lies below it and whose address holds at most 107 bytes; nothing
// is left in the folder afterwards.
TEST(Programs, ADeepTemporaryFolderStillHasABrowser) {
  Scratch scratch("fennick-check-deep");
  const auto tmp = scratch.dir / std::string(64, 'd');
  std::filesystem::create_directories(tmp);
  // The window's own profile is held, so the check's lies in that folder.
  const int lock = hold_profile_lock(scratch.dir / "data" / "fennick");
  ASSERT_GE(lock, 0);
  Background check({kCheck, "--json"}, {"TMPDIR=" + tmp.string(), "XDG_DATA_HOME=" + (scratch.dir / "data").string()},
                   (scratch.dir / "run").string());
  // Failed, as a check on this machine is, with every row: not "could not run".
  EXPECT_EQ(check.wait(90s), 1) << file_text(scratch.dir / "run.err");
  EXPECT_NE(file_text(scratch.dir / "run.out").find("\"rows\":[{"), std::string::npos);
  EXPECT_TRUE(entries(tmp).empty());
  ::close(lock);
}

}  // namespace
}  // namespace fennick::e2e
