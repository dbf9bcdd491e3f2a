// fennick.exe without a WebView2 runtime, as a student meets it under Wine:
// the fatal line on standard error as before, and a box that says what is
// missing and offers to download Microsoft's installer; Yes hands its address
// to the default browser, which here is url_recorder.exe, registered as the https
// handler the shell opens addresses with.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine_run.h"
#include "fatal_boxes.h"
#include "platform/win32/wide.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using engine_run::Started;

constexpr char kNoRuntime[] = "An error occurred while running the application: no WebView2 runtime found: ";
constexpr char kDownload[] = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
constexpr wchar_t kHttpsCommand[] = L"SOFTWARE\\Classes\\https\\shell\\open\\command";

class FatalNotice : public engine_run::ProgramFolderTest {
 protected:
  FatalNotice() : ProgramFolderTest("fennick-fatal-notice", FENNICK_EXE, "fennick.exe") {}
  void SetUp() override {
    ProgramFolderTest::SetUp();
    // The browser the shell starts for an https address, for this test.
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHttpsCommand, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    command_key_ = key;
    wchar_t old[1024] = {};
    DWORD size = sizeof old;
    if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS) {
      old_command_ = old;
    }
    ASSERT_TRUE(set_browser(L"\"" + engine_run::program_folder() + L"\\url_recorder.exe\" \"%1\""));
    event_name_ = L"fennick-test-url-" + std::to_wstring(GetCurrentProcessId());
    opened_ = CreateEventW(nullptr, TRUE, FALSE, event_name_.c_str());
    ASSERT_NE(opened_, nullptr);
  }
  void TearDown() override {
    if (command_key_ != nullptr) {
      if (old_command_) {
        RegSetValueExW(command_key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old_command_->c_str()),
                       static_cast<DWORD>((old_command_->size() + 1) * sizeof(wchar_t)));
      } else {
        RegDeleteValueW(command_key_, nullptr);
      }
      RegCloseKey(command_key_);
    }
    if (opened_ != nullptr) CloseHandle(opened_);
    ProgramFolderTest::TearDown();
  }

  bool set_browser(const std::wstring& command) {
    return RegSetValueExW(command_key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

  // fennick.exe with no runtime anywhere, its box answered with `answer`.
  Started start(int answer) {
    testing::ScopedVariable record(L"FENNICK_TEST_URL_RECORD", (folder_ / "opened.txt").wstring());
    testing::ScopedVariable event(L"FENNICK_TEST_URL_EVENT", event_name_);
    return engine_run::run_with_engine(folder_, program(), {}, "close\n", std::nullopt, answer);
  }

  std::string opened_address() const {
    std::ifstream in(folder_ / "opened.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  HKEY command_key_ = nullptr;
  std::optional<std::wstring> old_command_;
  std::wstring event_name_;
  HANDLE opened_ = nullptr;
};

TEST_F(FatalNotice, NoRuntimeYesOpensMicrosoftsDownloadPage) {
  const Started r = start(IDYES);
  EXPECT_EQ(r.output.exit_code, 1u);
  EXPECT_EQ(r.output.out, "");
  EXPECT_TRUE(r.output.err.starts_with(kNoRuntime)) << r.output.err;
  // The registry keys tried stay on standard error, out of the box.
  EXPECT_NE(r.output.err.find("EdgeUpdate"), std::string::npos) << r.output.err;
  testing::expect_one_box(r.boxes, testing::kNoRuntimeBox);
  EXPECT_TRUE(r.log.empty());
  ASSERT_EQ(WaitForSingleObject(opened_, 60000), WAIT_OBJECT_0) << "no browser was started";
  EXPECT_EQ(opened_address(), kDownload);
}

// Yes, and the default browser cannot be started: the person sees nothing
// happen, so the line on standard error says what could not be opened.
TEST_F(FatalNotice, ABrowserThatCannotStartIsNamedOnStandardError) {
  ASSERT_TRUE(set_browser(L"\"C:\\nowhere\\no-browser.exe\" \"%1\""));
  const Started r = start(IDYES);
  EXPECT_EQ(r.output.exit_code, 1u);
  testing::expect_one_box(r.boxes, testing::kNoRuntimeBox);
  EXPECT_NE(r.output.err.find(std::string("fennick: the WebView2 Runtime's installer (") + kDownload +
                              ") could not be opened in the default browser: ShellExecute answered "),
            std::string::npos)
      << r.output.err;
}

TEST_F(FatalNotice, NoRuntimeNoOpensNothing) {
  const Started r = start(IDNO);
  EXPECT_EQ(r.output.exit_code, 1u);
  EXPECT_TRUE(r.output.err.starts_with(kNoRuntime)) << r.output.err;
  testing::expect_one_box(r.boxes, testing::kNoRuntimeBox);
  EXPECT_EQ(WaitForSingleObject(opened_, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(fs::exists(folder_ / "opened.txt"));
}

// A second window on the same profile with other browser arguments (an
// administrator's WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS set for one start
// only): the runtime refuses its environment while the first one's browser
// runs, and the second says so in its box; the first goes on.
TEST_F(FatalNotice, ASecondBrowserWithOtherArgumentsIsRefused) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string up = "fennick-test-first-up-" + pid, done = "fennick-test-second-done-" + pid;
  HANDLE first_up = CreateEventW(nullptr, TRUE, FALSE, widen(up).c_str());
  HANDLE second_done = CreateEventW(nullptr, TRUE, FALSE, widen(done).c_str());
  const std::wstring engine = engine_run::engine_folder("131.0.2903.70");
  auto first = engine_run::start_with_engine(folder_, program(), {}, "signal " + up + "\nwait " + done + "\nclose\n",
                                             engine, IDOK, "first");
  ASSERT_EQ(WaitForSingleObject(first_up, 120000), WAIT_OBJECT_0);
  Started second;
  {
    testing::ScopedVariable more(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", std::wstring(L"--lang=de"));
    auto run = engine_run::start_with_engine(folder_, program(), {}, "close\n", engine, IDOK, "second");
    second = engine_run::finish_with_engine(folder_, *run, "second");
  }
  SetEvent(second_done);
  const Started first_done = engine_run::finish_with_engine(folder_, *first, "first");
  CloseHandle(first_up);
  CloseHandle(second_done);

  EXPECT_EQ(first_done.output.exit_code, 0u) << first_done.output.err;
  EXPECT_TRUE(first_done.boxes.empty());
  EXPECT_EQ(second.output.exit_code, 1u);
  EXPECT_EQ(second.output.err,
            "An error occurred while running the application: the WebView2 environment could not "
            "be created: " +
                system_error_text(HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) + "\r\n");
  testing::expect_one_box(second.boxes, testing::kStartFailedBox);
  ASSERT_EQ(second.events("browser-running").size(), 1u);
  EXPECT_EQ(second.events("browser-running")[0]["refused"], true);
}

}  // namespace
}  // namespace fennick
