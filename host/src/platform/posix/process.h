#pragma once
// The one way this program starts another on POSIX, for the tools the probes
// run and for the browser alike, with the one rule for which file may be
// started.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/posix/posix_util.h"
#include "platform/program.h"

namespace fennick {

// The program `name` may start: a bare name is looked up in the absolute
// entries of `path_list` ("/usr/bin:/bin"), in order, and never in an empty or
// relative entry (the current folder, "node_modules/.bin") or beside this
// program; an absolute path is taken as it is; a relative one with a slash
// never. The first regular file we may execute wins; like execvp, one we may
// not execute does not end the search, but if no better one turns up its
// refusal is the answer rather than kProgramNotFound, the answer when none is
// found.
Result<std::string> find_program(std::string_view name, std::string_view path_list);

// How a child starts. Standard input is /dev/null; standard output and error
// are the descriptors given, or /dev/null. Every other descriptor of ours is
// close-on-exec; `extra` are given to the child at the numbers named. It
// stands in "/", with every signal at its default, none blocked, and a PATH of
// our environment's absolute entries only. It is started the way
// posix_spawn starts one, without a copy of this process, unless it is to
// end with us (that takes a copy that asks for it before exec).
struct Launch {
  std::string executable;         // as find_program() gave it
  std::vector<std::string> args;  // after argv[0], which is `executable`
  int out = -1;
  int err = -1;
  std::vector<std::pair<int, int>> extra;  // {our descriptor, the child's number}
  // "NAME=value" entries that replace or add to this process's environment.
  std::vector<std::string> environment;
  // Ended by the kernel (SIGTERM) when this process dies, however it dies.
  bool ends_with_us = false;
  // Whether what the child leaves running ends once it has ended. Off only
  // for a child whose job is to start something that stays (a browser).
  bool group_ends_with_child = true;
};

// Whether `pid` is a child started by ChildProcess::start that nobody has
// reaped yet (one let go counts as such).
bool started_here(pid_t pid);

// A started child, leading a process group of its own, so that whatever it
// starts can be ended with it. Given up on, its whole group is killed and the
// child reaped.
class ChildProcess {
 public:
  static Result<ChildProcess> start(const Launch& launch);

  pid_t pid() const { return pid_; }
  // A descriptor readable once the child has ended, where the kernel offers
  // one (-1 otherwise).
  int exit_fd() const { return exit_fd_.get(); }
  // The wait status once the child has ended and is reaped; nothing while it
  // runs. Reaping it ends the rest of its group.
  std::optional<int> poll_exit();
  // Waits until `deadline_ms` from now (-1: for ever) for the child; its wait
  // status, nothing if it still runs.
  std::optional<int> wait_for(int timeout_ms);
  // Kills the whole group now and reaps the child; its wait status.
  int kill_group();
  // Lets go of the child without ending it (it is reaped by nobody until
  // this process ends).
  void let_go() { static_cast<void>(group_.release()); }

 private:
  ChildProcess() = default;
  struct GroupTraits {
    using type = pid_t;
    static constexpr pid_t empty() noexcept { return -1; }
    static void release(pid_t pid) noexcept;
  };

  pid_t pid_ = -1;
  UniqueHandle<GroupTraits> group_;  // until reaped
  Fd exit_fd_;
  std::optional<int> status_;
  bool group_ends_with_child_ = true;
};

}  // namespace fennick
