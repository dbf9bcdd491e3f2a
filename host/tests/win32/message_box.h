#pragma once
// Another process's message box, as a person meets it: found by its dialog
// class (#32770) among the process's top-level windows, its title, text and
// buttons read, and one button pressed. Shared by the window-path tests and
// box_answer.exe, which scripts/test-windows runs.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace fennick::testing {

struct SeenBox {
  std::wstring title;
  std::wstring text;
  std::vector<int> buttons;  // the shown buttons' control ids, ascending: IDOK, IDYES, IDNO, ...
};

// The first top-level window of process `pid` that `wanted` takes (it is
// asked about each of the process's windows in turn); null when none is.
template <typename Wanted>
HWND find_window_of(DWORD pid, Wanted wanted) {
  struct Search {
    DWORD pid;
    Wanted& wanted;
    HWND found;
  } search{pid, wanted, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner != s->pid || !s->wanted(hwnd)) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline std::wstring class_name(HWND hwnd) {
  wchar_t name[257] = {};  // a class name has 256 characters at the most
  GetClassNameW(hwnd, name, 257);
  return name;
}

// The first visible dialog of process `pid`; null when it has none.
inline HWND find_dialog(DWORD pid) {
  return find_window_of(pid, [](HWND hwnd) { return class_name(hwnd) == L"#32770" && IsWindowVisible(hwnd); });
}

inline std::wstring window_text(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The message box's caption, its message (the static control the system
// gives the id 0xFFFF) and its buttons.
inline SeenBox read_box(HWND box) {
  SeenBox seen;
  seen.title = window_text(box);
  EnumChildWindows(
      box,
      [](HWND child, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<SeenBox*>(context);
        const std::wstring name = class_name(child);
        const int id = GetDlgCtrlID(child);
        if (_wcsicmp(name.c_str(), L"Button") == 0 && IsWindowVisible(child)) s->buttons.push_back(id);
        if (_wcsicmp(name.c_str(), L"Static") == 0 && (id & 0xFFFF) == 0xFFFF) s->text = window_text(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  std::sort(seen.buttons.begin(), seen.buttons.end());
  return seen;
}

// Presses the button with control id `button` as a click would.
inline bool press(HWND box, int button) {
  HWND control = GetDlgItem(box, button);
  if (control == nullptr) return false;
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored) != 0;
}

}  // namespace fennick::testing
