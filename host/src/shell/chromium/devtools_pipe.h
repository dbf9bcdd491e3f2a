#pragma once
// The DevTools protocol over the browser's remote-debugging pipe: one JSON
// message per NUL byte, commands numbered by us and answered by id, events
// with an optional session.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/posix/posix_util.h"

namespace fennick::chromium {

class DevToolsPipe {
 public:
  using Json = nlohmann::json;
  using Callback = std::function<void(const Result<Json>&)>;
  using EventSink = std::function<void(const std::string& method, const Json& params, const std::string& session)>;

  // The largest message we take from the browser. Ours are small (replies of
  // a few KiB, page files well under 1 MiB, base64 adding a third); the
  // biggest the tests ask for is a screenshot of the 1920 x 1080 window,
  // under 11 MiB even as an uncompressible PNG in base64. A 4K screenshot
  // would still fit. Beyond this a frame is read past and dropped, so a page
  // that makes the browser write without end cannot make us keep it all.
  static constexpr std::size_t kMaxFrameBytes = std::size_t{64} << 20;

  DevToolsPipe(Fd command_fd, Fd answer_fd, EventSink events, std::size_t max_frame_bytes = kMaxFrameBytes);
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // `done` gets the command's result or the protocol's error text; when the
  // browser goes first, or has gone already, "the browser is gone" (at once
  // when the pipe is closed). A frame that answers the command but cannot be
  // read, or is too large, fails it with the reason.
  void send(const std::string& session, const std::string& method, Json params, Callback done);
  // Reads what is there (waiting up to `timeout_ms`, -1 for ever) and
  // dispatches it; false once the browser has closed its end.
  bool pump_once(int timeout_ms);
  bool open() const { return static_cast<bool>(answer_fd_); }
  // What pump_once() waits on, for a loop that waits on more (-1 once closed).
  int wait_fd() const { return answer_fd_.get(); }

 private:
  void write_message(const Json& message);
  // Cuts the bytes just read into frames; only they are searched for the end.
  void take(std::string_view bytes);
  void take_frame(std::string_view frame);
  void fail_frame(std::optional<int> id, const std::string& why);
  std::string too_large() const;
  void dispatch(const Json& message);
  void fail_all_pending();
  Fd command_fd_;
  Fd answer_fd_;
  EventSink events_;
  std::size_t max_frame_bytes_;
  std::string inbox_;  // the start of a frame whose end has not come yet
  // Reading past a frame that grew beyond the limit, up to its end.
  bool skipping_ = false;
  std::deque<Json> ready_;
  int next_id_ = 1;
  std::map<int, Callback> pending_;
};

// `frame` with every escaped UTF-16 surrogate that has no partner written as
// \ufffd instead: JavaScript strings may hold one, Chromium writes it as it is,
// and a strict JSON reader refuses the whole message. Nothing when the frame
// has none.
std::optional<std::string> replace_lone_surrogates(std::string_view frame);

// The id a frame begins with, as the browser writes its answers
// ({"id":N,...}); for frames too broken to be read as JSON.
std::optional<int> leading_answer_id(std::string_view frame);

}  // namespace fennick::chromium
