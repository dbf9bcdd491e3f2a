// Stands where the host looks for its browser and starts the real one in its
// place, passing the DevTools pipe through unchanged, so that a test can
// watch and speak on the same session from outside the host. Started as
// <folder>/chromium, it finds in <folder>:
//   browser   a text file: the real browser's path, which gets our arguments;
//   tap.sock  the test's listening socket, which it connects to first.
// On the socket, as on the pipe, each message is JSON ending in a NUL byte.
// The test gets every event the browser sends, the answers to its own
// commands (ids from kTapIds up), {"tap":"browser","pid":N} first and
// {"tap":"session","sessionId":S} once the host has attached to its window
// (the first target it attaches to); the host never sees any of them. The test may send {"tap":"hold-navigation"}: the
// host's first Page.navigate then waits, with everything the host sends after
// it, until the test has said {"tap":"go"} ({"tap":"navigating"} tells it).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

constexpr std::int64_t kTapIds = std::int64_t{1} << 30;  // ids stay within 32 bits, as the browser wants them

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "devtools-tap: %s: %s\n", what.c_str(), std::strerror(errno));
  std::_Exit(70);
}

// One direction's bytes on their way out, written as the reader takes them.
struct Outbox {
  int fd = -1;
  std::string pending;
  void put(const std::string& message) {
    pending += message;
    pending.push_back('\0');
  }
  bool flush() {  // false once the reader is gone
    while (!pending.empty()) {
      const ssize_t n = ::write(fd, pending.data(), pending.size());
      if (n > 0) {
        pending.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        return true;
      } else if (n < 0 && errno != EINTR) {
        return false;
      }
    }
    return true;
  }
};

// Whole messages read so far from one source; false at its end.
bool read_messages(int fd, std::string& partial, std::vector<std::string>& out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    partial.append(buf, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = partial.find('\0')) != std::string::npos) {
      out.push_back(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
  }
}

void nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

int main(int, char** argv) {
  std::string folder = argv[0];
  folder = folder.substr(0, folder.rfind('/') + 1);
  std::string browser;
  std::getline(std::ifstream(folder + "browser"), browser);
  if (browser.empty()) die("no browser named in " + folder + "browser");

  const int tap = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder + "tap.sock";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  if (::connect(tap, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) die("connect " + socket_path);

  int to_browser[2], from_browser[2];
  if (::pipe2(to_browser, O_CLOEXEC) != 0 || ::pipe2(from_browser, O_CLOEXEC) != 0) die("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::dup2(to_browser[0], 3) != 3 || ::dup2(from_browser[1], 4) != 4) _exit(71);
    argv[0] = browser.data();
    ::execv(browser.c_str(), argv);
    _exit(72);
  }
  ::close(to_browser[0]);
  ::close(from_browser[1]);
  ::signal(SIGPIPE, SIG_IGN);

  // The host's ends of the pipe are our 3 (its commands) and 4 (answers).
  const int host_in = 3, browser_in = from_browser[0];
  Outbox to_host{4, {}}, to_the_browser{to_browser[1], {}}, to_tap{tap, {}};
  for (int fd : {host_in, browser_in, tap, to_host.fd, to_the_browser.fd}) nonblocking(fd);
  to_tap.put(Json{{"tap", "browser"}, {"pid", pid}}.dump());

  std::string from_host_partial, from_browser_partial, from_tap_partial;
  bool hold_navigation = false, holding = false, host_open = true, tap_open = true;
  std::deque<std::string> held;
  std::int64_t window_attach = -1;  // the id of the host's first Target.attachToTarget
  for (;;) {
    std::vector<pollfd> fds = {{browser_in, POLLIN, 0},
                               {host_open ? host_in : -1, POLLIN, 0},
                               {tap_open ? tap : -1, POLLIN, 0},
                               {to_host.fd, static_cast<short>(to_host.pending.empty() ? 0 : POLLOUT), 0},
                               {to_the_browser.fd, static_cast<short>(to_the_browser.pending.empty() ? 0 : POLLOUT), 0},
                               {tap_open ? tap : -1, static_cast<short>(to_tap.pending.empty() ? 0 : POLLOUT), 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) die("poll");

    std::vector<std::string> messages;
    const bool browser_open = read_messages(browser_in, from_browser_partial, messages);
    for (const std::string& text : messages) {
      const Json message = Json::parse(text, nullptr, false);
      const bool ours = message.is_object() && message.contains("id") && message["id"].is_number_integer() &&
                        message["id"].get<std::int64_t>() >= kTapIds;
      if (!ours) to_host.put(text);
      if (ours || (message.is_object() && !message.contains("id"))) to_tap.put(text);
      if (window_attach >= 0 && message.is_object() && message.value("id", std::int64_t{-1}) == window_attach) {
        const Json result = message.value("result", Json::object());
        to_tap.put(Json{{"tap", "session"}, {"sessionId", result.value("sessionId", "")}}.dump());
        window_attach = -2;
      }
    }
    if (!browser_open) {
      to_host.flush();
      int status = 0;
      ::waitpid(pid, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    messages.clear();
    if (host_open && !read_messages(host_in, from_host_partial, messages)) {
      host_open = false;
      // The host has let go of the browser: so do we, which ends it.
      to_the_browser.flush();
      ::close(to_the_browser.fd);
      to_the_browser.fd = -1;
    }
    for (std::string& text : messages) {
      if (window_attach == -1 && text.find("\"Target.attachToTarget\"") != std::string::npos) {
        const Json message = Json::parse(text, nullptr, false);
        if (message.is_object() && message.value("method", "") == "Target.attachToTarget") {
          window_attach = message.value("id", std::int64_t{-1});
        }
      }
      if (hold_navigation && !holding && text.find("\"Page.navigate\"") != std::string::npos) {
        hold_navigation = false;
        holding = true;
        to_tap.put(Json{{"tap", "navigating"}}.dump());
      }
      if (holding) {
        held.push_back(std::move(text));
      } else if (to_the_browser.fd >= 0) {
        to_the_browser.put(text);
      }
    }

    messages.clear();
    if (tap_open && !read_messages(tap, from_tap_partial, messages)) tap_open = false;
    for (const std::string& text : messages) {
      const Json message = Json::parse(text, nullptr, false);
      const std::string control = message.is_object() ? message.value("tap", "") : "";
      if (control == "hold-navigation") {
        hold_navigation = true;
      } else if (control == "go") {
        holding = false;
        for (; !held.empty(); held.pop_front()) {
          if (to_the_browser.fd >= 0) to_the_browser.put(held.front());
        }
      } else if (to_the_browser.fd >= 0) {
        to_the_browser.put(text);
      }
    }

    if (!to_host.flush()) host_open = false;
    if (to_the_browser.fd >= 0) to_the_browser.flush();
    if (tap_open && !to_tap.flush()) tap_open = false;
    if (!tap_open) to_tap.pending.clear();
  }
}
