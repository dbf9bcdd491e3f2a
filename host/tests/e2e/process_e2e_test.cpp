// The built programs as processes: the terminal check on this machine as it
// is, and the window program's start-up failure and its windows under Xvfb.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/unique_handle.h"
#include "e2e/harness.h"

namespace fennick::e2e {
namespace {

const std::string kFennick = std::string(FENNICK_BINARY_DIR) + "/host/fennick";
const std::string kCheck = std::string(FENNICK_BINARY_DIR) + "/host/fennick-check";

// Runs a program to its end with PATH replaced for the time of the run.
ProcessOutput run_with_path(const std::string& program, const std::vector<std::string>& args, const std::string& path) {
  const std::string old = std::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);
  PosixSystem system;
  auto r = system.run_hidden(program, args);
  ::setenv("PATH", old.c_str(), 1);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : ProcessOutput{};
}

TEST(Programs, TerminalCheckOnThisMachineFails) {
  // No Windows tools and no Windows engine here: the check runs and fails.
  const ProcessOutput r = run_with_path(kCheck, {}, "/usr/local/bin:/usr/bin:/bin");
  EXPECT_EQ(r.exit_code, 1u) << r.err;
  EXPECT_NE(r.out.find("Betriebssystem"), std::string::npos);
  EXPECT_NE(r.out.find("nicht erreicht"), std::string::npos);
  EXPECT_NE(r.out.find("Dein Gerät erfüllt leider nicht alle Anforderungen"), std::string::npos);

  const ProcessOutput json = run_with_path(kCheck, {"--json"}, "/usr/local/bin:/usr/bin:/bin");
  EXPECT_EQ(json.exit_code, 1u);
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["passed"], false);
  EXPECT_EQ(doc["rows"].size(), 11u);
}

TEST(Programs, WithoutAnEngineNothingRuns) {
  const ProcessOutput check = run_with_path(kCheck, {}, "/nonexistent");
  EXPECT_EQ(check.exit_code, 2u);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err.rfind("fennick-check: could not run: no Chromium browser found on PATH", 0), 0u) << check.err;
  EXPECT_EQ(std::count(check.err.begin(), check.err.end(), '\n'), 1);

  // The window program reads no arguments: with or without them it fails the same way.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--help", "x"}}) {
    const ProcessOutput gui = run_with_path(kFennick, args, "/nonexistent");
    EXPECT_NE(gui.exit_code, 0u);
    EXPECT_EQ(gui.out, "");
    EXPECT_EQ(gui.err,
              "An error occurred while running the application: no Chromium browser found on PATH "
              "(looked for chromium, chromium-browser, google-chrome)\n");
  }
}

// A program started in the background, ended when the test is done.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The browser's own chatter (D-Bus, GPU) is no part of what is tested.
      if (const int null_fd = ::open("/dev/null", O_WRONLY); null_fd >= 0) ::dup2(null_fd, 2);
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    pid_.reset(pid);
  }
  pid_t pid() const { return pid_.get(); }
  // The exit status once the process ends within `timeout`, else -1.
  int wait(std::chrono::milliseconds timeout) {
    if (!pid_) return -1;  // already collected
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_.get(), &status, WNOHANG) == pid_.get()) {
        static_cast<void>(pid_.release());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

 private:
  // Asked to end and reaped, unless the test has collected it.
  struct Traits {
    using type = pid_t;
    static constexpr pid_t empty() noexcept { return -1; }
    static void release(pid_t pid) noexcept {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  };
  UniqueHandle<Traits> pid_;
};

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

int count_windows(const std::string& display, const std::string& title) {
  const std::string tree = shell("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null");
  int n = 0;
  for (std::size_t at = 0; (at = tree.find("\"" + title + "\"", at)) != std::string::npos; ++at) ++n;
  return n;
}

// The browser process that a fennick process started.
pid_t browser_child(pid_t parent) {
  const std::string children = shell("pgrep -P " + std::to_string(parent));
  return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

TEST(Programs, TwoWindowsUnderXvfbAndClosingEndsWithZero) {
  if (shell("command -v Xvfb").empty() || shell("command -v xwininfo").empty()) GTEST_SKIP() << "Xvfb or xwininfo missing";
  const std::string display = ":" + std::to_string(90 + ::getpid() % 9);
  Background xvfb({"Xvfb", display, "-screen", "0", "2560x1600x24", "-nolisten", "tcp"});
  std::this_thread::sleep_for(1s);

  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("fennick-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const std::vector<std::string> env = {"DISPLAY=" + display, "XDG_DATA_HOME=" + home.string()};
  Background first({kFennick}, env);
  Background second({kFennick}, env);

  // Both windows show the page (the window title follows the document once it loaded).
  const std::string page_title = "Fennick - velm Berufsfachschule Orsach";
  const auto deadline = std::chrono::steady_clock::now() + 40s;
  while (count_windows(display, page_title) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(count_windows(display, page_title), 2);
  EXPECT_TRUE(std::filesystem::exists(home / "fennick"));  // the first one's profile
  shell("DISPLAY=" + display + " import -window root " + std::string(FENNICK_ARTIFACT_DIR) + "/xvfb-two-windows.png 2>/dev/null");

  // Ending the window ends the program, with status 0.
  const pid_t browser = browser_child(first.pid());
  ASSERT_GT(browser, 0);
  ::kill(browser, SIGTERM);
  EXPECT_EQ(first.wait(30s), 0);
  EXPECT_EQ(second.wait(100ms), -1);  // the other window is unaffected
  const pid_t other = browser_child(second.pid());
  ASSERT_GT(other, 0);
  ::kill(other, SIGTERM);
  EXPECT_EQ(second.wait(30s), 0);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace fennick::e2e
