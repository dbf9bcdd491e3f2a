// How the POSIX runner's children end, and what they find when they start:
// stopped from another thread, what they leave behind in a session of its
// own, their folder and PATH, and the default browser, which is no probe's
// program and lives on.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_watch.h"
#include "platform/posix/process.h"
#include "probes/powershell.h"
#include "scoped_environment.h"
#include "shell/chromium/default_browser.h"
#include "system/posix/posix_system.h"
#include "system_posix_fake_programs.h"

namespace fennick {
namespace {

using namespace std::chrono_literals;
using testing::ends;
using testing::FakePrograms;
using testing::running;
using testing::StartedSignal;

// A program that runs until it is ended, stopped from another thread: the
// call returns at once, what the program started ends with it, and from then
// on no program is started at all.
TEST(PosixEndingTest, StopEndsTheRunningProgramAndEveryLaterOne) {
  FakePrograms fakes;
  StartedSignal started(fakes.dir() / "started");
  fakes.add("powershell", "sleep 600 & echo $! > '" + started.path().string() + "'; sleep 600");
  std::string pid;
  NativeSystem system(std::chrono::seconds(60));
  const auto before = std::chrono::steady_clock::now();
  // The stop comes from another thread once the program has said that it runs.
  std::thread stopper([&] {
    pid = started.wait();
    system.stop();
  });
  const auto run = run_powershell(system, "Get-NetAdapter");
  stopper.join();
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), kStopped);
  // Far below the runner's minute: the bound only says that it did not wait.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
  EXPECT_TRUE(ends(pid)) << "what the program started still runs";

  const auto marker = fakes.dir() / "ran";
  fakes.add("cmd", "touch '" + marker.string() + "'");
  const auto later = system.run_hidden("cmd", {"/C", "ver"});
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), kStopped);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A descendant that leaves the program's process group (setsid) ends with
// the call all the same: as a child, as a grandchild whose parent the group's
// end takes, behind a double fork, and when the program runs out of time.
TEST(PosixEndingTest, DescendantsInASessionOfTheirOwnEndWithTheCall) {
  FakePrograms fakes;
  const std::string file = (fakes.dir() / "left").string();
  const std::string say = "echo $! > '" + file + "'";
  // The same inside a double-quoted "sh -c" line.
  const std::string inner_say = "echo \\$! > '" + file + "'";
  // Until the descendant has said who it is.
  const std::string said = "while [ ! -s '" + file + "' ]; do sleep 0.05; done";
  struct Case {
    std::string body;
    bool times_out;
  };
  const Case cases[] = {
      {"setsid sleep 600 >/dev/null 2>&1 & " + say + "; echo done", false},
      // Holding our pipe, it would keep the call waiting until its time is up.
      // The program ends only once it has a session of its own: before that,
      // the end of the program's group would take it anyway.
      {"setsid sh -c \"echo \\$\\$ > '" + file + "'; exec sleep 600\" & " + said + "; echo done", false},
      {"sh -c \"setsid sleep 600 >/dev/null 2>&1 & " + inner_say + "; sleep 600\" >/dev/null 2>&1 & " + said +
           "; echo done",
       false},
      {"(setsid sh -c \"sleep 600 & " + inner_say + "\" >/dev/null 2>&1 &) ; " + said + "; echo done", false},
      {"setsid sleep 600 >/dev/null 2>&1 & " + say + "; sleep 600", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::filesystem::remove(file);
    fakes.add("cmd", c.body);
    NativeSystem system(c.times_out ? 2s : 60s);
    const auto run = system.run_hidden("cmd", {"/C", "x"});
    ASSERT_EQ(run.ok(), !c.times_out) << (run.ok() ? "" : run.error());
    std::string pid;
    std::ifstream(file) >> pid;
    ASSERT_FALSE(pid.empty());
    // Ended and reaped before the call returned.
    EXPECT_FALSE(running(pid)) << "the descendant " << pid << " outlived the call";
    if (running(pid)) ::kill(std::stoi(pid), SIGKILL);
  }
}

// The parent of process `pid` (0 when it cannot be read).
pid_t parent_of(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 4 >= text.size() ? 0 : std::stoi(text.substr(close + 4));
}

// An orphan of ours that is not the program's, one that the browser leaves
// while a call runs say, comes to us as the reaper: the call leaves it
// running, and once it has ended the next call takes its exit, so that no
// zombie stays behind.
TEST(PosixEndingTest, AnOrphanFromElsewhereLivesOnAndIsReapedOnceEnded) {
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  // The parent that will end during the call, and its child, which waits
  // until we close our end of the pipe.
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(hold[1]);
      char c;
      while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    (void)!::write(said[1], &child, sizeof child);
    for (;;) ::pause();
  }
  ::close(hold[0]);
  ::close(said[1]);
  pid_t orphan_id = -1;
  ASSERT_EQ(::read(said[0], &orphan_id, sizeof orphan_id), static_cast<ssize_t>(sizeof orphan_id));
  ::close(said[0]);
  const std::string orphan = std::to_string(orphan_id);

  FakePrograms fakes;
  // The program ends the parent, and waits until its child has a new one:
  // the parent's end, and with it the hand-over, come a moment after the
  // kill. Shell built-ins only: the program starts nothing, as a tool mostly
  // does, so the call's end takes its cheapest way.
  const std::string parent_id = std::to_string(parent);
  fakes.add("cmd", "kill -9 " + parent_id + "; while :; do read -r s < /proc/" + orphan +
                       "/stat; s=${s##*) }; set -- $s; [ \"$2\" = " + parent_id + " ] || break; done; echo done");
  NativeSystem system;
  ASSERT_TRUE(system.run_hidden("cmd", {"/C", "x"}).ok());
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  EXPECT_TRUE(running(orphan)) << "the call ended what its program had not started";
  EXPECT_EQ(parent_of(orphan), ::getpid()) << "the orphan did not come to us";

  ::close(hold[1]);
  ASSERT_TRUE(ends(orphan));
  fakes.add("cmd", "echo done");
  ASSERT_TRUE(system.run_hidden("cmd", {"/C", "x"}).ok());
  EXPECT_FALSE(std::filesystem::exists("/proc/" + orphan)) << "the ended orphan " << orphan << " was left a zombie";
  if (std::filesystem::exists("/proc/" + orphan)) ::waitpid(orphan_id, nullptr, 0);
}

// Every child, a probe's program or the browser, stands in the root folder
// and finds only the absolute entries of our PATH, whatever folder we are in
// and whatever PATH we were given.
TEST(PosixEndingTest, ChildrenStandInTheRootWithAbsolutePathEntriesOnly) {
  FakePrograms fakes;
  const auto script = fakes.add("where", "pwd; printf '%s\\n' \"$PATH\"");
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(fakes.dir());
  const testing::ScopedEnvironment path("PATH", ":" + fakes.dir().string() + "::relative/bin:.:/usr/bin:./x:/bin:");
  for (const bool ends_with_us : {false, true}) {
    SCOPED_TRACE(ends_with_us ? "a child that ends with us" : "a probe's program");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);
    Launch launch;
    launch.executable = script.string();
    launch.out = write_end.get();
    launch.ends_with_us = ends_with_us;
    auto child = ChildProcess::start(launch);
    ASSERT_TRUE(child.ok()) << child.error();
    write_end.reset();
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = ::read(read_end.get(), buffer, sizeof buffer)) > 0;) out.append(buffer, got);
    child.value().wait_for(-1);
    EXPECT_EQ(out, "/\n" + fakes.dir().string() + ":/usr/bin:/bin\n");
  }
  std::filesystem::current_path(here);
}

// The default browser is started through xdg-open, which ends once it has
// handed the address on: what it started, the person's browser, is left
// running, whether in xdg-open's group or in a session of its own, and also
// when a probe's program runs afterwards (whose own descendants do end).
TEST(PosixEndingTest, WhatTheHandOffStartsLivesOn) {
  FakePrograms fakes;
  const std::string file = (fakes.dir() / "browser").string();
  for (const std::string start : {"sleep 600", "setsid sleep 600"}) {
    SCOPED_TRACE(start);
    std::filesystem::remove(file);
    fakes.add("xdg-open", start + " >/dev/null 2>&1 & echo \"$! $$\" > '" + file + "'");
    std::string pid, opener;
    {
      chromium::DefaultBrowser browser(fakes.dir().string());
      browser.open("https://example.org/anforderungen");
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (std::chrono::steady_clock::now() < deadline && opener.empty()) {
        std::this_thread::sleep_for(20ms);
        std::ifstream(file) >> pid >> opener;
      }
      ASSERT_FALSE(opener.empty()) << "xdg-open never ran";
      // xdg-open has ended (and waits to be reaped) before anything else.
      while (std::chrono::steady_clock::now() < deadline && running(opener)) std::this_thread::sleep_for(20ms);
      // A probe's program after the hand-off.
      fakes.add("cmd", "setsid sleep 600 >/dev/null 2>&1 & echo done");
      NativeSystem system;
      ASSERT_TRUE(system.run_hidden("cmd", {"/C", "x"}).ok());
      std::this_thread::sleep_for(200ms);
    }
    // A killed process takes a moment to end: it is given a second to.
    EXPECT_FALSE(testing::ends_within(pid, 1000)) << "the browser that xdg-open started was ended";
    ::kill(std::stoi(pid), SIGKILL);
  }
}

}  // namespace
}  // namespace fennick

#endif
