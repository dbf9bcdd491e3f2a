// The POSIX runner as a process-level black box: small shell scripts play
// PowerShell and the command interpreter.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "probes/powershell.h"
#include "platform/program.h"
#include "probes/probes.h"
#include "system/posix/posix_system.h"
#include "system_figures.h"
#include "system_posix_fake_programs.h"
#include "child_watch.h"

namespace fennick {
namespace {

using namespace std::string_literals;
using testing::ends;
using testing::FakePrograms;
using testing::ScriptedRun;
using testing::StartedSignal;

constexpr const char* kEchoArguments = R"(for a in "$@"; do printf '[%s]\n' "$a"; done)";

// This process's descriptors: number to what it refers to.
std::map<std::string, std::string> open_descriptors() {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    found[entry.path().filename().string()] = std::filesystem::read_symlink(entry.path(), ec);
  }
  return found;
}

TEST(PosixRunnerTest, ScriptsReachPowerShellIntact) {
  FakePrograms fakes;
  fakes.add("powershell", kEchoArguments);
  NativeSystem system;
  for (const std::string script : {"Get-WmiObject -Class Win32_Processor | Select-Object -First 1 -Property Name",
                                   "Get-NetAdapter | Where-Object { $_.InterfaceType -eq 71 }",
                                   R"(Get-Service -Name "Safe Exam Browser Service" -ErrorAction SilentlyContinue)"}) {
    const auto run = run_powershell(system, script);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run.value().out, "[-NoProfile]\n[-Command]\n[" + script + "]\n");
  }
}

TEST(PosixRunnerTest, ArgumentsAreNeitherSplitNorExpanded) {
  FakePrograms fakes;
  fakes.add("echo-args", kEchoArguments);
  NativeSystem system;
  const std::vector<std::string> args = {"", "a b", "\"q\" \\\"", "$HOME *", "\xC3\xBC\tx", "/C", "ipconfig /all"};
  const auto run = system.run_hidden("echo-args", args);
  ASSERT_TRUE(run.ok()) << run.error();
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(run.value().out, expected);
}

TEST(PosixRunnerTest, StandardInputIsTheNullDevice) {
  FakePrograms fakes;
  fakes.add("reader", R"(if read -r line; then echo "read: $line"; else echo eof; fi
readlink /proc/$$/fd/0)");
  NativeSystem system;
  const auto run = system.run_hidden("reader", {});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().out, "eof\n/dev/null\n");
}

// A child starts the way a fresh process does, whatever this process did with
// its signals, and leads a process group of its own (so that what it starts
// can be ended with it).
TEST(PosixRunnerTest, AChildStartsWithDefaultSignalsInAGroupOfItsOwn) {
  FakePrograms fakes;
  // Read by the shell itself, which blocks signals while it waits for a child;
  // the C library's own signals (32 and up) are its business.
  fakes.add("signals", R"sh(while read -r key value; do
  case $key in SigBlk:|SigIgn:) echo "$key $((0x$value & 0x7fffffff))" ;; esac
done < /proc/$$/status
read -r stat < /proc/$$/stat
set -- ${stat##*) }
[ "$3" = "$$" ] && echo leader || echo "group $3")sh");
  // Ignored and blocked here, as a host may have them; restored at the end.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe {};
  struct sigaction old_hup {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old_hup), 0);
  sigset_t block;
  sigset_t old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);

  NativeSystem system;
  const auto run = system.run_hidden("signals", {});

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().out, "SigBlk: 0\nSigIgn: 0\nleader\n");
}

// Whichever stream fills first, the other one is still read: a child blocked
// on a full pipe would otherwise never end.
TEST(PosixRunnerTest, LargeOutputOnOneStreamDoesNotStallTheOther) {
  const ScriptedRun cases[] = {
      {"head -c 10485760 /dev/zero >&2; echo done", 0, 5u, 10485760u},
      {"head -c 10485760 /dev/zero; echo done >&2", 0, 10485760u, 5u},
      {"head -c 3000000 /dev/zero >&2 & head -c 4000000 /dev/zero; wait", 0, 4000000u, 3000000u},
  };
  FakePrograms fakes;
  NativeSystem system;
  const auto run = [&](const std::string& name) { return system.run_hidden(name, {}); };
  expect_runs(fakes, "noisy", run, cases);
}

TEST(PosixRunnerTest, ExitCodeAndStandardErrorAreCapturedNotJudged) {
  const ScriptedRun cases[] = {
      {"echo 'Get-WmiObject : Access denied' >&2; exit 3", 3, "", "Get-WmiObject : Access denied\n"},
      {"printf 'a\\000b\\377'; exit 255", 255, "a\0b\xFF"s, ""},
      // Killed by a signal: 128 + the signal's number.
      {"kill -9 $$", 128 + 9, "", ""},
  };
  FakePrograms fakes;
  NativeSystem system;
  const auto run = [&](const std::string& name) { return system.run_hidden(name, {}); };
  expect_runs(fakes, "failing", run, cases);
}

TEST(PosixRunnerTest, AChildOutOfTimeIsStoppedWithWhatItStarted) {
  FakePrograms fakes;
  StartedSignal started(fakes.dir() / "started");
  const std::string say = "echo $! > '" + started.path().string() + "'";
  // One that keeps its outputs open, one that closes them and lingers; both
  // leave a process of their own behind that would outlive them.
  const std::string bodies[] = {
      "sleep 600 & " + say + "; sleep 600",
      "exec >/dev/null 2>&1; sleep 600 & " + say + "; sleep 600",
  };
  for (const auto& body : bodies) {
    fakes.add("powershell", body);
    std::string pid;
    // The limit leaves the child ample time to start what it leaves behind.
    NativeSystem system(std::chrono::milliseconds(2000));
    const auto run = run_powershell(system, "Get-NetAdapter");
    ASSERT_FALSE(run.ok()) << body;
    EXPECT_EQ(run.error(), "the program did not end within 2 seconds and was stopped");
    pid = started.wait();
    ASSERT_FALSE(pid.empty()) << body;

    EXPECT_TRUE(ends(pid)) << "what the child started still runs: " << body;

    // The probes fail with the runner's words.
    NativeSystem probing(std::chrono::milliseconds(2000));
    EXPECT_EQ(check_wifi_adapter(probing).error(), run.error());
    EXPECT_TRUE(ends(started.wait())) << "what the probe's child started still runs: " << body;
  }
}

TEST(PosixRunnerTest, StartFailures) {
  FakePrograms fakes(/*keep_system_path=*/false);
  std::filesystem::create_directory(fakes.dir() / "cmd");
  fakes.add("locked", "echo should not run", 0644);
  // Found and executable, but refused by exec itself, after the child has
  // been made: its refusal has to come back from there.
  const auto raw = [&](const char* name, const std::string& bytes) {
    std::ofstream(fakes.dir() / name, std::ios::binary) << bytes;
    ::chmod((fakes.dir() / name).c_str(), 0755);
  };
  raw("scrambled", std::string("\x01\x02\x03 no program\n"));
  raw("interpreterless", "#!/nonexistent/sh\necho should not run\n");
  NativeSystem system;
  struct Case {
    std::string program;
    std::string error;
    std::optional<std::uint32_t> code;  // only the system's refusals carry one
  };
  const Case cases[] = {
      {"powershell", std::string(kProgramNotFound), std::nullopt},
      {"cmd", std::string(kProgramNotFound), std::nullopt},  // a folder of that name is no program
      {"", std::string(kProgramNotFound), std::nullopt},
      {"locked", "Permission denied (os error 13)", EACCES},
      {"scrambled", "Exec format error (os error 8)", ENOEXEC},
      {"interpreterless", "No such file or directory (os error 2)", ENOENT},
  };
  for (const auto& c : cases) {
    const auto run = system.run_hidden(c.program, {"-Command", "x"});
    ASSERT_FALSE(run.ok()) << c.program;
    EXPECT_EQ(run.error(), c.error) << c.program;
    EXPECT_EQ(run.failure().code, c.code) << c.program;
  }
}

TEST(PosixRunnerTest, PathIsSearchedInOrder) {
  FakePrograms first;
  FakePrograms second;
  const std::string path = first.dir().string() + ":" + second.dir().string();
  const testing::ScopedEnvironment searched("PATH", path);
  NativeSystem system;

  second.add("tool", "echo second");
  first.add("tool", "echo first", 0644);  // not executable: passed over
  auto run = system.run_hidden("tool", {});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().out, "second\n");

  first.add("tool", "echo first");
  run = system.run_hidden("tool", {});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().out, "first\n");
}

// Programs come only from PATH's absolute entries: never from this program's
// own folder (a Downloads folder), the current folder or a relative entry.
TEST(PosixRunnerTest, OnlyAbsolutePathEntriesAreSearched) {
  FakePrograms fakes(/*keep_system_path=*/false);
  const std::string name = "fennick-planted-" + std::to_string(::getpid());
  const auto own = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
  FakePrograms::write(own, "echo own folder");
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(fakes.dir());
  std::filesystem::create_directory("rel");
  FakePrograms::write(fakes.dir() / name, "echo current folder");
  FakePrograms::write(fakes.dir() / "rel" / name, "echo relative entry");
  NativeSystem system;
  for (const char* path : {"", ":", ".", "rel", "rel:.:", "./rel"}) {
    ::setenv("PATH", path, 1);  // restored by the fixture
    const auto run = system.run_hidden(name, {});
    EXPECT_FALSE(run.ok()) << "PATH=" << path << ": " << (run.ok() ? run.value().out : "");
    if (!run.ok()) {
      EXPECT_EQ(run.error(), kProgramNotFound) << path;
    }
  }
  // A relative name with a slash is no way around it; an absolute one is a path.
  EXPECT_EQ(system.run_hidden("rel/" + name, {}).error(), kProgramNotFound);
  ::setenv("PATH", (":rel:" + fakes.dir().string() + "/rel").c_str(), 1);
  const auto run = system.run_hidden(name, {});
  std::filesystem::current_path(here);
  std::filesystem::remove(own);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().out, "relative entry\n");  // found under its absolute spelling
}

// Whatever the child leaves running ends with the call, as a job object ends
// a tree on Windows: one that holds the outputs and one that lets go of them.
TEST(PosixRunnerTest, WhatTheChildLeavesBehindEndsWhenTheCallReturns) {
  FakePrograms fakes;
  const std::string started = (fakes.dir() / "started").string();
  const std::string bodies[] = {
      "sleep 600 & echo $! > '" + started + "'; echo done",
      "sleep 600 >/dev/null 2>&1 & echo $! > '" + started + "'; echo done",
  };
  for (const auto& body : bodies) {
    fakes.add("cmd", body);
    NativeSystem system(std::chrono::seconds(60));
    const auto run = system.run_hidden("cmd", {"/c", "x"});
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run.value().out, "done\n");
    std::string pid;
    std::ifstream(started) >> pid;
    ASSERT_FALSE(pid.empty()) << body;
    // Killed before the call returned; only its reaping by init may lag.
    EXPECT_TRUE(ends(pid)) << "what the child started still runs: " << body;
    std::filesystem::remove(started);
  }
}

// The child sees our pipes only as its standard output and error, and no run,
// successful or not, leaves a descriptor open behind.
TEST(PosixRunnerTest, NoDescriptorLeaks) {
  FakePrograms fakes;
  fakes.add("list-fds", R"(for f in /proc/$$/fd/*; do
  n=${f##*/}; if [ "$n" -gt 2 ]; then readlink "$f"; fi
done; true)");
  fakes.add("locked", "true", 0644);
  NativeSystem system;
  const auto before = open_descriptors();

  const auto run = system.run_hidden("list-fds", {});
  ASSERT_TRUE(run.ok()) << run.error();
  std::set<std::string> inherited_pipes;
  for (const auto& [fd, target] : open_descriptors()) {
    if (target.rfind("pipe:", 0) == 0) inherited_pipes.insert(target);
  }
  std::istringstream listed(run.value().out);
  for (std::string target; std::getline(listed, target);) {
    // A pipe the child holds beyond 0-2 can only be one this process got
    // from its own parent, never one of the runner's, which are closed now.
    if (target.rfind("pipe:", 0) == 0) {
      EXPECT_EQ(inherited_pipes.count(target), 1u) << target;
    }
  }

  static_cast<void>(system.run_hidden("locked", {}));
  static_cast<void>(system.run_hidden("absent", {}));
  static_cast<void>(system.run_hidden("list-fds", {}));
  EXPECT_EQ(open_descriptors(), before);
}

TEST(PosixSystemTest, NoRegistry) {
  NativeSystem system;
  EXPECT_FALSE(system.hklm_key_opens(R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Player)"));
  EXPECT_FALSE(system.hklm_key_opens(""));
}

// Memory as /proc/meminfo gives it, the disk as statvfs gives it for the root
// file system, each read before and after the program's own reading.
TEST(PosixSystemTest, FiguresAreThoseTheSystemReports) {
  NativeSystem system;
  EXPECT_TRUE(testing::memory_read_between(system));
  EXPECT_TRUE(testing::disk_read_between(system));
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
