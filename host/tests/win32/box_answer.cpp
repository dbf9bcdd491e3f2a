// box_answer.exe ANSWER RECORD PROGRAM [ARGUMENT...]
// Runs PROGRAM with this process's standard handles, as a person at the
// screen would: the first message box it shows is read into the file RECORD
// (UTF-8: its title, its text, and its buttons' ids, one line each; no file
// when it shows none) and answered with ANSWER (yes, no or ok). Exits with
// PROGRAM's exit status; 120 when it could not be started.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "message_box.h"
#include "platform/win32/wide.h"

int wmain(int argc, wchar_t** argv) {
  using namespace fennick;
  if (argc < 4) return 120;
  const std::wstring answer = argv[1];
  const int button = answer == L"yes" ? IDYES : answer == L"no" ? IDNO : IDOK;
  std::wstring command;
  for (int i = 3; i < argc; ++i) command += (command.empty() ? L"\"" : L" \"") + std::wstring(argv[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    return 120;
  }
  CloseHandle(info.hThread);
  bool answered = false;
  // The program's end is the signal; meanwhile the screen is looked at for
  // its box.
  while (WaitForSingleObject(info.hProcess, 50) == WAIT_TIMEOUT) {
    if (answered) continue;
    HWND box = testing::find_dialog(info.dwProcessId);
    if (box == nullptr) continue;
    const testing::SeenBox seen = testing::read_box(box);
    std::ofstream record(std::filesystem::path(argv[2]), std::ios::binary);
    record << narrow(seen.title) << '\n' << narrow(seen.text) << '\n';
    for (std::size_t i = 0; i < seen.buttons.size(); ++i) record << (i ? " " : "") << seen.buttons[i];
    record << '\n';
    record.close();
    answered = testing::press(box, button);
  }
  DWORD code = 120;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}
