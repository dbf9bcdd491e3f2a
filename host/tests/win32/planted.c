/* What a page could leave in the user's Downloads folder, beside fennick.exe,
   or in whatever folder it is started from: a program named like one the
   probes start (cmd.exe, powershell.exe, ipconfig.exe, wmic.exe) or a library
   named like one the program needs (version.dll). None of them may ever run.
   When one does, it appends its own path to the file named by
   FENNICK_PLANTED_MARKER, so the test sees what ran and from where. */
#include <windows.h>

#include <string.h>

static void leave_mark(HMODULE self) {
  wchar_t marker[MAX_PATH + 1];
  const DWORD n = GetEnvironmentVariableW(L"FENNICK_PLANTED_MARKER", marker, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return;
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  char line[4 * MAX_PATH + 3];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, path, (int)length, line, 4 * MAX_PATH, NULL, NULL);
  line[bytes++] = '\r';
  line[bytes++] = '\n';
  DWORD written = 0;
  WriteFile(file, line, (DWORD)bytes, &written, NULL);
  CloseHandle(file);
}

#ifdef FENNICK_PLANTED_LIBRARY
/* The version functions a program may import, so that binding to this
   library succeeds and it is entered; each fails. */
DWORD WINAPI planted_size(LPCWSTR file, LPDWORD handle) {
  (void)file;
  (void)handle;
  return 0;
}
BOOL WINAPI planted_info(LPCWSTR file, DWORD handle, DWORD size, LPVOID data) {
  (void)file;
  (void)handle;
  (void)size;
  (void)data;
  return FALSE;
}
BOOL WINAPI planted_query(LPCVOID block, LPCWSTR name, LPVOID* value, PUINT size) {
  (void)block;
  (void)name;
  (void)value;
  (void)size;
  return FALSE;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) leave_mark(self);
  return TRUE;
}
#else
int main(void) {
  leave_mark(NULL);
  return 0;
}
#endif
