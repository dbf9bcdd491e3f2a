// A plain static file server on loopback, the yardstick for the application's
// start-up: the same dist/ over the browser's ordinary network path. It reads
// each file from disk per request, keeps connections alive and knows GET only.
//   static_server <root> [port]    prints the port it listens on, then serves
//                                  until SIGTERM or SIGINT
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

std::string_view type_of(std::string_view path) {
  static const std::map<std::string_view, std::string_view> kTypes = {
      {"html", "text/html"},    {"js", "text/javascript"}, {"css", "text/css"},
      {"svg", "image/svg+xml"}, {"png", "image/png"},      {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},    {"woff2", "font/woff2"},   {"json", "application/json"},
  };
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const auto it = kTypes.find(path.substr(dot + 1));
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

std::string response_for(const std::string& root, std::string_view target) {
  std::string_view path = target.substr(0, target.find_first_of("?#"));
  std::string file = root;
  if (path == "/" || path.empty()) {
    file += "/index.html";
  } else if (path.find("..") != std::string_view::npos || path.front() != '/') {
    file.clear();
  } else {
    file += path;
  }
  std::string body;
  bool found = false;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream s;
      s << in.rdbuf();
      body = s.str();
      found = true;
    }
  }
  std::string head = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  head += "Content-Type: ";
  head += found ? type_of(file) : "text/plain";
  head += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
  return head + body;
}

bool write_all(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: static_server <root> [port]\n");
    return 2;
  }
  const std::string root = argv[1];
  const int port = argc > 2 ? std::atoi(argv[2]) : 0;
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGPIPE, SIG_IGN);

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0) {
    std::perror("static_server");
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);

  std::map<int, std::string> inbox;  // connection -> bytes not yet answered
  while (!g_stop) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (const auto& [fd, _] : inbox) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        inbox[c];
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      char buf[8192];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fd);
        inbox.erase(fd);
        continue;
      }
      std::string& pending = inbox[fd];
      pending.append(buf, static_cast<std::size_t>(n));
      bool ok = true;
      for (std::size_t end; ok && (end = pending.find("\r\n\r\n")) != std::string::npos;) {
        const std::string request = pending.substr(0, end);
        pending.erase(0, end + 4);
        const auto sp1 = request.find(' ');
        const auto sp2 = request.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) {
          ok = false;
          break;
        }
        ok = write_all(fd, response_for(root, std::string_view(request).substr(sp1 + 1, sp2 - sp1 - 1)));
      }
      if (!ok) {
        ::close(fd);
        inbox.erase(fd);
      }
    }
  }
  for (const auto& [fd, _] : inbox) ::close(fd);
  ::close(listener);
  return 0;
}
