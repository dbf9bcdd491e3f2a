#pragma once
// What every POSIX part of the program shares: the owner of a descriptor and
// of a child process, the one text of a system error, and the one reading of
// a PATH-like list.
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/unique_handle.h"

namespace fennick {

// A file descriptor, closed with its owner.
using Fd = UniqueHandle<HandleTraits<int, &::close, -1>>;

// "Permission denied (os error 13)": the system's text for errno `code`
// followed by the number, the shape every operating-system failure takes.
std::string system_error_text(int code);

// The failure for errno `code`: its text and the number itself.
Failure system_failure(int code);
// The same after what could not be done: "cannot create a pipe: Too many
// open files (os error 24)".
Failure system_failure(const std::string& what, int code);

// Ends `pid` at once (SIGKILL) and reaps it, so that no zombie stays behind;
// its wait status.
int kill_and_reap(pid_t pid) noexcept;

// A started child we have not reaped yet: given up on, it is killed and
// reaped, never left running or as a zombie.
struct ChildTraits {
  using type = pid_t;
  static constexpr pid_t empty() noexcept { return -1; }
  static void release(pid_t pid) noexcept { kill_and_reap(pid); }
};
using OwnedChild = UniqueHandle<ChildTraits>;

}  // namespace fennick
