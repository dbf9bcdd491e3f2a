#include "app/interruption.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <signal.h>

#include <csignal>
#endif

namespace fennick {
namespace {

#ifdef _WIN32
std::atomic<DWORD> g_event{~DWORD{0}};
std::atomic<HANDLE> g_finished{nullptr};  // set once the run has cleaned up

// Runs on a thread of its own that Windows starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
  g_event.store(event);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Windows ends the process when this returns; give the run the few
    // seconds Windows allows to end the browser and remove the profile.
    if (const HANDLE finished = g_finished.load()) WaitForSingleObject(finished, 4500);
  }
  return TRUE;
}
#else
volatile std::sig_atomic_t g_signal = 0;

// Only the first signal names the interruption; a repeated one (a second
// Ctrl-C while the browser is being ended) changes nothing: killing the
// program then would leave its profile behind.
extern "C" void on_signal(int sig) {
  if (g_signal == 0) g_signal = sig;
}

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old[3] = {};
#endif

}  // namespace

Interruption::Interruption() {
#ifdef _WIN32
  g_event.store(~DWORD{0});
  g_finished.store(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int i = 0; i < 3; ++i) ::sigaction(kCaught[i], &action, &g_old[i]);
#endif
}

Interruption::~Interruption() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, FALSE);
  if (const HANDLE finished = g_finished.exchange(nullptr)) {
    SetEvent(finished);
    // A handler may still be waiting on it; Windows ends the process soon
    // after a close event anyway, so the handle is left to that.
    if (g_event.load() == ~DWORD{0}) CloseHandle(finished);
  }
#else
  for (int i = 0; i < 3; ++i) ::sigaction(kCaught[i], &g_old[i], nullptr);
#endif
}

bool Interruption::requested() {
#ifdef _WIN32
  return g_event.load() != ~DWORD{0};
#else
  return g_signal != 0;
#endif
}

std::string Interruption::what() {
#ifdef _WIN32
  switch (g_event.load()) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "the console was closed";
    default:
      return "the session ends";
  }
#else
  switch (g_signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
#endif
}

}  // namespace fennick
