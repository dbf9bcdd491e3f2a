/* Stands in for powershell.exe in the runner's tests under Wine: the test
   suite puts it where Windows keeps PowerShell, the Wine prefix's
   system32\WindowsPowerShell\v1.0. Without -NoProfile it first prints a
   banner line ("profile:loaded"), as a user's profile script may.
   It reports what it was given, one "key:value" line each, in UTF-8:
     cmdline:<the command line as received>
     argc:<n>  then  argv<i>:<argument>  as the C runtime split it
     stdin:eof | stdin:data | stdin:error <code>
     console:<processes attached to its console, 0 when it has none>
     pid:<its own process id>
     console-processes:<ids of the processes on its console, comma-separated>
     console-window:none | console-window:shown
   FENNICK_FAKE_STDERR_MB=<n> first writes n MiB to standard error, before any
   of the above, so a parent that reads standard output alone would hang.
   FENNICK_FAKE_EXIT=<n> ends with exit code n.
   FENNICK_FAKE_QUIET=1 reports nothing: only the banner, if any, is printed.
   FENNICK_FAKE_HANG=<file> starts a copy of itself that never ends, writes
   that copy's process id into <file>, and never ends either. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static void write_all(HANDLE h, const char* data, DWORD size) {
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(h, data, size, &done, NULL) || done == 0) ExitProcess(99);
    data += done;
    size -= done;
  }
}

static void put_line(const char* key, const wchar_t* value) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  write_all(out, key, (DWORD)strlen(key));
  write_all(out, ":", 1);
  int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, NULL, 0, NULL, NULL);
  if (n > 1) {
    char* utf8 = malloc((size_t)n);
    if (utf8 == NULL) ExitProcess(98);
    WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, n, NULL, NULL);
    write_all(out, utf8, (DWORD)(n - 1));
    free(utf8);
  }
  write_all(out, "\n", 1);
}

static int env_number(const wchar_t* name) {
  wchar_t buf[32];
  DWORD n = GetEnvironmentVariableW(name, buf, 32);
  if (n == 0 || n >= 32) return 0;
  return _wtoi(buf);
}

/* A copy of this program that sleeps for ever, started as a child would start
   its own helpers; its process id goes to `file`. */
static void start_sleeper(const wchar_t* file) {
  wchar_t self[MAX_PATH + 1];
  GetModuleFileNameW(NULL, self, MAX_PATH + 1);
  SetEnvironmentVariableW(L"FENNICK_FAKE_HANG", NULL);
  SetEnvironmentVariableW(L"FENNICK_FAKE_SLEEP", L"1");
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  wchar_t line[] = L"powershell";
  if (!CreateProcessW(self, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) ExitProcess(97);
  HANDLE f = CreateFileW(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE) ExitProcess(96);
  char pid[16];
  snprintf(pid, sizeof pid, "%lu", pi.dwProcessId);
  write_all(f, pid, (DWORD)strlen(pid));
  CloseHandle(f);
}

int wmain(int argc, wchar_t** argv) {
  if (env_number(L"FENNICK_FAKE_SLEEP") == 1) Sleep(INFINITE);
  int no_profile = 0;
  for (int i = 1; i < argc; ++i) no_profile |= _wcsicmp(argv[i], L"-NoProfile") == 0;
  if (!no_profile) put_line("profile", L"loaded");

  wchar_t hang[MAX_PATH + 1];
  const DWORD hang_length = GetEnvironmentVariableW(L"FENNICK_FAKE_HANG", hang, MAX_PATH + 1);
  if (hang_length > 0 && hang_length <= MAX_PATH) {
    start_sleeper(hang);
    Sleep(INFINITE);
  }
  if (env_number(L"FENNICK_FAKE_QUIET") == 1) return 0;

  int megabytes = env_number(L"FENNICK_FAKE_STDERR_MB");
  if (megabytes > 0) {
    static char chunk[1 << 20];
    memset(chunk, 'E', sizeof chunk);
    for (int i = 0; i < megabytes; ++i) write_all(GetStdHandle(STD_ERROR_HANDLE), chunk, (DWORD)sizeof chunk);
  }

  put_line("cmdline", GetCommandLineW());
  wchar_t number[16];
  swprintf(number, 16, L"%d", argc);
  put_line("argc", number);
  for (int i = 0; i < argc; ++i) {
    char key[16];
    snprintf(key, sizeof key, "argv%d", i);
    put_line(key, argv[i]);
  }

  char byte;
  DWORD got = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (ReadFile(in, &byte, 1, &got, NULL)) {
    put_line("stdin", got == 0 ? L"eof" : L"data");
  } else {
    DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
      put_line("stdin", L"eof");
    } else {
      swprintf(number, 16, L"error %lu", code);
      put_line("stdin", number);
    }
  }

  /* A child made with CREATE_NO_WINDOW gets a console of its own that has no
     window; without the flag a parent without console passes on none. */
  DWORD attached[16];
  const DWORD count = GetConsoleProcessList(attached, 16);
  swprintf(number, 16, L"%lu", count);
  put_line("console", number);
  swprintf(number, 16, L"%lu", GetCurrentProcessId());
  put_line("pid", number);
  /* Which processes, not only how many: a child that shares its parent's
     console lists the parent too. */
  wchar_t ids[16 * 12] = L"";
  for (DWORD i = 0; count <= 16 && i < count; ++i) {
    wchar_t id[12];
    swprintf(id, 12, i == 0 ? L"%lu" : L",%lu", attached[i]);
    wcscat(ids, id);
  }
  put_line("console-processes", ids);
  put_line("console-window", GetConsoleWindow() == NULL ? L"none" : L"shown");
  return env_number(L"FENNICK_FAKE_EXIT");
}
