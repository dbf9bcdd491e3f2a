// The Win32 runner with real processes under Wine: our own powershell.exe,
// which the suite puts where Windows keeps PowerShell, reports what it was given.
#ifdef _WIN32

#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "probes/powershell.h"
#include "platform/program.h"
#include "probes/probes.h"
#include "platform/win32/wide.h"
#include "system/win32/win32_system.h"
#include "platform/win32/win32_util.h"
#include "win32_test_support.h"

namespace fennick {
namespace {

using testing::FakeReport;
using testing::ScopedVariable;
using testing::test_program_folder;

// Arguments that each break a naive command line in another way.
const std::vector<std::string> kHardArguments = {
    "plain",
    "",
    "two words",
    "tab\there",
    "say \"hi\"",
    R"(C:\dir\)",
    R"(C:\dir with space\)",
    R"(a\\b)",
    R"(back\"slash)",
    R"(trailing\\)",
    R"(\\server\share\"x" y)",
    "\"",
    "Größe € 𝄞",
    std::string(kSafeExamBrowserQuery),
};

std::vector<std::wstring> split_like_the_shell(const std::wstring& line) {
  int argc = 0;
  const LocalMemory<LPWSTR> argv(CommandLineToArgvW(line.c_str(), &argc));
  std::vector<std::wstring> out;
  if (!argv) return out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv.get()[i]);
  return out;
}

TEST(Win32CommandLine, SplitsBackIntoTheSameArguments) {
  for (const auto& arg : kHardArguments) {
    const std::vector<std::wstring> args = {L"-Command", widen(arg)};
    const auto parts = split_like_the_shell(windows_command_line(L"powershell", args));
    ASSERT_EQ(parts.size(), 3u) << arg;
    EXPECT_EQ(parts[0], L"powershell");
    EXPECT_EQ(parts[1], L"-Command");
    EXPECT_EQ(narrow(parts[2]), arg) << arg;
  }
}

TEST(Win32CommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::wstring arg, written;
  };
  const Case cases[] = {
      {L"/C", L"/C"},
      {L"", L"\"\""},
      {L"ipconfig /all", L"\"ipconfig /all\""},
      {LR"(C:\dir\)", LR"(C:\dir\)"},
      {LR"(C:\my dir\)", LR"("C:\my dir\\")"},
      {LR"(a"b)", LR"(a\"b)"},
      {LR"(a\"b)", LR"(a\\\"b)"},
      {L"Get-Service -Name \"Safe Exam Browser Service\" -ErrorAction SilentlyContinue",
       L"\"Get-Service -Name \\\"Safe Exam Browser Service\\\" -ErrorAction SilentlyContinue\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_command_line(L"cmd", {c.arg}), L"cmd " + c.written) << narrow(c.arg);
  }
}

TEST(Win32Runner, StartsOurPowershellWithNoProfileCommandAndTheScript) {
  NativeSystem system;
  ScopedVariable reporting(L"FENNICK_FAKE_REPORT", L"1");
  ScopedVariable exit_code(L"FENNICK_FAKE_EXIT", L"3");
  auto run = run_powershell(system, kSafeExamBrowserQuery);
  ASSERT_TRUE(run.ok()) << run.error();
  const auto report = FakeReport::parse(run.value().out);

  EXPECT_EQ(report["cmdline"], R"(powershell -NoProfile -Command "Get-Service -Name \"Safe Exam Browser Service\" )"
                               R"(-ErrorAction SilentlyContinue")");
  EXPECT_EQ(report["profile"], "<missing>");
  ASSERT_EQ(report["argc"], "4");
  ASSERT_EQ(report.argv.size(), 4u);
  EXPECT_EQ(report.argv[1], "-NoProfile");
  EXPECT_EQ(report.argv[2], "-Command");
  EXPECT_EQ(report.argv[3], kSafeExamBrowserQuery);
  EXPECT_EQ(report["stdin"], "eof");
  // A non-zero exit is data, not a failure of the runner.
  EXPECT_EQ(run.value().exit_code, 3u);
  EXPECT_TRUE(run.value().err.empty());
}

TEST(Win32Runner, HandsEveryArgumentOverIntact) {
  ScopedVariable reporting(L"FENNICK_FAKE_REPORT", L"1");
  NativeSystem system;
  auto run = system.run_hidden("powershell", kHardArguments);
  ASSERT_TRUE(run.ok()) << run.error();
  const auto report = FakeReport::parse(run.value().out);
  ASSERT_EQ(report.argv.size(), kHardArguments.size() + 1);
  for (std::size_t i = 0; i < kHardArguments.size(); ++i) {
    EXPECT_EQ(report.argv[i + 1], kHardArguments[i]) << "argument " << i;
  }
}

TEST(Win32Runner, ChildGetsAConsoleWithoutWindow) {
  ScopedVariable reporting(L"FENNICK_FAKE_REPORT", L"1");
  NativeSystem system;
  auto run = run_powershell(system, "x");
  ASSERT_TRUE(run.ok()) << run.error();
  const auto report = FakeReport::parse(run.value().out);
  EXPECT_EQ(report["console-window"], "none");
  // Without the creation flag the child would share our console, or have none
  // when we have none; with it, it gets a console of its own that no other
  // process is attached to.
  EXPECT_EQ(report["console-processes"], report["pid"]);
  EXPECT_EQ(report["console"], "1");
  DWORD ours[4];
  if (GetConsoleProcessList(ours, 4) == 0) {
    // We have no console to pass on, so a console in the child can only come
    // from the creation flag.
    EXPECT_NE(report["console"], "0");
  }
}

TEST(Win32Runner, CollectsTenMegabytesOfStandardErrorBesideStandardOutput) {
  ScopedVariable reporting(L"FENNICK_FAKE_REPORT", L"1");
  NativeSystem system;
  // The fake fills standard error before it writes a byte of standard output:
  // reading one stream to its end first would never return.
  ScopedVariable big(L"FENNICK_FAKE_STDERR_MB", L"10");
  ScopedVariable exit_code(L"FENNICK_FAKE_EXIT", L"1");
  auto run = run_powershell(system, "Get-Anything");
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().err.size(), 10u << 20);
  EXPECT_EQ(run.value().err.find_first_not_of('E'), std::string::npos);
  EXPECT_EQ(FakeReport::parse(run.value().out).argv.at(3), "Get-Anything");
  EXPECT_EQ(run.value().exit_code, 1u);
}

TEST(Win32Runner, ProbesIgnoreExitCodeAndStandardError) {
  NativeSystem system;
  ScopedVariable big(L"FENNICK_FAKE_STDERR_MB", L"1");
  ScopedVariable exit_code(L"FENNICK_FAKE_EXIT", L"1");
  // Our fake answers both queries with an adapter and a service.
  EXPECT_EQ(check_wifi_adapter(system).value(), true);
  EXPECT_EQ(check_safe_exam_browser(system).value(), true);
}

TEST(Win32Runner, AProfileThatPrintsDecidesNoPresence) {
  NativeSystem system;
  // PowerShell finds nothing; only a profile script would have spoken.
  ScopedVariable quiet(L"FENNICK_FAKE_QUIET", L"1");
  EXPECT_EQ(check_wifi_adapter(system).value(), false);
  EXPECT_EQ(check_safe_exam_browser(system).value(), false);
}

TEST(Win32Runner, AChildOutOfTimeIsStoppedWithWhatItStarted) {
  wchar_t tmp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, tmp);
  const std::wstring tag = L"fennick-started-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring started = std::wstring(tmp) + tag;
  DeleteFileW(started.c_str());
  // The fake sets this event once it has started what it leaves behind.
  const Handle said(CreateEventW(nullptr, TRUE, FALSE, tag.c_str()));
  ASSERT_TRUE(said);
  ScopedVariable hang(L"FENNICK_FAKE_HANG", started);
  ScopedVariable signal(L"FENNICK_FAKE_STARTED", tag);
  // The limit leaves Wine ample time to start the fake and what it leaves
  // behind: the run takes that long.
  NativeSystem system(std::chrono::milliseconds(5000));
  const auto run = run_powershell(system, "Get-NetAdapter");
  ASSERT_EQ(WaitForSingleObject(said.get(), 0), WAIT_OBJECT_0) << "the child never said that it runs";
  ResetEvent(said.get());
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "the program did not end within 5 seconds and was stopped");

  std::string pid;
  std::ifstream(started.c_str()) >> pid;
  DeleteFileW(started.c_str());
  ASSERT_FALSE(pid.empty());
  const Handle sleeper(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid))));
  if (sleeper) {
    EXPECT_EQ(WaitForSingleObject(sleeper.get(), 10000), WAIT_OBJECT_0) << "what the child started still runs";
  }

  EXPECT_EQ(check_cpu(system).error(), "Error executing PowerShell command: " + run.error());
  DeleteFileW(started.c_str());
}

TEST(Win32Runner, ProgramsStartInTheSystemFolder) {
  NativeSystem system;
  const auto run = system.run_hidden("cmd", {"/C", "cd"});
  ASSERT_TRUE(run.ok()) << run.error();
  wchar_t expected[MAX_PATH + 1];
  GetSystemDirectoryW(expected, MAX_PATH + 1);
  std::string out = run.value().out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  EXPECT_EQ(CompareStringOrdinal(widen(out).c_str(), -1, expected, -1, TRUE), CSTR_EQUAL) << out;
}

TEST(Win32Runner, ProgramFoundNowhereIsNotFound) {
  NativeSystem system;
  auto run = system.run_hidden("fennick-no-such-program-4b1e9c", {"-x"});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), kProgramNotFound);
}

// A copy of our fake under another name in a folder of its own.
class ScratchProgram {
 public:
  explicit ScratchProgram(const std::wstring& name) {
    wchar_t tmp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, tmp);
    folder_ = std::wstring(tmp) + L"fennick-test-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    path_ = folder_ + L"\\" + name;
    CopyFileW((test_program_folder() + L"\\fake_powershell.exe").c_str(), path_.c_str(), FALSE);
  }
  ScratchProgram(const ScratchProgram&) = delete;
  ScratchProgram& operator=(const ScratchProgram&) = delete;
  ~ScratchProgram() {
    DeleteFileW(path_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  const std::wstring& folder() const { return folder_; }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring folder_, path_;
};

TEST(Win32Runner, FindsAProgramThroughPath) {
  ScopedVariable reporting(L"FENNICK_FAKE_REPORT", L"1");
  ScratchProgram program(L"fennick-on-path.exe");
  ASSERT_NE(GetFileAttributesW(program.path().c_str()), INVALID_FILE_ATTRIBUTES);
  const std::wstring path = environment_variable(L"PATH").value_or(L"");
  ScopedVariable extended(L"PATH", path + L";" + program.folder());

  NativeSystem system;
  auto run = system.run_hidden("fennick-on-path", {"a b"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(FakeReport::parse(run.value().out)["cmdline"], R"(fennick-on-path "a b")");
}

TEST(Win32Runner, NeverRunsAProgramBesideThisExecutable) {
  const std::wstring beside = test_program_folder() + L"\\fennick-beside.exe";
  ASSERT_TRUE(CopyFileW((test_program_folder() + L"\\fake_powershell.exe").c_str(), beside.c_str(), FALSE));
  NativeSystem system;
  auto run = system.run_hidden("fennick-beside", {});
  DeleteFileW(beside.c_str());
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), kProgramNotFound);
}

// The current folder set to `folder` for the scope; the previous one comes back.
class InFolder {
 public:
  explicit InFolder(const std::wstring& folder)
      : before_(fetch_path([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); })) {
    entered_ = SetCurrentDirectoryW(folder.c_str()) != 0;
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  ~InFolder() { SetCurrentDirectoryW(before_.c_str()); }
  bool entered() const { return entered_; }

 private:
  std::wstring before_;
  bool entered_ = false;
};

// A copy of a program named `file`, run as `name` from the current folder it
// lies in, PATH with "." at its start where `dot_on_path`: never found.
void expect_not_run_from_current_folder(const wchar_t* file, const char* name, bool dot_on_path) {
  ScratchProgram program(file);
  const InFolder in_folder(program.folder());
  ASSERT_TRUE(in_folder.entered());
  std::optional<ScopedVariable> relative;
  if (dot_on_path) relative.emplace(L"PATH", L".;" + environment_variable(L"PATH").value_or(L""));
  NativeSystem system;
  auto run = system.run_hidden(name, {});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), kProgramNotFound);
}

TEST(Win32Runner, ARelativePathEntryIsNoPlaceToLookIn) {
  expect_not_run_from_current_folder(L"fennick-relative.exe", "fennick-relative", true);
}

TEST(Win32Runner, NeverRunsAProgramFromTheCurrentDirectory) {
  expect_not_run_from_current_folder(L"fennick-in-cwd.exe", "fennick-in-cwd", false);
}

TEST(Win32Runner, RefusedStartGivesTheSystemMessageAndCode) {
  // Found by the search, but no program: the start itself fails.
  ScratchProgram program(L"fennick-not-a-program.exe");
  { std::ofstream(program.path().c_str(), std::ios::binary | std::ios::trunc) << "this is no executable"; }
  const std::wstring path = environment_variable(L"PATH").value_or(L"");
  ScopedVariable extended(L"PATH", path + L";" + program.folder());
  NativeSystem system;
  auto run = system.run_hidden("fennick-not-a-program", {});
  ASSERT_FALSE(run.ok());
  const std::string& text = run.error();
  EXPECT_NE(text, kProgramNotFound);
  const auto open = text.rfind(" (os error ");
  ASSERT_NE(open, std::string::npos) << text;
  EXPECT_GT(open, 0u) << text;
  EXPECT_EQ(text.back(), ')');
  const unsigned long code = std::stoul(text.substr(open + 11));
  EXPECT_NE(code, 0u);
  EXPECT_EQ(text, system_error_text(static_cast<std::uint32_t>(code)));
}

TEST(Win32Owners, AKernelHandleIsClosedWithItsOwnerAndNeitherEmptyValueIsOwned) {
  const HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  DWORD flags = 0;
  {
    const Handle event(raw);
    EXPECT_TRUE(event);
    EXPECT_TRUE(GetHandleInformation(raw, &flags));
  }
  EXPECT_FALSE(GetHandleInformation(raw, &flags));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(Handle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(Handle(nullptr));
}

TEST(Win32Folders, ExecutableFolderHoldsThisProgramAndEndsWithoutASeparator) {
  const std::wstring folder = executable_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), L'\\');
  EXPECT_NE(GetFileAttributesW((folder + L"\\fennick_unit.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32ErrorText, AFailureCarriesTheCodeBesideTheText) {
  const Failure failure = system_failure(ERROR_ACCESS_DENIED);
  EXPECT_EQ(failure.message, system_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(failure.code, std::optional<std::uint32_t>(ERROR_ACCESS_DENIED));
}

TEST(Win32ErrorText, IsTheSystemMessageWithoutLineBreakAndTheCode) {
  for (DWORD code : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT}) {
    const std::string text = system_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
