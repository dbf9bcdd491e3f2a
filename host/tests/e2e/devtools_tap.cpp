/*
 * Stands between the host and its browser for the tests: it listens on a Unix socket in a
 * temporary folder, takes one connection and exchanges NUL-terminated JSON messages over it. A
 * reader thread runs serve, which hands each message to on_message; that stores the browser's pid,
 * the session and the answers under mutex_ and wakes the waiters through changed_. Commands go out
 * through post, which needs the session first, and call then waits for the answer under its id.
 * Events are posted to the attached view's loop, so observers don't run on the reader thread. The
 * first navigation is held until the commands set beforehand are answered.
 */
#include "e2e/devtools_tap.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "shell/webview.h"

namespace fennick::e2e {
namespace {

namespace fs = std::filesystem;

// Our commands' ids: far above any the host will reach, within the 32 bits the
// browser takes.
constexpr std::int64_t kTapIds = std::int64_t{1} << 30;

// The real browser: the first Chromium on PATH.
std::string real_browser() {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const fs::path candidate = fs::path(folder) / name;
      // An empty PATH entry, as in "/a::/b", would give the relative path "chromium" and so look
      // in the current folder; it is skipped.
      if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  throw std::runtime_error("no Chromium on PATH for the DevTools tap");
}

}  // namespace

DevToolsTap::DevToolsTap() : next_id_(kTapIds) {
  const fs::path base = fs::temp_directory_path() / "fennick-tap-XXXXXX";
  std::string name = base.string();
  // mkdtemp fills in the XXXXXX in place, so name holds the real path afterwards.
  if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make the tap's folder");
  folder_ = name;
  std::ofstream(folder_ + "/browser") << real_browser() << '\n';
  // Named chromium, so a search that meets this folder first finds the tap instead of the browser.
  fs::create_symlink(fs::path(FENNICK_FAKES_DIR) / "devtools-tap", folder_ + "/chromium");

  listening_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder_ + "/tap.sock";
  // ">=" leaves room for the terminating NUL; a longer path would be cut short by snprintf and
  // name another socket.
  if (socket_path.size() >= sizeof address.sun_path) throw std::runtime_error("the tap's folder is too deep");
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  if (::bind(listening_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening_.get(), 1) != 0) {
    throw std::runtime_error("cannot listen on " + socket_path);
  }
  stop_.reset(::eventfd(0, EFD_CLOEXEC));
  // Last, since serve polls both listening_ and stop_ as soon as it runs.
  reader_ = std::thread([this] { serve(); });
}

DevToolsTap::~DevToolsTap() {
  // An eventfd takes an 8-byte count. Nobody reads it back, so it stays readable and ends
  // whichever of serve's two polls comes next.
  const std::uint64_t one = 1;
  (void)!::write(stop_.get(), &one, sizeof one);
  reader_.join();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string DevToolsTap::search_path() const {
  const char* path = std::getenv("PATH");
  return folder_ + ":" + (path ? path : "");
}

void DevToolsTap::before_navigation(std::vector<Command> commands) {
  const std::lock_guard lock(mutex_);
  before_navigation_ = std::move(commands);
}

void DevToolsTap::attach(WebView& view) {
  const std::lock_guard lock(mutex_);
  view_ = &view;
}

void DevToolsTap::detach() {
  const std::lock_guard lock(mutex_);
  view_ = nullptr;
}

void DevToolsTap::observe(EventObserver observer) {
  const std::lock_guard lock(mutex_);
  observers_.push_back(std::move(observer));
}

pid_t DevToolsTap::browser_pid() {
  std::unique_lock lock(mutex_);
  // Also ends when the connection closes; the pid is then still -1 unless it had come before.
  changed_.wait_for(lock, std::chrono::seconds(60), [this] { return browser_pid_ > 0 || closed_; });
  return browser_pid_;
}

std::string DevToolsTap::window_session() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !session_.empty() || closed_; });
  return session_;
}

void DevToolsTap::write(const Json& message) {
  // The NUL ends the message, as it does for those coming in.
  const std::string text = message.dump() + '\0';
  // Held for the whole message: the reader thread and callers both write, and a partial send must
  // not let another message in between.
  const std::lock_guard lock(write_mutex_);
  std::size_t done = 0;
  while (done < text.size() && connection_) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process.
    const ssize_t n = ::send(connection_.get(), text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::int64_t DevToolsTap::post(const std::string& method, Json params) {
  // Takes mutex_ itself, so post must be called without it.
  const std::string session = window_session();
  std::int64_t id;
  {
    const std::lock_guard lock(mutex_);
    id = next_id_++;
    // The empty entry has to exist before the command goes out: on_message drops an answer whose
    // id it doesn't find.
    answers_[id];
  }
  write({{"id", id}, {"method", method}, {"params", std::move(params)}, {"sessionId", session}});
  return id;
}

void DevToolsTap::send(const std::string& method, Json params) {
  const std::int64_t id = post(method, std::move(params));
  const std::lock_guard lock(mutex_);
  answers_.erase(id);  // nobody waits for it
}

Result<nlohmann::json> DevToolsTap::call(const std::string& method, Json params, std::chrono::milliseconds timeout) {
  const std::int64_t id = post(method, std::move(params));
  // Reads shared state, so mutex_ must be held whenever this runs.
  const auto answered = [this, id] { return closed_ || answers_[id].has_value(); };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  WebView* view = nullptr;
  {
    const std::lock_guard lock(mutex_);
    view = view_;
  }
  // The host's loop runs on while we wait: the page may be waiting on it.
  if (view && view->alive()) {
    view->pump_until(
        [&] {
          const std::lock_guard lock(mutex_);
          return answered();
        },
        timeout);
  }
  std::unique_lock lock(mutex_);
  // The deadline was set before the pumping, so both waits share one timeout: of 30 s, a pump that
  // ends after 10 s leaves at most 20 s here. Without a live view this is the whole wait.
  changed_.wait_until(lock, deadline, answered);
  std::optional<Json> answer = std::move(answers_[id]);
  // From here on a late answer finds no entry and is dropped.
  answers_.erase(id);
  if (!answer) return Failure{method + (closed_ ? ": the browser is gone" : ": no answer in time")};
  if (answer->contains("error")) return Failure{method + ": " + (*answer)["error"].value("message", "failed")};
  return answer->value("result", Json::object());
}

void DevToolsTap::on_message(const Json& message) {
  // Text that failed to parse arrives as a discarded value, which is no object either.
  if (!message.is_object()) return;
  std::unique_lock lock(mutex_);
  if (message.value("tap", "") == "browser") {
    browser_pid_ = message.value("pid", -1);
  } else if (message.value("tap", "") == "session") {
    session_ = message.value("sessionId", "");
  } else if (message.value("tap", "") == "navigating") {
    // The host's first navigation waits until these are answered.
    std::vector<Command> commands = std::move(before_navigation_);
    // post locks mutex_, which isn't recursive. With commands to send, the session must already be
    // known: this thread is the one that stores it, so post would otherwise wait out its 60 s.
    lock.unlock();
    std::vector<std::int64_t> ids;
    for (auto& [method, params] : commands) ids.push_back(post(method, std::move(params)));
    lock.lock();
    // Their answers come to this thread, after this: only held_for_ waits for them.
    for (const std::int64_t id : ids) answers_.erase(id);
    held_for_ = std::move(ids);
    navigating_ = true;
  } else if (message.contains("id")) {
    const auto id = message["id"].get<std::int64_t>();
    // Answers to held commands are just ticked off: with ids 7 and 8 held, the answer to 7 leaves
    // 8, and the answer to 8 empties the list, which lets serve send "go".
    if (std::erase(held_for_, id) == 0) {
      if (const auto it = answers_.find(id); it != answers_.end()) it->second = message;
    }
  } else {
    const std::string method = message.value("method", "");
    const Json params = message.value("params", Json::object());
    // Events of other sessions, or from before the session is known, are dropped.
    if (view_ && !session_.empty() && message.value("sessionId", "") == session_) {
      for (const EventObserver& observer : observers_) {
        // The closure owns copies, since it runs later on the view's loop. Posting under mutex_
        // also means that once detach has returned, no event is posted to the old view.
        view_->post([observer, method, params] { observer(method, params); });
      }
    }
  }
  changed_.notify_all();
  if (view_) view_->post([] {});  // wakes a call that runs the loop
}

void DevToolsTap::serve() {
  // The program connects once, when the host starts it.
  pollfd waiting[2] = {{listening_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
  while (::poll(waiting, 2, -1) < 0 && errno == EINTR) {
  }
  // When stop comes before any connection, connection_ stays empty, the loop below is skipped and
  // closed_ is still set.
  if (!(waiting[1].revents & POLLIN)) connection_.reset(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (connection_) write({{"tap", "hold-navigation"}});
  std::string partial;
  char buf[65536];
  while (connection_) {
    pollfd fds[2] = {{connection_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) break;
    const ssize_t n = ::read(connection_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    partial.append(buf, static_cast<std::size_t>(n));
    // A read can end anywhere: "A", NUL, "B" handles A and keeps B in partial until its own NUL
    // arrives.
    for (std::size_t end; (end = partial.find('\0')) != std::string::npos;) {
      on_message(Json::parse(partial.substr(0, end), nullptr, false));
      partial.erase(0, end + 1);
      bool go = false;
      {
        const std::lock_guard lock(mutex_);
        // Checked after every message, so with no commands to hold for, the "navigating" message
        // itself brings the release; released_ keeps it to one.
        go = navigating_ && !released_ && held_for_.empty();
        if (go) released_ = true;
      }
      if (go) write({{"tap", "go"}});
    }
  }
  const std::lock_guard lock(mutex_);
  // Frees everyone waiting for the pid, the session or an answer, instead of leaving them to their
  // timeouts.
  closed_ = true;
  changed_.notify_all();
}

}  // namespace fennick::e2e
