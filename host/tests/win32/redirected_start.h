#pragma once
// A program started by a test tool with standard handles of the tool's
// choosing (files, NUL), so that what it writes can be read afterwards and
// nothing waits for a console. Shared by the window-path tests and
// fennick_smoke.exe.
#include <windows.h>

#include <string>

namespace fennick::testing {

// Starts the command line `command` with `in`, `out` and `err` as its
// standard handles (inheritable ones; `out` and `err` may be the same) and
// `creation` as CreateProcess's flags. CreateProcess's answer: on failure
// GetLastError() says why.
inline BOOL start_with_handles(std::wstring& command, HANDLE in, HANDLE out, HANDLE err, DWORD creation,
                               PROCESS_INFORMATION& info) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  return CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, creation, nullptr, nullptr, &startup, &info);
}

}  // namespace fennick::testing
