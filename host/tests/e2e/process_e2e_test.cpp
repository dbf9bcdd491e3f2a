// The built programs as processes: the terminal check on this machine as it
// is, and the window program's start-up failure and its windows under Xvfb.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "common/unique_handle.h"
#include "e2e/harness.h"
#include "e2e/programs.h"
#include "unit/system_figures.h"

namespace fennick::e2e {
namespace {

// Runs a program to its end with PATH replaced for the time of the run.
ProcessOutput run_with_path(const std::string& program, const std::vector<std::string>& args, const std::string& path) {
  auto r = [&] {
    const testing::ScopedEnvironment searched("PATH", path);
    NativeSystem system;
    return system.run_hidden(program, args);
  }();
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

  // Standard error is a pipe here, no terminal: no progress line.
  EXPECT_EQ(r.err, "");

  const auto memory_before = testing::memory_figures();
  const auto disk_before = testing::disk_figures();
  const ProcessOutput json = run_with_path(kCheck, {"--json"}, "/usr/local/bin:/usr/bin:/bin");
  const auto memory_after = testing::memory_figures();
  const auto disk_after = testing::disk_figures();
  EXPECT_EQ(json.exit_code, 1u);
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["passed"], false);
  EXPECT_EQ(doc["rows"].size(), 11u);

  // The figures a student reads are this machine's: the totals as the system
  // gives them; the free ones between the readings before and after the run,
  // give or take what the engine itself took meanwhile.
  std::map<std::string, nlohmann::json> found;
  for (const auto& row : doc["rows"]) found[row.value("id", "")] = row["found"];
  const struct {
    const char* id;
    testing::Figures before, after;
    std::uint64_t slack;
  } figures[] = {
      {"memory", memory_before, memory_after, memory_before.total / 8 + 512 * 1024},
      {"disk", disk_before, disk_after, disk_before.total / 256},
  };
  for (const auto& f : figures) {
    const auto& row = found[f.id];
    ASSERT_TRUE(row.is_object()) << f.id << ": " << json.out;
    EXPECT_EQ(row.value("total_kib", std::uint64_t{0}), f.before.total) << f.id;
    EXPECT_TRUE(
        testing::free_figure_fits(row.value("free_kib", std::uint64_t{0}), f.before.free, f.after.free, f.slack))
        << f.id;
  }
  // ASCII, so that a console code page cannot misread "Geräte ID".
  for (const char c : json.out) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << json.out;
  EXPECT_NE(json.out.find(R"("feature":"Ger\u00e4te ID")"), std::string::npos) << json.out;
  EXPECT_EQ(json.err, "");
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
              "(looked for chromium, chromium-browser, google-chrome, google-chrome-stable)\n");
  }
}

// A program started in the background, ended when the test is done.
int count_windows(const std::string& display, const std::string& title) {
  const std::string tree = shell("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null");
  int n = 0;
  for (std::size_t at = 0; (at = tree.find("\"" + title + "\"", at)) != std::string::npos; ++at) ++n;
  return n;
}

// An X server of its own on a display number it picks itself, for one test.
class XDisplay {
 public:
  XDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    server_ = std::make_unique<Background>(
        std::vector<std::string>{"Xvfb", "-displayfd", fd, "-screen", "0", "2560x1600x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 30000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<Background> server_;
  std::string name_;
};

TEST(Programs, TerminalCheckWritesNoProgressToAFile) {
  Scratch scratch("fennick-check-quiet");
  Background check({kCheck, "--json"}, {}, (scratch.dir / "run").string());
  EXPECT_EQ(check.wait(90s), 1);
  EXPECT_EQ(file_text(scratch.dir / "run.err"), "");
  EXPECT_EQ(nlohmann::json::parse(file_text(scratch.dir / "run.out"))["rows"].size(), 11u);
}

// On a terminal (here the one `script` provides) the progress line is drawn
// on standard error and wiped again; --quiet leaves it out.
TEST(Programs, TerminalCheckDrawsProgressOnlyOnATerminalAndNotWhenQuiet) {
  if (shell("command -v script").empty()) GTEST_SKIP() << "script (util-linux) missing";
  Scratch scratch("fennick-check-progress");
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "plain");
    const std::string out = (scratch.dir / "out.json").string();
    const std::string seen =
        shell("script -qec '" + kCheck + " --json" + (quiet ? " --quiet" : "") + " >" + out + "' /dev/null 2>&1");
    EXPECT_EQ(nlohmann::json::parse(file_text(out))["rows"].size(), 11u);
    if (quiet) {
      EXPECT_EQ(seen.find("Check läuft"), std::string::npos) << seen;
    } else {
      EXPECT_NE(seen.find("Check läuft … "), std::string::npos) << seen;
      EXPECT_NE(seen.find("\r\x1b[K"), std::string::npos) << seen;  // wiped before the result
    }
  }
}

TEST(Programs, TwoWindowsUnderXvfbAndClosingEndsWithZero) {
  if (shell("command -v Xvfb").empty() || shell("command -v xwininfo").empty())
    GTEST_SKIP() << "Xvfb or xwininfo missing";
  const XDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb reported no display";
  const std::string& display = x.name();

  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("fennick-home-" + std::to_string(::getpid()));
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
  shell("DISPLAY=" + display + " import -window root " + std::string(FENNICK_ARTIFACT_DIR) +
        "/xvfb-two-windows.png 2>/dev/null");

  // Ending the window ends the program, with status 0.
  const pid_t browser = browser_child(first.pid());
  ASSERT_GT(browser, 0);
  ::kill(browser, SIGTERM);
  EXPECT_EQ(first.wait(30s), 0);
  // The other window is unaffected: still shown, its program still running.
  EXPECT_EQ(count_windows(display, page_title), 1);
  EXPECT_EQ(second.wait(0ms), -1);
  const pid_t other = browser_child(second.pid());
  ASSERT_GT(other, 0);
  ::kill(other, SIGTERM);
  EXPECT_EQ(second.wait(30s), 0);
  std::filesystem::remove_all(home);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kPageTitle = "Fennick - velm Berufsfachschule Orsach";
const std::string kFatal = "An error occurred while running the application: ";

// The window program under its own X server, with the page shown, its
// outputs captured.
class WindowProgram {
 public:
  explicit WindowProgram(const std::string& name)
      : home_(std::filesystem::temp_directory_path() / ("fennick-home-" + name + "-" + std::to_string(::getpid()))),
        output_((home_ / "output").string()) {
    std::filesystem::create_directories(home_);
    if (display_.name().empty()) return;
    program_ = std::make_unique<Background>(
        std::vector<std::string>{kFennick},
        std::vector<std::string>{"DISPLAY=" + display_.name(), "XDG_DATA_HOME=" + home_.string()}, output_);
  }
  ~WindowProgram() {
    program_.reset();
    std::filesystem::remove_all(home_);
  }
  bool page_shown() {
    if (!program_) return false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (count_windows(display_.name(), kPageTitle) < 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(250ms);
    }
    return count_windows(display_.name(), kPageTitle) == 1;
  }
  pid_t browser() const { return browser_child(program_->pid()); }
  // Whether the program ignores `signal`, as /proc says.
  bool ignores(int signal) const {
    std::ifstream status("/proc/" + std::to_string(program_->pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigIgn:")) return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u) != 0;
    }
    return false;
  }
  int wait(std::chrono::milliseconds timeout) { return program_->wait(timeout); }
  std::string out() const { return file_text(output_ + ".out"); }
  std::string err() const { return file_text(output_ + ".err"); }

 private:
  XDisplay display_;
  std::filesystem::path home_;
  std::string output_;
  std::unique_ptr<Background> program_;
};

TEST(Programs, AKilledBrowserEndsTheProgramWithTheFatalMessage) {
  if (shell("command -v Xvfb").empty() || shell("command -v xwininfo").empty())
    GTEST_SKIP() << "Xvfb or xwininfo missing";
  WindowProgram fennick("killed-browser");
  ASSERT_TRUE(fennick.page_shown());
  const pid_t browser = fennick.browser();
  ASSERT_GT(browser, 0);
  // A command on its way to the browser as it goes fails with EPIPE: the
  // program is never ended by SIGPIPE.
  EXPECT_TRUE(fennick.ignores(SIGPIPE));
  ::kill(browser, SIGKILL);
  EXPECT_EQ(fennick.wait(60s), 1);
  // The engine's own lines stay out of the terminal: the message is all there is.
  EXPECT_EQ(fennick.err(), kFatal + "the browser process was killed by signal 9 (SIGKILL)\n");
  EXPECT_EQ(fennick.out(), "");
}

// SIGINT, SIGTERM, SIGHUP, or Ctrl-C twice as a person presses it, while the
// window shows the page: the window closes the ordinary way, the program ends
// with 0, its browser goes, and its temporary profile with it.
TEST(Programs, TheWindowProgramEndsCleanlyOnEachSignal) {
  if (shell("command -v Xvfb").empty() || shell("command -v xwininfo").empty())
    GTEST_SKIP() << "Xvfb or xwininfo missing";
  const std::vector<std::vector<int>> cases = {{SIGINT}, {SIGTERM}, {SIGHUP}, {SIGINT, SIGINT}};
  for (const auto& signals : cases) {
    SCOPED_TRACE(std::to_string(signals.front()) + " x" + std::to_string(signals.size()));
    Scratch scratch("fws");  // short: the browser's socket path has a limit
    // The window's own profile is held (as by another fennick), so this one
    // runs on a temporary profile in the scratch folder.
    std::filesystem::create_directories(scratch.dir / "data" / "fennick");
    const Fd lock(
        ::open((scratch.dir / "data" / "fennick" / "fennick.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock);
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
    const XDisplay x;
    ASSERT_FALSE(x.name().empty());
    Background fennick({kFennick},
                       {"DISPLAY=" + x.name(), "XDG_DATA_HOME=" + (scratch.dir / "data").string(),
                        "TMPDIR=" + (scratch.dir / "tmp").string()},
                       (scratch.dir / "run").string());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (count_windows(x.name(), kPageTitle) < 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(250ms);
    }
    ASSERT_EQ(count_windows(x.name(), kPageTitle), 1);
    const pid_t browser = browser_child(fennick.pid());
    ASSERT_GT(browser, 0);
    ASSERT_EQ(temporary_profiles(scratch.dir / "tmp").size(), 1u);

    for (const int sig : signals) {
      ASSERT_EQ(::kill(fennick.pid(), sig), 0);
      std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(fennick.wait(30s), 0);
    EXPECT_EQ(::kill(browser, 0), -1) << "the browser " << browser << " is still there";
    EXPECT_EQ(entries(scratch.dir / "tmp"), std::vector<std::string>{});
    EXPECT_EQ(file_text(scratch.dir / "run.err"), "");
  }
}

TEST(Programs, AsRootTheWindowShowsThePageAndNoWarningBar) {
  if (::geteuid() != 0) GTEST_SKIP() << "the warning concerns runs as root";
  if (shell("command -v Xvfb").empty()) GTEST_SKIP() << "Xvfb missing";
  XDisplay display;
  ASSERT_FALSE(display.name().empty());
  ChromiumOptions options;
  options.title = "bar";
  options.width = 1200;
  options.height = 800;
  options.quiet = true;
  auto view = [&] {
    const testing::ScopedEnvironment on_display("DISPLAY", display.name());
    return ChromiumWebView::launch(options);
  }();
  ASSERT_TRUE(view.ok()) << view.error();
  // A bar comes with the window, above the page, and takes its height: the
  // sizes are read once the window is on the display.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (count_windows(display.name(), "bar") < 1 && std::chrono::steady_clock::now() < deadline) {
    view.value()->pump_until([] { return false; }, 100ms);
  }
  ASSERT_EQ(count_windows(display.name(), "bar"), 1);
  const auto sizes = view.value()->evaluate_and_wait("[innerWidth, innerHeight, outerHeight]", 30s);
  ASSERT_TRUE(sizes.ok()) << sizes.error();
  const Json s = Json::parse(sizes.value());
  EXPECT_EQ(s[0], 1200) << s;
  EXPECT_EQ(s[1], 800) << s;
}

}  // namespace
}  // namespace fennick::e2e
