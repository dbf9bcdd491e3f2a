#include "bridge/command_worker.h"

#include <exception>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

#include "common/note.h"

namespace fennick {

CommandWorker::CommandWorker(Post post, std::function<void()> interrupt)
    : post_(std::move(post)), interrupt_(std::move(interrupt)) {
#ifndef _WIN32
  // Born with every signal blocked, so that Ctrl-C and the like always reach
  // the window's thread, which is the one that acts on them. The programs the
  // worker starts get a clear mask of their own.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { serve(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
#else
  thread_ = std::thread([this] { serve(); });
#endif
}

CommandWorker::~CommandWorker() { stop(); }

void CommandWorker::submit(Job job) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void CommandWorker::stop() {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  if (interrupt_) interrupt_();
  if (thread_.joinable()) thread_.join();
}

void CommandWorker::serve() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    FollowUp follow_up;
    try {
      follow_up = job();
    } catch (const std::exception& e) {
      note(std::string("a command failed: ") + e.what());
    } catch (...) {
      note("a command failed");
    }
    const std::lock_guard lock(mutex_);
    // Posted under the lock: once stop() has taken it, nothing more is.
    if (!stopping_ && follow_up) post_(std::move(follow_up));
  }
}

}  // namespace fennick
