// fennick-check --output as a class's share sees it: an interrupted run
// leaves yesterday's document as it was, a killed run's temporary file is
// swept by the next run, a rename that fails takes its temporary file along,
// a folder is no file to write, and the document is on the disk before it
// takes its name. The built program as a process, with the real headless Chromium.
#include <signal.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/programs.h"
#include "platform/file_output.h"

namespace fennick::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kYesterday[] = "{\"passed\":true,\"the report of\":\"yesterday\"}\n";

// The file names in `dir`, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& path : entries(dir)) out.push_back(fs::path(path).filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& name : names_in(dir)) {
    if (is_output_temporary(name)) out.push_back(name);
  }
  return out;
}

// A check writing into `share`/PC.json, in its browser's company, with the
// temporary file made: the moment an outside event is to come.
struct RunningCheck {
  RunningCheck(const Scratch& scratch, const fs::path& file)
      : check({kCheck, "--output", file.string()},
              // A profile of the test's own: another program's browser on the
              // usual one would take this one's start over and end it.
              {"TMPDIR=" + (scratch.dir / "tmp").string(), "XDG_DATA_HOME=" + (scratch.dir / "data").string()},
              (scratch.dir / "run").string()) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline &&
           (browser <= 0 || temporaries_in(file.parent_path()).empty())) {
      std::this_thread::sleep_for(50ms);
      browser = browser_child(check.pid());
    }
  }
  Background check;
  pid_t browser = -1;
};

// Named short: the browser makes a socket below the scratch folder, and a
// socket's path has a small limit.
struct Share {
  explicit Share(const char* name) : scratch(name), dir(scratch.dir / "share"), file(dir / "PC.json") {
    fs::create_directories(dir);
    std::ofstream(file, std::ios::binary) << kYesterday;
  }
  Scratch scratch;
  fs::path dir, file;
};

// Ctrl-C, `kill` or a closed terminal during the check: no verdict, so
// yesterday's document stays as it was and nothing else is left in the share.
TEST(Output, AnInterruptedCheckLeavesTheFileAsItWas) {
  const std::pair<int, const char*> cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [sig, named] : cases) {
    SCOPED_TRACE(named);
    Share share("fno-int");
    RunningCheck run(share.scratch, share.file);
    ASSERT_GT(run.browser, 0);
    ASSERT_EQ(temporaries_in(share.dir).size(), 1u);
    ASSERT_EQ(::kill(run.check.pid(), sig), 0);
    EXPECT_EQ(run.check.wait(30s), 2);
    EXPECT_EQ(file_text(share.file), kYesterday);
    EXPECT_EQ(names_in(share.dir), std::vector<std::string>{"PC.json"});
    EXPECT_EQ(file_text(share.scratch.dir / "run.out"), "");
    EXPECT_EQ(file_text(share.scratch.dir / "run.err"),
              std::string("fennick-check: could not run: interrupted (") + named + ")\n");
  }
}

// A check killed outright leaves its empty temporary file; the next run
// into the folder (one that cannot even start its check) removes it, but
// not the file another running check holds.
TEST(Output, AKilledRunsTemporaryFileIsSweptByTheNextRun) {
  Share share("fno-kill");
  {
    RunningCheck run(share.scratch, share.file);
    ASSERT_GT(run.browser, 0);
    ASSERT_EQ(::kill(run.check.pid(), SIGKILL), 0);
    EXPECT_EQ(run.check.wait(30s), 128 + SIGKILL);
    ::kill(run.browser, SIGKILL);  // its end with the check is not what this test is about
  }
  const std::vector<std::string> left = temporaries_in(share.dir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with("PC.json.fennick-")) << left[0];
  EXPECT_EQ(fs::file_size(share.dir / left[0]), 0u);
  EXPECT_EQ(file_text(share.file), kYesterday);

  // Another laptop's check, still running, holds its own.
  const fs::path held = share.dir / "PC-02.json.fennick-a1b2c3.tmp";
  std::ofstream(held) << "";
  const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  Background next({kCheck, "--output", share.file.string()}, {"PATH=/nonexistent"},
                  (share.scratch.dir / "next").string());
  EXPECT_EQ(next.wait(30s), 2);
  EXPECT_EQ(names_in(share.dir), (std::vector<std::string>{"PC-02.json.fennick-a1b2c3.tmp", "PC.json"}));
  // A check that cannot run still writes its document.
  EXPECT_NE(file_text(share.file).find("\"passed\":null"), std::string::npos) << file_text(share.file);
  ::close(lock);
}

// The document is ready, but its name is taken by a folder that appeared
// during the check: the rename fails, says so, and takes its temporary file along.
TEST(Output, AFailedRenameLeavesNothingAndSaysWhy) {
  Share share("fno-ren");
  fs::remove(share.file);
  RunningCheck run(share.scratch, share.file);
  ASSERT_GT(run.browser, 0);
  const std::vector<std::string> temporary = temporaries_in(share.dir);
  ASSERT_EQ(temporary.size(), 1u);
  fs::create_directories(share.file / "inside");
  EXPECT_EQ(run.check.wait(90s), 2);
  EXPECT_EQ(names_in(share.dir), std::vector<std::string>{"PC.json"});
  EXPECT_EQ(file_text(share.scratch.dir / "run.out"), "");
  EXPECT_EQ(file_text(share.scratch.dir / "run.err"), "fennick-check: the report could not be written: cannot rename " +
                                                          (share.dir / temporary[0]).string() + " to " +
                                                          share.file.string() + ": Is a directory (os error 21)\n");
}

// A folder is no file to write: refused before the check starts (here it
// would have said that Chromium is missing), and nothing is made in it.
TEST(Output, AFolderIsRefusedBeforeTheCheckStarts) {
  Scratch scratch("fno-dir");
  fs::create_directories(scratch.dir / "share");
  for (const std::string& target : {(scratch.dir / "share").string(), (scratch.dir / "share").string() + "/"}) {
    SCOPED_TRACE(target);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--output", target}, std::vector<std::string>{"--csv", "--output=" + target}}) {
      std::vector<std::string> argv{kCheck};
      argv.insert(argv.end(), args.begin(), args.end());
      Background check(argv, {"PATH=/nonexistent"}, (scratch.dir / "run").string());
      EXPECT_EQ(check.wait(30s), 2);
      EXPECT_EQ(file_text(scratch.dir / "run.out"), "");
      EXPECT_EQ(file_text(scratch.dir / "run.err"),
                "fennick-check: could not run: cannot write " + target + ": it is a folder, not a file\n");
      EXPECT_EQ(names_in(scratch.dir / "share"), std::vector<std::string>{});
    }
  }
}

// The temporary file reaches the disk before it takes the document's name,
// and the folder after, so that a crash or a power cut leaves the old
// document or the whole new one. Watched as the system calls go by.
TEST(Output, TheDocumentIsOnTheDiskBeforeItsNameAndTheFolderAfter) {
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "LeakSanitizer cannot run under ptrace";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "LeakSanitizer cannot run under ptrace";
#endif
#endif
  Share share("fno-sync");
  const fs::path log = share.scratch.dir / "calls";
  Background traced({strace, "-y", "-o", log.string(), "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", kCheck,
                     "--output", share.file.string()},
                    {"PATH=/nonexistent"}, (share.scratch.dir / "run").string());
  ASSERT_EQ(traced.wait(60s), 2) << file_text(share.scratch.dir / "run.err");
  const std::string calls = file_text(log);
  if (calls.find("PTRACE") != std::string::npos || calls.empty()) GTEST_SKIP() << "strace cannot trace here: " << calls;
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = calls.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = calls.substr(at, end - at);
    if (!line.starts_with("+++")) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 3u) << calls;
  const std::size_t open = lines[0].find('<'), close = lines[0].find(">)");
  ASSERT_TRUE(lines[0].starts_with("fsync(") && open != std::string::npos && close != std::string::npos) << calls;
  const std::string temporary = lines[0].substr(open + 1, close - open - 1);
  EXPECT_TRUE(is_output_temporary(fs::path(temporary).filename().string())) << temporary;
  EXPECT_EQ(fs::path(temporary).parent_path(), share.dir);
  EXPECT_TRUE(lines[0].ends_with(" = 0")) << lines[0];
  EXPECT_TRUE(lines[1].find("\"" + temporary + "\"") != std::string::npos &&
              lines[1].find("\"" + share.file.string() + "\"") != std::string::npos && lines[1].starts_with("rename") &&
              lines[1].ends_with(" = 0"))
      << lines[1];
  EXPECT_TRUE(lines[2].starts_with("fsync(") && lines[2].find("<" + share.dir.string() + ">)") != std::string::npos &&
              lines[2].ends_with(" = 0"))
      << lines[2];
  EXPECT_NE(file_text(share.file).find("\"passed\":null"), std::string::npos);
}

}  // namespace
}  // namespace fennick::e2e
