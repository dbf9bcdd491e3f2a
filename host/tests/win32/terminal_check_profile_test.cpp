// fennick-check.exe's profile under Wine: a temporary one of its own, left
// behind by nobody, and never the window's, whichever of the two starts first.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "shell/webview2/profile.h"
#include "terminal_check.h"

namespace fennick {
namespace {

using namespace terminal_check;

HANDLE take_lock(const fs::path& folder) {
  return CreateFileW((folder / "fennick.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The check runs on a temporary profile of its own and, once the browser has
// let go of it, leaves nothing of it behind. At every start it clears the
// temporary profiles of earlier runs that nobody holds, and never one that
// is in use.
TEST_F(TerminalCheck, RunsOnATemporaryProfileAndClearsStaleOnes) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const fs::path stale = fs::path(temp) / "fennick-profile-1-1";
  const fs::path in_use = fs::path(temp) / "fennick-profile-2-2";
  for (const auto& dir : {stale, in_use}) {
    fs::create_directories(dir / "EBWebView" / "Default");
    std::ofstream(dir / "EBWebView" / "Default" / "Preferences") << "{}";
  }
  HANDLE in_use_lock = take_lock(in_use);
  ASSERT_NE(in_use_lock, INVALID_HANDLE_VALUE);

  const Started r =
      check({"--json"}, check_scenario(page_state("passed", "Dein Gerät erfüllt die Anforderungen", true)));
  CloseHandle(in_use_lock);
  EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
  const auto entry = r.events("entry");
  ASSERT_EQ(entry.size(), 1u);
  const std::string used = entry[0]["user_data_folder"];
  EXPECT_TRUE(used.starts_with(narrow(temp) + "fennick-profile-")) << used;
  // The engine held a file in it until it reported its end, which the
  // check waited for.
  ASSERT_EQ(r.events("browser-process-exited").size(), 1u);
  EXPECT_EQ(r.events("browser-process-exited")[0]["handlers"], 1);
  EXPECT_FALSE(fs::exists(widen(used))) << used;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(in_use / "EBWebView" / "Default" / "Preferences"));
  std::error_code ignored;
  fs::remove_all(in_use, ignored);
}

// Our fake command interpreter, while it lives, made to start a copy of
// itself that never ends either, and never to end: it sets the named event
// `said` once it has, and writes that copy's id into the file `left`.
class HangingTool {
 public:
  explicit HangingTool(const std::wstring& name)
      : left_(temp_folder() + name),
        said_(CreateEventW(nullptr, TRUE, FALSE, name.c_str())),
        hang_(L"FENNICK_FAKE_HANG", left_),
        signal_(L"FENNICK_FAKE_STARTED", name) {
    DeleteFileW(left_.c_str());
  }
  ~HangingTool() {
    if (said_ != nullptr) CloseHandle(said_);
    DeleteFileW(left_.c_str());
  }
  HangingTool(const HangingTool&) = delete;
  HangingTool& operator=(const HangingTool&) = delete;

  // Whether it has started its copy within two minutes.
  bool started() const { return said_ != nullptr && WaitForSingleObject(said_, 120000) == WAIT_OBJECT_0; }
  // Whether that copy has ended (within 10 s), with what it started.
  void expect_its_copy_ended() const {
    std::string pid;
    std::ifstream(left_.c_str()) >> pid;
    ASSERT_FALSE(pid.empty());
    const HANDLE sleeper = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
    if (sleeper != nullptr) {
      EXPECT_EQ(WaitForSingleObject(sleeper, 10000), WAIT_OBJECT_0) << "what the program started still runs";
      CloseHandle(sleeper);
    }
  }

 private:
  static std::wstring temp_folder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return temp;
  }
  std::wstring left_;
  HANDLE said_;
  testing::ScopedVariable hang_, signal_;
};

// What an interrupted check leaves: its one document saying why, the reason
// (`named`) on the error stream, and no profile.
void expect_interrupted_with_its_clean_up(const Started& r, const std::string& named) {
  EXPECT_NE(r.output.out.find(R"("error":"the check was interrupted)"), std::string::npos) << r.output.out;
  EXPECT_NE(r.output.err.find("fennick-check: could not run: interrupted (" + named + ")"), std::string::npos)
      << r.output.err;
  const auto entry = r.events("entry");
  ASSERT_EQ(entry.size(), 1u);
  const std::string used = entry[0]["user_data_folder"];
  EXPECT_FALSE(fs::exists(widen(used))) << used;
}

// Ctrl-C in the console the check runs in, while one of its programs never
// ends: the check stops at once, prints its one document saying why, ends
// the program and what it started, and leaves no profile behind. (Wine's
// console raises only Ctrl-C itself; the others are handed over below.)
TEST_F(TerminalCheck, CtrlCInItsConsoleEndsTheCheckWithItsCleanUp) {
  const HangingTool tool(L"fennick-check-console-" + std::to_wstring(GetCurrentProcessId()));
  // A console of our own that the check shares, as a person's window would
  // be: the event reaches every program attached to it.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  auto running =
      engine_run::start_with_engine(folder_, program(), {"--json"},
                                    check_scenario(page_state("passed", "Dein Gerät erfüllt die Anforderungen", true)),
                                    engine_folder(kCurrentVersion), IDNO, "engine", 0);
  const bool ran = tool.started();
  // We ignore it ourselves (a flag our children would inherit, so set only now).
  SetConsoleCtrlHandler(nullptr, TRUE);
  const bool sent = ran && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  const Started r = engine_run::finish_with_engine(folder_, *running);
  SetConsoleCtrlHandler(nullptr, FALSE);
  FreeConsole();
  ASSERT_TRUE(ran) << "the program never ran: " << r.output.err;
  ASSERT_TRUE(sent) << GetLastError();

  EXPECT_EQ(r.output.exit_code, 2u) << r.output.err;
  expect_interrupted_with_its_clean_up(r, "Ctrl-C");
  tool.expect_its_copy_ended();
}

// A console event handed to process `pid` the way Windows hands one over: a
// thread its console starts in it at kernelbase's CtrlRoutine, with the
// event. For a closed console Windows ends the process once its handlers
// have returned (5 s at most), and so does this. True once delivered.
bool deliver_console_event(DWORD pid, DWORD event) {
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) return false;
  const HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                         PROCESS_VM_WRITE | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
                                     FALSE, pid);
  if (process == nullptr) return false;
  const HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine,
                                           reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread != nullptr && event == CTRL_CLOSE_EVENT) {
    WaitForSingleObject(thread, 5000);
    TerminateProcess(process, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
  if (thread != nullptr) CloseHandle(thread);
  CloseHandle(process);
  return thread != nullptr;
}

// Ctrl-Break, and the console closed, while one of the check's programs
// never ends: the same clean-up as for Ctrl-C, within the seconds Windows
// leaves a closing console's programs.
TEST_F(TerminalCheck, CtrlBreakAndAClosedConsoleEndTheCheckWithItsCleanUp) {
  struct Case {
    DWORD event;
    const char* named;
  };
  const Case cases[] = {{CTRL_BREAK_EVENT, "Ctrl-Break"}, {CTRL_CLOSE_EVENT, "the console was closed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const HangingTool tool(L"fennick-check-event-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                           std::to_wstring(c.event));
    auto running = engine_run::start_with_engine(
        folder_, program(), {"--json"},
        check_scenario(page_state("passed", "Dein Gerät erfüllt die Anforderungen", true)),
        engine_folder(kCurrentVersion));
    const bool ran = tool.started();
    const bool sent = ran && deliver_console_event(running->pid(), c.event);
    const Started r = engine_run::finish_with_engine(folder_, *running);
    ASSERT_TRUE(ran) << "the program never ran: " << r.output.err;
    ASSERT_TRUE(sent) << GetLastError();

    // A closed console's program is ended from outside once its handler
    // returns, whatever status it was about to end with.
    if (c.event == CTRL_BREAK_EVENT) {
      EXPECT_EQ(r.output.exit_code, 2u) << r.output.err;
    }
    expect_interrupted_with_its_clean_up(r, c.named);
    tool.expect_its_copy_ended();
  }
}

// A window and a check at the same time, in either order. The engine, as
// WebView2 does, refuses a second browser on one profile with other
// arguments (the check's switch off the occlusion tracking): the check must
// never be on the window's profile, not even while it is free.
TEST_F(TerminalCheck, RunsBesideTheWindowInEitherOrder) {
  const fs::path window_program = folder_ / "app" / "fennick.exe";
  ASSERT_TRUE(CopyFileW(engine_run::wine_path(FENNICK_EXE).c_str(), window_program.c_str(), FALSE));
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string window_up = "fennick-test-window-up-" + pid, check_up = "fennick-test-check-up-" + pid,
                    check_done = "fennick-test-check-done-" + pid;
  const std::string passed = check_scenario(page_state("passed", "Dein Gerät erfüllt die Anforderungen", true));
  const std::string window_profile = narrow(wv2::user_data_folder(wv2::local_app_data_folder(), "fennick"));
  for (const bool check_first : {true, false}) {
    SCOPED_TRACE(check_first ? "check first" : "window first");
    std::vector<HANDLE> events;
    for (const auto& name : {window_up, check_up, check_done}) {
      events.push_back(CreateEventW(nullptr, TRUE, FALSE, widen(name).c_str()));
      ResetEvent(events.back());
    }
    Started window, checked;
    if (check_first) {
      // The check's browser is up when the window starts, and the check
      // goes on once the window's is.
      auto check_run = engine_run::start_with_engine(folder_, program(), {"--json"},
                                                     "signal " + check_up + "\nwait " + window_up + "\n" + passed,
                                                     engine_folder(kCurrentVersion), IDNO, "check");
      ASSERT_EQ(WaitForSingleObject(events[1], 120000), WAIT_OBJECT_0);
      auto window_run = engine_run::start_with_engine(folder_, window_program, {}, "signal " + window_up + "\nclose\n",
                                                      engine_folder(kCurrentVersion), IDNO, "window");
      window = engine_run::finish_with_engine(folder_, *window_run, "window");
      checked = engine_run::finish_with_engine(folder_, *check_run, "check");
    } else {
      auto window_run = engine_run::start_with_engine(folder_, window_program, {},
                                                      "signal " + window_up + "\nwait " + check_done + "\nclose\n",
                                                      engine_folder(kCurrentVersion), IDNO, "window");
      ASSERT_EQ(WaitForSingleObject(events[0], 120000), WAIT_OBJECT_0);
      auto check_run = engine_run::start_with_engine(folder_, program(), {"--json"}, passed,
                                                     engine_folder(kCurrentVersion), IDNO, "check");
      checked = engine_run::finish_with_engine(folder_, *check_run, "check");
      SetEvent(events[2]);
      window = engine_run::finish_with_engine(folder_, *window_run, "window");
    }
    for (HANDLE e : events) CloseHandle(e);
    EXPECT_EQ(window.output.exit_code, 0u) << window.output.err;
    EXPECT_EQ(window.output.err, "");
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_EQ(checked.output.exit_code, 0u) << checked.output.err;
    EXPECT_EQ(json::parse(checked.output.out)["passed"], true);
    const auto window_entry = window.events("entry");
    const auto check_entry = checked.events("entry");
    ASSERT_EQ(window_entry.size(), 1u);
    ASSERT_EQ(check_entry.size(), 1u);
    EXPECT_EQ(window_entry[0]["user_data_folder"], window_profile);
    EXPECT_NE(check_entry[0]["user_data_folder"], window_profile);
    EXPECT_EQ(window.events("page").size(), 1u);
  }
}

}  // namespace
}  // namespace fennick
