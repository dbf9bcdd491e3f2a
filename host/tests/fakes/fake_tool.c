/* Stands in for the Windows command interpreter and Windows PowerShell, on
   Linux (on PATH as cmd and powershell) and under Wine (as cmd.exe and
   powershell.exe where Windows keeps them). Which of the two it plays follows
   from its arguments alone:
     /C <command>                        the command interpreter
     [-NoProfile] -Command <script>      PowerShell
   A command or script of answers.h is answered as the real tool prints it;
   any other is refused on standard error with exit code 1 and nothing on
   standard output, so a probe that asks the wrong question finds nothing.
   Without -NoProfile a PowerShell call first prints a banner line
   ("profile:loaded"), as a user's profile script may.
   FENNICK_FAKE_REPORT=1 answers every call instead with a report of what the
   program was given, one "key:value" line each, in UTF-8:
     cmdline:<the command line as received>             (Windows)
     argc:<n>  then  argv<i>:<argument>  as the C runtime split it
     stdin:eof | stdin:data | stdin:error <code>
     console:<processes attached to its console, 0 when it has none> (Windows)
     pid:<its own process id>                           (Windows)
     console-processes:<ids of the processes on its console, comma-separated> (Windows)
     console-window:none | console-window:shown         (Windows)
   FENNICK_FAKE_STDERR_MB=<n> first writes n MiB to standard error, before any
   of the above, so a parent that reads standard output alone would hang.
   FENNICK_FAKE_EXIT=<n> ends with exit code n.
   FENNICK_FAKE_QUIET=1 prints nothing but the banner, if any.
   FENNICK_FAKE_HANG=<file> (Windows) starts a copy of itself that never ends,
   writes that copy's process id into <file>, then sets the event named by
   FENNICK_FAKE_STARTED, if any, and never ends either. */
#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <unistd.h>
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "answers.h"

static void write_all(int error_stream, const char* data, size_t size) {
  while (size > 0) {
#ifdef _WIN32
    DWORD done = 0;
    HANDLE h = GetStdHandle(error_stream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (!WriteFile(h, data, (DWORD)size, &done, NULL) || done == 0) exit(99);
#else
    const ssize_t done = write(error_stream ? 2 : 1, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) exit(99);
#endif
    data += done;
    size -= (size_t)done;
  }
}

static void put(const char* text) { write_all(0, text, strlen(text)); }

static void put_line(const char* key, const char* value) {
  put(key);
  put(":");
  put(value);
  put("\n");
}

#ifdef _WIN32
/* Arguments, variables and the command line are UTF-16 on Windows; the
   table and the report are UTF-8. */
static char* utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
  char* out = malloc(n > 0 ? (size_t)n : 1);
  if (out == NULL) exit(98);
  out[0] = '\0';
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out, n, NULL, NULL);
  return out;
}
#endif

/* The variable's value, or NULL when it is not set. Never freed: the program
   is short. */
static const char* variable(const char* name) {
#ifdef _WIN32
  wchar_t wide_name[64];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, 64) == 0) return NULL;
  const DWORD n = GetEnvironmentVariableW(wide_name, NULL, 0);
  if (n == 0) return NULL;
  wchar_t* value = malloc(n * sizeof(wchar_t));
  if (value == NULL) exit(98);
  GetEnvironmentVariableW(wide_name, value, n);
  return utf8(value);
#else
  return getenv(name);
#endif
}

static int number(const char* name) {
  const char* value = variable(name);
  return value == NULL ? 0 : atoi(value);
}

static int same(const char* a, const char* b) { return strcmp(a, b) == 0; }

static int same_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return 0;
  }
  return *a == *b;
}

/* The row of answers.h for this call, or NULL. */
static const struct fake_answer* find_answer(int argc, char** argv, int* banner) {
  const char* program = NULL;
  const char* command = NULL;
  *banner = 0;
  if (argc == 3 && same(argv[1], "/C")) {
    program = "cmd";
    command = argv[2];
  } else {
    int no_profile = 0;
    for (int i = 1; i < argc; ++i) no_profile |= same_ignoring_case(argv[i], "-NoProfile");
    *banner = !no_profile;
    const int first = argc > 1 && same_ignoring_case(argv[1], "-NoProfile") ? 2 : 1;
    if (argc == first + 2 && same(argv[first], "-Command")) {
      program = "powershell";
      command = argv[first + 1];
    }
  }
  if (program == NULL) return NULL;
  for (size_t i = 0; i < sizeof fake_answers / sizeof fake_answers[0]; ++i) {
    if (same(fake_answers[i].program, program) && same(fake_answers[i].command, command)) return &fake_answers[i];
  }
  return NULL;
}

static void answer(const struct fake_answer* a) {
  const char* value = variable(a->variable);
  if (value == NULL) value = a->fallback;
  const char* hole = strstr(a->text, "%s");
  if (hole == NULL) {
    if (same(value, "1")) put(a->text);
    return;
  }
  const char* text = a->text;
  for (; hole != NULL; hole = strstr(text, "%s")) {
    write_all(0, text, (size_t)(hole - text));
    put(value);
    text = hole + 2;
  }
  put(text);
}

static void report_stdin(void) {
  char byte;
#ifdef _WIN32
  DWORD got = 0;
  if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, NULL)) {
    put_line("stdin", got == 0 ? "eof" : "data");
    return;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
    put_line("stdin", "eof");
    return;
  }
  char text[32];
  snprintf(text, sizeof text, "error %lu", code);
  put_line("stdin", text);
#else
  ssize_t got;
  do got = read(0, &byte, 1);
  while (got < 0 && errno == EINTR);
  if (got >= 0) {
    put_line("stdin", got == 0 ? "eof" : "data");
    return;
  }
  char text[32];
  snprintf(text, sizeof text, "error %d", errno);
  put_line("stdin", text);
#endif
}

#ifdef _WIN32
/* A child made with CREATE_NO_WINDOW gets a console of its own that has no
   window; without the flag a parent without console passes on none. */
static void report_console(void) {
  DWORD attached[16];
  const DWORD count = GetConsoleProcessList(attached, 16);
  char text[16 * 12];
  snprintf(text, sizeof text, "%lu", count);
  put_line("console", text);
  snprintf(text, sizeof text, "%lu", GetCurrentProcessId());
  put_line("pid", text);
  /* Which processes, not only how many: a child that shares its parent's
     console lists the parent too. */
  text[0] = '\0';
  for (DWORD i = 0; count <= 16 && i < count; ++i) {
    char id[12];
    snprintf(id, sizeof id, i == 0 ? "%lu" : ",%lu", attached[i]);
    strcat(text, id);
  }
  put_line("console-processes", text);
  put_line("console-window", GetConsoleWindow() == NULL ? "none" : "shown");
}

/* A copy of this program that sleeps for ever, started as a child would start
   its own helpers; its process id goes to `file`. */
static void start_sleeper(const char* file) {
  wchar_t self[MAX_PATH + 1];
  GetModuleFileNameW(NULL, self, MAX_PATH + 1);
  SetEnvironmentVariableW(L"FENNICK_FAKE_HANG", NULL);
  SetEnvironmentVariableW(L"FENNICK_FAKE_SLEEP", L"1");
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  wchar_t line[] = L"powershell";
  if (!CreateProcessW(self, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) exit(97);
  wchar_t wide_file[MAX_PATH + 1];
  if (MultiByteToWideChar(CP_UTF8, 0, file, -1, wide_file, MAX_PATH + 1) == 0) exit(96);
  HANDLE f = CreateFileW(wide_file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE) exit(96);
  char pid[16];
  snprintf(pid, sizeof pid, "%lu", pi.dwProcessId);
  DWORD done = 0;
  WriteFile(f, pid, (DWORD)strlen(pid), &done, NULL);
  CloseHandle(f);
  const char* started = variable("FENNICK_FAKE_STARTED");
  if (started != NULL && started[0] != '\0') {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, started);
    if (event == NULL || !SetEvent(event)) exit(95);
    CloseHandle(event);
  }
}
#endif

static int run(int argc, char** argv) {
#ifdef _WIN32
  if (number("FENNICK_FAKE_SLEEP") == 1) Sleep(INFINITE);
#endif
  int banner = 0;
  const struct fake_answer* known = find_answer(argc, argv, &banner);
  if (banner) put_line("profile", "loaded");

#ifdef _WIN32
  const char* hang = variable("FENNICK_FAKE_HANG");
  if (hang != NULL && hang[0] != '\0') {
    start_sleeper(hang);
    Sleep(INFINITE);
  }
#endif
  if (number("FENNICK_FAKE_QUIET") == 1) return 0;

  const int megabytes = number("FENNICK_FAKE_STDERR_MB");
  if (megabytes > 0) {
    static char chunk[1 << 20];
    memset(chunk, 'E', sizeof chunk);
    for (int i = 0; i < megabytes; ++i) write_all(1, chunk, sizeof chunk);
  }

  if (number("FENNICK_FAKE_REPORT") != 1) {
    if (known == NULL) {
      static const char refusal[] = "not a command or script the fake knows\n";
      write_all(1, refusal, sizeof refusal - 1);
      return 1;
    }
    if (known->gone != NULL && number(known->gone) == 1) {
      const char* name = known->command;
      const size_t length = strcspn(name, " ");
      write_all(1, "'", 1);
      write_all(1, name, length);
      static const char rest[] =
          "' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n";
      write_all(1, rest, sizeof rest - 1);
      return 9009;
    }
    answer(known);
    return number("FENNICK_FAKE_EXIT");
  }

  char text[32];
#ifdef _WIN32
  put_line("cmdline", utf8(GetCommandLineW()));
#endif
  snprintf(text, sizeof text, "%d", argc);
  put_line("argc", text);
  for (int i = 0; i < argc; ++i) {
    snprintf(text, sizeof text, "argv%d", i);
    put_line(text, argv[i]);
  }
  report_stdin();
#ifdef _WIN32
  report_console();
#endif
  return number("FENNICK_FAKE_EXIT");
}

#ifdef _WIN32
int wmain(int argc, wchar_t** wide_argv) {
  char** argv = malloc(((size_t)argc + 1) * sizeof(char*));
  if (argv == NULL) return 98;
  for (int i = 0; i < argc; ++i) argv[i] = utf8(wide_argv[i]);
  argv[argc] = NULL;
  return run(argc, argv);
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
