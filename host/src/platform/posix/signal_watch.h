#pragma once
// SIGINT, SIGTERM and SIGHUP for the window program: none of them ends the
// process on the spot (which would leave the browser's temporary folders
// behind); each one, a repeated one too, is handed to a function on a thread
// of this object's own, which asks the window to close the ordinary way.
#include <csignal>
#include <functional>
#include <thread>

#include "platform/posix/posix_util.h"

namespace fennick {

class SignalWatch {
 public:
  // Blocks the three signals in the calling thread, and so in every thread
  // it starts from now on: make this before any other thread. Programs
  // started later get a clear mask of their own.
  explicit SignalWatch(std::function<void(int signal)> on_signal);
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  // Stops watching; the signals stay blocked until the process ends, so one
  // that comes during the last clean-up waits rather than cutting it short.
  ~SignalWatch();

 private:
  void watch();

  std::function<void(int)> on_signal_;
  Fd signals_;
  Fd stop_;
  std::thread thread_;
};

}  // namespace fennick
