// fennick.exe while a command's program runs until its time is up: the
// window's thread keeps answering (Windows never marks it as not
// responding), closing it ends the program and what that started at once, and
// calls are answered in the order they came.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32_util.h"
#include "window_path.h"

namespace fennick {
namespace {

using namespace window_path;

// The program's main window, once it is there (a minute at most).
HWND main_window(DWORD pid) {
  HWND found = nullptr;
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (found == nullptr && GetTickCount64() < deadline) {
    found = testing::find_window_of(pid, [](HWND hwnd) { return testing::class_name(hwnd) == L"FennickMainWindow"; });
    if (found == nullptr) Sleep(100);
  }
  return found;
}

// Whether the window's thread takes a message within a second, as Windows
// asks before it calls a window not responding.
bool answers(HWND hwnd) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
}

Call call(const char* cmd, std::uint64_t id) { return {std::string(kOrigin) + "/", cmd, id, id + 1}; }

TEST_F(WindowPath, AProgramThatNeverEndsNeverHoldsTheWindow) {
  wchar_t tmp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, tmp);
  const std::wstring tag = L"fennick-window-started-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring left = std::wstring(tmp) + tag;
  DeleteFileW(left.c_str());
  // Our fake command interpreter sets this once it has started a copy of
  // itself that never ends either, and never ends.
  const Handle said(CreateEventW(nullptr, TRUE, FALSE, tag.c_str()));
  ASSERT_TRUE(said);
  const testing::ScopedVariable hang(L"FENNICK_FAKE_HANG", left);
  const testing::ScopedVariable signal(L"FENNICK_FAKE_STARTED", tag);
  const Call first = call("get_unique_hardware_hash", 7001), second = call("check_vmrc", 7003);
  auto running = engine_run::start_with_engine(
      folder_, program(), {},
      "post " + first.source + " " + first.text() + "\npost " + second.source + " " + second.text() + "\n",
      engine_folder(kCurrentVersion));
  ASSERT_EQ(WaitForSingleObject(said.get(), 120000), WAIT_OBJECT_0) << "the program never ran";
  const HWND window = main_window(running->pid());
  ASSERT_NE(window, nullptr);

  // Answering now, and after the five seconds Windows waits before it calls
  // a window not responding.
  EXPECT_TRUE(answers(window));
  Sleep(6000);
  EXPECT_TRUE(answers(window));
  EXPECT_FALSE(IsHungAppWindow(window));

  const ULONGLONG closing = GetTickCount64();
  PostMessageW(window, WM_CLOSE, 0, 0);
  const engine_run::Finished done = running->finish(60000);
  // Far below the program's minute; the bound is generous for a busy machine.
  EXPECT_LT(GetTickCount64() - closing, 10000u);
  EXPECT_EQ(done.output.exit_code, 0u) << done.output.err;
  EXPECT_EQ(done.output.err, "");

  std::string pid;
  std::ifstream(left.c_str()) >> pid;
  DeleteFileW(left.c_str());
  ASSERT_FALSE(pid.empty());
  const Handle sleeper(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid))));
  if (sleeper) {
    EXPECT_EQ(WaitForSingleObject(sleeper.get(), 10000), WAIT_OBJECT_0) << "what the program started still runs";
  }
}

TEST_F(WindowPath, CallsAreAnsweredInTheOrderTheyCame) {
  const Call calls[] = {call("get_unique_hardware_hash", 8001), call("get_memory_info", 8003), call("check_vmrc", 8005),
                        call("get_disk_info", 8007)};
  std::string scenario;
  for (const auto& c : calls) scenario += "post " + c.source + " " + c.text() + "\n";
  scenario += calls[3].answered() + "close\n";
  const Started r = start(scenario, engine_folder(kCurrentVersion));
  EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
  std::vector<std::size_t> at;
  for (const auto& c : calls) {
    const std::string id = "window[\"_" + std::to_string(c.callback) + "\"]";
    for (std::size_t i = 0; i < r.log.size(); ++i) {
      if (r.log[i]["event"] == "execute-script" &&
          r.log[i]["script"].get<std::string>().find(id) != std::string::npos) {
        at.push_back(i);
      }
    }
  }
  ASSERT_EQ(at.size(), 4u);
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

// The index of the first log line of `event` whose script holds `text`
// (any line of `event` when `text` is empty); the log's size if none.
std::size_t first_line(const Started& r, const std::string& event, const std::string& text = "") {
  for (std::size_t i = 0; i < r.log.size(); ++i) {
    if (r.log[i]["event"] != event) continue;
    if (text.empty() || r.log[i]["script"].get<std::string>().find(text) != std::string::npos) return i;
  }
  return r.log.size();
}

// An answer is made on the shell's own worker thread, which must wake the
// window's thread for it: while the page is quiet, nothing else would.
TEST_F(WindowPath, AnAnswerWakesTheWindowsThread) {
  const Call c = call("get_unique_hardware_hash", 9001);
  const Started r =
      start("post " + c.source + " " + c.text() + "\nquiet 5000\nclose\n", engine_folder(kCurrentVersion));
  EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
  const std::size_t over = first_line(r, "quiet-over");
  ASSERT_LT(over, r.log.size()) << "the quiet never ended";
  ASSERT_LT(first_line(r, "quiet"), over);
  EXPECT_LT(first_line(r, "execute-script", "window[\"_" + std::to_string(c.callback) + "\"]"), over)
      << "the answer waited until something else woke the window";
}

}  // namespace
}  // namespace fennick
