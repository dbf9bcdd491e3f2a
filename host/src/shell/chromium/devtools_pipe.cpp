#include "shell/chromium/devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>

#include "common/hex.h"

namespace fennick::chromium {
namespace {

constexpr const char* kGone = "the browser is gone";

// The code unit of a \uXXXX escape starting at `at`, if there is one.
std::optional<unsigned> escaped_unit(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const int d = hex_digit_value(s[at + k]);
    if (d < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(d);
  }
  return unit;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> replace_lone_surrogates(std::string_view frame) {
  std::string out;
  bool changed = false;
  std::size_t copied = 0;  // frame[copied, i) is still to be copied to `out`
  std::size_t i = frame.find('\\');
  while (i != std::string_view::npos && i + 1 < frame.size()) {
    const auto unit = escaped_unit(frame, i);
    if (!unit) {
      i = frame.find('\\', i + 2);  // any other escape is two characters
      continue;
    }
    if (is_high(*unit)) {
      const auto next = escaped_unit(frame, i + 6);
      if (next && is_low(*next)) {
        i = frame.find('\\', i + 12);
        continue;
      }
    } else if (!is_low(*unit)) {
      i = frame.find('\\', i + 6);
      continue;
    }
    out.append(frame.substr(copied, i - copied));
    out += "\\ufffd";
    copied = i + 6;
    changed = true;
    i = frame.find('\\', copied);
  }
  if (!changed) return std::nullopt;
  out.append(frame.substr(copied));
  return out;
}

std::optional<int> leading_answer_id(std::string_view frame) {
  constexpr std::string_view kStart = "{\"id\":";
  if (!frame.starts_with(kStart)) return std::nullopt;
  frame.remove_prefix(kStart.size());
  int id = 0;
  const auto [end, error] = std::from_chars(frame.data(), frame.data() + frame.size(), id);
  if (error != std::errc() || end == frame.data()) return std::nullopt;
  return id;
}

DevToolsPipe::DevToolsPipe(Fd command_fd, Fd answer_fd, EventSink events, std::size_t max_frame_bytes)
    : command_fd_(std::move(command_fd)),
      answer_fd_(std::move(answer_fd)),
      events_(std::move(events)),
      max_frame_bytes_(max_frame_bytes) {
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
  // Nothing could ever answer: the caller hears so now instead of waiting.
  if (!answer_fd_ || !command_fd_) {
    if (done) done(Failure{kGone});
    return;
  }
  const int id = next_id_++;
  Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  if (done) pending_.emplace(id, std::move(done));
  write_message(message);
  if (!command_fd_) {
    if (auto it = pending_.find(id); it != pending_.end()) {
      Callback failed = std::move(it->second);
      pending_.erase(it);
      failed(Failure{kGone});
    }
  }
}

void DevToolsPipe::take(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    if (skipping_) {
      if (end == std::string_view::npos) return;
      skipping_ = false;
      bytes.remove_prefix(end + 1);
      continue;
    }
    if (end == std::string_view::npos) {
      inbox_.append(bytes);
      if (inbox_.size() > max_frame_bytes_) {
        // Its caller hears now, not when (or whether) the frame ends.
        skipping_ = true;
        fail_frame(leading_answer_id(inbox_), too_large());
        std::string().swap(inbox_);
      }
      return;
    }
    if (inbox_.empty()) {
      take_frame(bytes.substr(0, end));
    } else {
      inbox_.append(bytes.substr(0, end));
      const std::string frame = std::exchange(inbox_, {});
      take_frame(frame);
    }
    bytes.remove_prefix(end + 1);
  }
}

void DevToolsPipe::take_frame(std::string_view frame) {
  if (frame.size() > max_frame_bytes_) {
    fail_frame(leading_answer_id(frame), too_large());
    return;
  }
  Json message = Json::parse(frame, nullptr, false);
  if (message.is_discarded()) {
    if (const auto repaired = replace_lone_surrogates(frame)) message = Json::parse(*repaired, nullptr, false);
  }
  if (message.is_discarded()) {
    fail_frame(leading_answer_id(frame), "the browser's answer could not be read");
    return;
  }
  // Anything but an object is no protocol message; it is dropped before it
  // can reach code that reads members.
  if (message.is_object()) ready_.push_back(std::move(message));
}

std::string DevToolsPipe::too_large() const {
  return "the browser's answer was larger than " + std::to_string(max_frame_bytes_) + " bytes";
}

void DevToolsPipe::fail_frame(std::optional<int> id, const std::string& why) {
  // In line with the frames around it, as the error answer it stands for.
  if (id) ready_.push_back(Json{{"id", *id}, {"error", {{"message", why}}}});
}

bool DevToolsPipe::pump_once(int timeout_ms) {
  if (!answer_fd_) {
    fail_all_pending();
    return false;
  }
  pollfd p{answer_fd_.get(), POLLIN, 0};
  const int ready = ::poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;

  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(answer_fd_.get(), buf, sizeof buf);
    if (n > 0) {
      take(std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    answer_fd_.reset();  // end of file: the browser has gone
    break;
  }
  // A handler may run the loop itself (the terminal check and tests do); the
  // shared queue keeps messages in arrival order across such nesting.
  while (!ready_.empty()) {
    Json message = std::move(ready_.front());
    ready_.pop_front();
    dispatch(message);
  }
  if (!answer_fd_) fail_all_pending();
  return static_cast<bool>(answer_fd_);
}

void DevToolsPipe::fail_all_pending() {
  auto orphans = std::exchange(pending_, {});
  for (auto& [id, done] : orphans) done(Failure{kGone});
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
