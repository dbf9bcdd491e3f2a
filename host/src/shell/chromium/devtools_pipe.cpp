#include "shell/chromium/devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace fennick::chromium {

DevToolsPipe::DevToolsPipe(Fd command_fd, Fd answer_fd, EventSink events)
    : command_fd_(std::move(command_fd)), answer_fd_(std::move(answer_fd)), events_(std::move(events)) {
  if (answer_fd_) ::fcntl(answer_fd_.get(), F_SETFL, ::fcntl(answer_fd_.get(), F_GETFL) | O_NONBLOCK);
}

void DevToolsPipe::write_message(const Json& message) {
  if (!command_fd_) return;
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\0');
  std::size_t off = 0;
  while (off < text.size()) {
    const ssize_t n = ::write(command_fd_.get(), text.data() + off, text.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      command_fd_.reset();  // the browser is gone; reading will notice
      return;
    }
    off += static_cast<std::size_t>(n);
  }
}

void DevToolsPipe::send(const std::string& session, const std::string& method, Json params, Callback done) {
  const int id = next_id_++;
  Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  if (done) pending_.emplace(id, std::move(done));
  write_message(message);
}

bool DevToolsPipe::pump_once(int timeout_ms) {
  if (!answer_fd_) return false;
  pollfd p{answer_fd_.get(), POLLIN, 0};
  const int ready = ::poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;

  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(answer_fd_.get(), buf, sizeof buf);
    if (n > 0) {
      inbox_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    answer_fd_.reset();  // end of file: the browser has gone
    break;
  }
  std::size_t start = 0;
  for (std::size_t end; (end = inbox_.find('\0', start)) != std::string::npos; start = end + 1) {
    Json message = Json::parse(inbox_.begin() + static_cast<std::ptrdiff_t>(start),
                               inbox_.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    // Anything but an object is no protocol message; it is dropped before it
    // can reach code that reads members.
    if (message.is_object()) ready_.push_back(std::move(message));
  }
  inbox_.erase(0, start);
  // A handler may run the loop itself (the terminal check and tests do); the
  // shared queue keeps messages in arrival order across such nesting.
  while (!ready_.empty()) {
    Json message = std::move(ready_.front());
    ready_.pop_front();
    dispatch(message);
  }
  if (!answer_fd_) {
    auto orphans = std::exchange(pending_, {});
    for (auto& [id, done] : orphans) done(Failure{"the browser is gone"});
  }
  return static_cast<bool>(answer_fd_);
}

void DevToolsPipe::dispatch(const Json& message) {
  try {
    if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
      auto it = pending_.find(id->get<int>());
      if (it == pending_.end()) return;
      Callback done = std::move(it->second);
      pending_.erase(it);
      const auto error = message.find("error");
      if (error != message.end()) {
        const auto text = error->is_object() ? error->find("message") : error->end();
        done(Failure{text != error->end() && text->is_string() ? text->get<std::string>() : "protocol error"});
      } else {
        const auto result = message.find("result");
        done(result != message.end() && result->is_object() ? *result : Json::object());
      }
      return;
    }
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string() || !events_) return;
    const auto params = message.find("params");
    const auto session = message.find("sessionId");
    events_(method->get<std::string>(), params != message.end() && params->is_object() ? *params : Json::object(),
            session != message.end() && session->is_string() ? session->get<std::string>() : std::string());
  } catch (const std::exception&) {
    // A message of an unexpected shape costs that message, never the loop.
  }
}

}  // namespace fennick::chromium
