/* Stands in for the default browser: the https handler a test registers.
   It writes the address it was given (its one argument, UTF-8) into the file
   FENNICK_TEST_URL_RECORD names and then sets the event FENNICK_TEST_URL_EVENT
   names, on which the test waits. */
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
  wchar_t file[MAX_PATH], event_name[256];
  if (argc != 2 || GetEnvironmentVariableW(L"FENNICK_TEST_URL_RECORD", file, MAX_PATH) == 0 ||
      GetEnvironmentVariableW(L"FENNICK_TEST_URL_EVENT", event_name, 256) == 0) {
    return 2;
  }
  char address[4096];
  const int size = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, address, sizeof address, NULL, NULL);
  if (size <= 0) return 3;
  HANDLE out = CreateFileW(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (out == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const BOOL ok = WriteFile(out, address, (DWORD)(size - 1), &written, NULL);
  CloseHandle(out);
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name);
  if (event == NULL) return 5;
  SetEvent(event);
  CloseHandle(event);
  return ok ? 0 : 6;
}
