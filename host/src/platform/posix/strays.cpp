#include "platform/posix/strays.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/process.h"

namespace fennick {
namespace {

// The whole of the /proc file open at `fd`, read from its start (the kernel
// writes such a file afresh for a read at offset 0); nullopt when it cannot
// be read. These files give all they have up to the size asked for, so a
// shorter read is their end.
std::optional<std::string> read_whole(int fd) {
  std::string text;
  char buffer[512];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(got));
    if (got < static_cast<ssize_t>(sizeof buffer)) return text;
    at += got;
  }
}

// The whole of the file at `path`, opened for this one read.
std::optional<std::string> read_once(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto text = read_whole(fd);
  ::close(fd);
  return text;
}

// This process's id and this thread's, asked of the kernel once: they are
// looked at before and after every program. A forked copy, whose ids are
// others, asks again.
std::atomic<pid_t> g_process_id{0};
thread_local pid_t t_thread_id = 0;

void forget_ids() noexcept {
  g_process_id.store(0, std::memory_order_relaxed);
  t_thread_id = 0;
}

void forget_ids_in_forks() {
  static const int registered = ::pthread_atfork(nullptr, nullptr, forget_ids);
  static_cast<void>(registered);
}

pid_t process_id() {
  forget_ids_in_forks();
  pid_t id = g_process_id.load(std::memory_order_relaxed);
  if (id == 0) {
    id = ::getpid();
    g_process_id.store(id, std::memory_order_relaxed);
  }
  return id;
}

pid_t thread_id() {
  forget_ids_in_forks();
  if (t_thread_id == 0) t_thread_id = static_cast<pid_t>(::gettid());
  return t_thread_id;
}

// A /proc file kept open from one look to the next: the walk to it costs
// more than reading it. Opened again in a copy of this process, whose
// "self" is another.
class KeptFile {
 public:
  KeptFile() = default;
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;
  ~KeptFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // `path()` names the file; it is asked only when the file is opened.
  template <typename Path>
  std::optional<std::string> read(const Path& path) {
    const pid_t self = process_id();
    if (fd_ < 0 || owner_ != self) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
      owner_ = self;
    }
    if (fd_ < 0) return std::nullopt;
    return read_whole(fd_);
  }

 private:
  int fd_ = -1;
  pid_t owner_ = 0;
};

// The process id the kernel gave out last, in this namespace (-1 unknown).
pid_t last_pid() {
  static std::mutex mutex;
  static KeptFile file;
  const std::lock_guard lock(mutex);
  const auto text = file.read([] { return std::string("/proc/sys/kernel/ns_last_pid"); });
  return !text || text->empty() ? -1 : static_cast<pid_t>(std::strtol(text->c_str(), nullptr, 10));
}

// Whether the id `pid` was given out after `first`, up to `last`, the ids
// going round past their largest value to the smallest. Without a `last`
// (-1), every id above `first` counts.
bool given_after(pid_t pid, pid_t first, pid_t last) {
  if (last < 0) return pid > first;
  if (first <= last) return pid > first && pid <= last;
  return pid > first || pid <= last;
}

// The process ids in a list of numbers separated by white space.
void add_ids(const std::string& text, std::vector<pid_t>& out) {
  const char* at = text.c_str();
  for (;;) {
    char* end = nullptr;
    const long id = std::strtol(at, &end, 10);
    if (end == at) return;
    out.push_back(static_cast<pid_t>(id));
    at = end;
  }
}

// The children of our thread `task`, as its "children" file lists them,
// added to `out`; false where the kernel has no such files.
bool add_children_of(const std::string& task, std::vector<pid_t>& out) {
  const auto text = read_once("/proc/self/task/" + task + "/children");
  if (text) add_ids(*text, out);
  return text.has_value();
}

// Our children, as each of our threads' "children" file lists them (an
// orphan that comes to us is the child of one of our threads); nullopt where
// the kernel has no such files.
std::optional<std::vector<pid_t>> children_of_threads() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return std::nullopt;
  std::vector<pid_t> out;
  bool listed = false;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.' && add_children_of(entry->d_name, out)) listed = true;
  }
  ::closedir(tasks);
  if (!listed) return std::nullopt;
  return out;
}

// Our children, found the long way: every process whose parent we are.
std::vector<pid_t> children_by_parent() {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  const pid_t self = process_id();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    const std::string stat = read_once("/proc/" + std::string(entry->d_name) + "/stat").value_or("");
    // "pid (name) state ppid ...": the name may hold anything, so the fields
    // are counted from its last parenthesis.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    if (std::strtol(stat.c_str() + close + 4, nullptr, 10) == self) out.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return out;
}

// The children of this thread and of the main one, in order: every child of
// this program that ChildProcess did not start, and every orphan that comes
// to us through a process one of these two started (the browser, the
// tools). nullopt where the kernel has no such lists. Looked at before and
// after every program, so both files stay open.
std::optional<std::vector<pid_t>> children_here() {
  static std::mutex main_mutex;
  static KeptFile main_file;
  thread_local KeptFile this_file;
  const pid_t self = process_id();
  const pid_t thread = thread_id();
  std::vector<pid_t> out;
  const auto children_of = [](pid_t task) {
    return [task] { return "/proc/self/task/" + std::to_string(task) + "/children"; };
  };
  const auto mine = this_file.read(children_of(thread));
  if (!mine) return std::nullopt;
  add_ids(*mine, out);
  if (thread != self) {
    const std::lock_guard lock(main_mutex);
    const auto main = main_file.read(children_of(self));
    if (!main) return std::nullopt;
    add_ids(*main, out);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether a child of ours has ended and waits for its exit to be taken.
bool a_child_has_ended() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Whether this thread and the main one have no child that they had not at
// `before`, apart from ChildProcess's.
bool nothing_came(const std::vector<pid_t>& before) {
  const auto now = children_here();
  if (!now) return false;
  for (const pid_t pid : *now) {
    if (!started_here(pid) && !std::binary_search(before.begin(), before.end(), pid)) return false;
  }
  return true;
}

// Our children at this moment, in order.
std::vector<pid_t> children() {
  auto listed = children_of_threads();
  std::vector<pid_t> out = listed ? std::move(*listed) : children_by_parent();
  std::sort(out.begin(), out.end());
  return out;
}

// Orphans from outside our programs that came to us, until we have taken
// their exit.
std::mutex g_adopted_mutex;
std::set<pid_t> g_adopted;

// Takes the exit of each adopted orphan that has ended.
void reap_adopted(const std::vector<pid_t>& newly) {
  const std::lock_guard lock(g_adopted_mutex);
  g_adopted.insert(newly.begin(), newly.end());
  for (auto it = g_adopted.begin(); it != g_adopted.end();) {
    const pid_t got = ::waitpid(*it, nullptr, WNOHANG);
    it = got == *it || (got < 0 && errno == ECHILD) ? g_adopted.erase(it) : std::next(it);
  }
}

}  // namespace

StrayCatcher::StrayCatcher() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // What this thread and the main one had so far: in this program every
  // other child is ChildProcess's, which end_strays tells apart on its own.
  // (The full list, every thread's, costs a look through /proc's folders,
  // on every call.)
  auto here = children_here();
  before_ = here ? std::move(*here) : children();
}

StrayCatcher::~StrayCatcher() {
  if (program_ > 0) end_strays();
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

void StrayCatcher::end_strays() const {
  const pid_t first = program_;
  // A fork bomb is not followed for ever; anything it still has running goes
  // to init when we stop being the reaper.
  for (int round = 0; round < 64; ++round) {
    // Nobody at all was started after the program, no child of ours has
    // ended and none came to us: nothing is left to end, to reap or to note
    // (the usual case, and the cheap one, without a walk through /proc).
    if (round == 0 && last_pid() == first && !a_child_has_ended() && nothing_came(before_)) return;
    const std::vector<pid_t> now = children();
    // Read after the list: every child in it had its id by then.
    const pid_t last = last_pid();
    std::vector<pid_t> strays;
    std::vector<pid_t> adopted;
    for (const pid_t pid : now) {
      if (started_here(pid)) continue;
      if (given_after(pid, first, last)) {
        strays.push_back(pid);
      } else if (!std::binary_search(before_.begin(), before_.end(), pid)) {
        // Older than the program and not ours before it: an orphan from
        // elsewhere (one the browser left, say) that came to us while we
        // were the reaper. It lives on; once it has ended, nobody but us
        // can take its exit.
        adopted.push_back(pid);
      }
    }
    reap_adopted(adopted);
    if (strays.empty()) return;
    for (const pid_t pid : strays) {
      ::kill(-pid, SIGKILL);  // the group it may lead
      ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : strays) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace fennick
