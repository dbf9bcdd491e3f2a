#pragma once
// One of our programs started as a person starts it, with a test standing by
// at the screen: the outputs go to files, and a message box the program shows
// is read and answered while it waits for it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "message_box.h"
#include "platform/win32/wide.h"
#include "redirected_start.h"
#include "system/system.h"

namespace fennick::engine_run {

struct Finished {
  ProcessOutput output;
  std::vector<testing::SeenBox> boxes;  // each box shown, in order
};

class RunningProgram {
 public:
  // Starts `program` with `args`, in the environment this process has now,
  // standard input empty and both outputs into files under `folder`. Every
  // box it shows gets the press of `answer` (IDNO, IDOK, ...); a box without
  // that button gets its first one. `creation` is CreateProcess's flags:
  // without CREATE_NO_WINDOW it shares our console.
  RunningProgram(const std::filesystem::path& folder, const std::filesystem::path& program,
                 const std::vector<std::string>& args, int answer = IDNO, DWORD creation = CREATE_NO_WINDOW)
      : answer_(answer), out_path_(folder / ("out-" + std::to_string(++count()))), err_path_(out_path_) {
    err_path_ += ".err";
    std::wstring command = L"\"" + program.wstring() + L"\"";
    for (const auto& a : args) command += L" \"" + widen(a) + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(out_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(err_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    PROCESS_INFORMATION info{};
    started_ = testing::start_with_handles(command, in, out, err, creation, info) != 0;
    EXPECT_TRUE(started_) << narrow(command) << ": " << GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (started_) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      pid_ = info.dwProcessId;
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
    CloseHandle(process_);
  }

  // Waits for the end (at most `limit_ms`, then the program is ended and the
  // test fails), answering each box on the way.
  Finished finish(DWORD limit_ms = 240000) {
    Finished done;
    if (!started_) return done;
    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    // The program's end is the signal; between its checks the screen is
    // looked at for a box, as often as a person's eye would.
    while (WaitForSingleObject(process_, 50) == WAIT_TIMEOUT) {
      if (GetTickCount64() > deadline) {
        ADD_FAILURE() << "the program did not end within " << limit_ms << " ms";
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, INFINITE);
        break;
      }
      HWND box = testing::find_dialog(pid_);
      if (box == nullptr) continue;
      testing::SeenBox seen = testing::read_box(box);
      int button = answer_;
      if (std::find(seen.buttons.begin(), seen.buttons.end(), button) == seen.buttons.end() && !seen.buttons.empty()) {
        button = seen.buttons.front();
      }
      done.boxes.push_back(std::move(seen));
      EXPECT_TRUE(testing::press(box, button));
      // The same box is not read twice: it is gone before the next look.
      while (IsWindow(box) && WaitForSingleObject(process_, 50) == WAIT_TIMEOUT && GetTickCount64() < deadline) {
      }
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    done.output.exit_code = code;
    done.output.out = contents(out_path_);
    done.output.err = contents(err_path_);
    return done;
  }

  DWORD pid() const { return pid_; }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  static std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  int answer_;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
  bool started_ = false;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

}  // namespace fennick::engine_run
