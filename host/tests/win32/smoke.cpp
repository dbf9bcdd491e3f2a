// fennick_smoke.exe: the steps of scripts/smoke-windows that need Win32 or
// a JSON reader, the same program under Wine and on Windows. Each step prints
// one line, "ok: ..." or "FAILED: <step>: <why>", and the program exits 1 at
// the first failure, 0 when every step passed, 64 for wrong arguments.
//
//   fennick_smoke.exe window SCREENSHOT OUTPUT PROGRAM [ARGUMENT...]
//       PROGRAM started with its standard output and error into the file
//       OUTPUT; its top-level window titled "TAVIR - FENNICK" within 30 s,
//       still there 10 s later with no message box shown meanwhile, saved as
//       a 32-bit BMP to SCREENSHOT, and WM_CLOSE ending the program with
//       status 0 within 5 s.
//   fennick_smoke.exe document JSON CSV STATUS
//       fennick-check's JSON document and CSV of one machine (STATUS: the
//       exit status of the JSON run, or "-" when not known).
//   fennick_smoke.exe device-id JSON
//       the device ID row alone.
//   fennick_smoke.exe temp AFTER
//       no fennick-profile-* folder in the temporary folder after the
//       program AFTER names.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "message_box.h"
#include "platform/win32/wide.h"
#include "redirected_start.h"
#include "smoke_document.h"

namespace fennick::smoke {
namespace {

constexpr wchar_t kTitle[] = L"TAVIR - FENNICK";
constexpr ULONGLONG kAppearMs = 30000, kStayMs = 10000, kCloseMs = 5000;

std::string seconds(ULONGLONG ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

// The visible top-level window of process `pid` titled kTitle; null when it
// has none.
HWND find_window(DWORD pid) {
  return testing::find_window_of(pid, [](HWND hwnd) {
    return IsWindowVisible(hwnd) && GetAncestor(hwnd, GA_ROOT) == hwnd && testing::window_text(hwnd) == kTitle;
  });
}

// One line: the box's title and its text with each line break as a space.
std::string box_text(HWND box) {
  const testing::SeenBox seen = testing::read_box(box);
  std::string text;
  for (const char c : narrow(seen.text)) {
    if (c == '\r' || c == '\n') {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += c;
    }
  }
  return "a message box \"" + narrow(seen.title) + "\": " + text;
}

// The first line of the file `path`, shortened; empty when there is none.
std::string first_line(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > 300) line = line.substr(0, 300) + "...";
  return line;
}

// The window as it shows, into a 32-bit top-down BMP: what the window draws
// itself, composed content included; the screen's pixels where it will not.
std::string save_screenshot(HWND window, const std::wstring& path) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return "GetWindowRect failed";
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return "the window has no area";
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::string error;
  if (bitmap == nullptr || bits == nullptr) {
    error = "no bitmap of " + std::to_string(width) + "x" + std::to_string(height);
  } else {
    HGDIOBJ old = SelectObject(memory, bitmap);
    constexpr UINT kRenderFullContent = 2;  // PW_RENDERFULLCONTENT, Windows 8.1 and later
    if (!PrintWindow(window, memory, kRenderFullContent) &&
        !BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY)) {
      error = "neither PrintWindow nor BitBlt gave the window's pixels";
    }
    GdiFlush();
    SelectObject(memory, old);
    if (error.empty()) {
      const DWORD size = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
      BITMAPFILEHEADER file{};
      file.bfType = 0x4D42;  // "BM"
      file.bfOffBits = sizeof file + sizeof info.bmiHeader;
      file.bfSize = file.bfOffBits + size;
      std::ofstream out(std::filesystem::path(path), std::ios::binary);
      out.write(reinterpret_cast<const char*>(&file), sizeof file);
      out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
      out.write(static_cast<const char*>(bits), size);
      if (!out) error = "could not write " + narrow(path);
    }
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!error.empty()) return error;
  ok("screenshot " + std::to_string(width) + "x" + std::to_string(height) + ": " + narrow(path));
  return {};
}

// Waits up to `limit_ms` for `process` to end while watching for a box;
// the box, if one showed.
HWND wait_watching(HANDLE process, DWORD pid, ULONGLONG limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (WaitForSingleObject(process, 50) == WAIT_TIMEOUT && GetTickCount64() < deadline) {
    if (HWND box = testing::find_dialog(pid)) return box;
  }
  return nullptr;
}

int window_steps(const std::wstring& screenshot, const std::wstring& errors, int argc, wchar_t** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  std::wstring command;
  for (int i = 0; i < argc; ++i) command += (i ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
  // Standard input empty, both outputs into the file `errors`.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                           0, nullptr);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
    return failed(name + " start", "cannot open NUL or " + narrow(errors) + " for its outputs");
  }
  PROCESS_INFORMATION started{};
  const BOOL created = testing::start_with_handles(command, in, out, out, 0, started);
  const DWORD error = GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  if (!created) return failed(name + " start", "CreateProcess failed with error " + std::to_string(error));
  CloseHandle(started.hThread);
  struct Ending {  // whatever happens, no program is left behind
    HANDLE process;
    ~Ending() {
      if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
      CloseHandle(process);
    }
  } ending{started.hProcess};
  const HANDLE process = started.hProcess;
  const DWORD pid = started.dwProcessId;
  auto exit_status = [&] {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return std::to_string(code);
  };
  // A failure of this program, with the first line it wrote, if any.
  auto failed = [&](const std::string& step, const std::string& why) {
    const std::string line = first_line(errors);
    return smoke::failed(step, why + (line.empty() ? "" : " (its output: " + line + ")"));
  };

  // Step 1: the window appears, and no box does.
  const std::string appear = name + " window";
  const ULONGLONG start = GetTickCount64();
  HWND window = nullptr;
  while (window == nullptr) {
    if (HWND box = testing::find_dialog(pid)) return failed(appear, box_text(box));
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
      return failed(appear, "the program ended with status " + exit_status() + " and showed no window titled \"" +
                                narrow(kTitle) + "\"");
    }
    if (GetTickCount64() - start > kAppearMs) {
      return failed(appear, "no top-level window titled \"" + narrow(kTitle) + "\" within " + seconds(kAppearMs));
    }
    window = find_window(pid);
    if (window == nullptr) Sleep(100);
  }
  ok(appear + ": \"" + narrow(kTitle) + "\" after " + seconds(GetTickCount64() - start));

  // Step 2: it stays, without a box.
  const std::string stays = name + " stays open";
  if (HWND box = wait_watching(process, pid, kStayMs)) return failed(stays, box_text(box));
  if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
    return failed(stays, "the program ended with status " + exit_status() + " within " + seconds(kStayMs));
  }
  if (!IsWindow(window) || !IsWindowVisible(window) || find_window(pid) != window) {
    return failed(stays, "the window went away within " + seconds(kStayMs));
  }
  ok(stays + ": the window still there after " + seconds(kStayMs) + ", no message box");

  // Step 3: what it shows.
  const std::string unsaved = save_screenshot(window, screenshot);
  if (!unsaved.empty()) return failed(name + " screenshot", unsaved);

  // Step 4: WM_CLOSE ends it with status 0.
  const std::string close = name + " WM_CLOSE";
  const ULONGLONG asked = GetTickCount64();
  if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
    return failed(close, "PostMessage failed with error " + std::to_string(GetLastError()));
  }
  if (HWND box = wait_watching(process, pid, kCloseMs)) return failed(close, box_text(box));
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    return failed(close, "the program was still running " + seconds(kCloseMs) + " after WM_CLOSE");
  }
  const ULONGLONG took = GetTickCount64() - asked;
  if (exit_status() != "0") return failed(close, "the program ended with status " + exit_status());
  ok(close + ": ended with status 0 after " + seconds(took));
  return 0;
}

int temp_step(const std::string& after) {
  const std::string step = after + " %TEMP%";
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return failed(step, "no temporary folder");
  std::vector<std::string> left;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((std::wstring(temp) + L"fennick-profile-*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      left.push_back(narrow(found.cFileName));
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  if (!left.empty()) {
    std::string names;
    for (const auto& n : left) names += (names.empty() ? "" : ", ") + n;
    return failed(step, "left in " + narrow(temp) + ": " + names);
  }
  ok(after + ": no fennick-profile-* folder left in " + narrow(temp));
  return 0;
}

int usage() {
  std::fputs(
      "usage: fennick_smoke.exe window SCREENSHOT OUTPUT PROGRAM [ARGUMENT...] | document JSON CSV STATUS |"
      " device-id JSON | temp AFTER\n",
      stderr);
  return 64;
}

}  // namespace
}  // namespace fennick::smoke

int wmain(int argc, wchar_t** argv) {
  using namespace fennick::smoke;
  if (argc < 2) return usage();
  const std::wstring step = argv[1];
  if (step == L"window" && argc >= 5) return window_steps(argv[2], argv[3], argc - 4, argv + 4);
  if (step == L"document" && argc == 5) {
    const std::wstring status = argv[4];
    return document_step(argv[2], argv[3], status == L"-" ? -1 : _wtoi(status.c_str()));
  }
  if (step == L"device-id" && argc == 3) return device_id_step(argv[2]);
  if (step == L"temp" && argc == 3) return temp_step(fennick::narrow(argv[2]));
  return usage();
}
