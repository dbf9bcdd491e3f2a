/*
 * Turns blocked signals into reads on a descriptor: the constructor blocks them and starts a
 * thread that polls that descriptor beside a stop event, which the destructor writes before
 * joining.
 */
#include "platform/posix/signal_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace fennick {

SignalWatch::SignalWatch(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  sigset_t watched;
  sigemptyset(&watched);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched, sig);
  // Left unblocked, a signal would take its default action instead of waiting for the signalfd.
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  signals_.reset(::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK));
  stop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (signals_ && stop_) thread_ = std::thread([this] { watch(); });
}

SignalWatch::~SignalWatch() {
  if (thread_.joinable()) {
    // An eventfd takes its count as eight bytes.
    const std::uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
}

void SignalWatch::watch() {
  for (;;) {
    std::array<pollfd, 2> watched{{{signals_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked first, so a signal pending alongside the stop is not handed on.
    if (watched[1].revents != 0) return;
    signalfd_siginfo info{};
    // Non-blocking, so the read fails once the queue is empty and polling resumes.
    while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      on_signal_(static_cast<int>(info.ssi_signo));
    }
  }
}

}  // namespace fennick
