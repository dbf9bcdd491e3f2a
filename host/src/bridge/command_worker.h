#pragma once
// The thread the page's commands run on, so that the window's own thread
// never waits for a program: one job at a time, in the order they were
// handed in, each one's follow-up handed back to the window's thread in the
// same order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace fennick {

class CommandWorker {
 public:
  // What a job leaves for the window's thread.
  using FollowUp = std::function<void()>;
  using Job = std::function<FollowUp()>;
  // Hands a follow-up to the window's thread; called on the worker.
  using Post = std::function<void(FollowUp)>;

  // `interrupt` is called (on the stopping thread) when the worker is
  // stopped: it ends the job running then, or at least its program.
  CommandWorker(Post post, std::function<void()> interrupt);
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;
  // Stops, as stop() does.
  ~CommandWorker();

  // Runs `job` on the worker after every job handed in before it; an empty
  // follow-up is not posted. Nothing runs once the worker is stopped.
  void submit(Job job);
  // Drops the jobs still waiting, interrupts the one running and waits for
  // the worker to end. No follow-up is posted from then on; once is enough.
  void stop();

 private:
  void serve();

  Post post_;
  std::function<void()> interrupt_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace fennick
