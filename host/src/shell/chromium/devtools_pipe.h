#pragma once
// The DevTools protocol over the browser's remote-debugging pipe: one JSON
// message per NUL byte, commands numbered by us and answered by id, events
// with an optional session.
#include <deque>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/posix/posix_util.h"

namespace fennick::chromium {

class DevToolsPipe {
 public:
  using Json = nlohmann::json;
  using Callback = std::function<void(const Result<Json>&)>;
  using EventSink = std::function<void(const std::string& method, const Json& params, const std::string& session)>;

  DevToolsPipe(Fd command_fd, Fd answer_fd, EventSink events);
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // `done` gets the command's result or the protocol's error text; when the
  // browser goes first, "the browser is gone".
  void send(const std::string& session, const std::string& method, Json params, Callback done);
  // Reads what is there (waiting up to `timeout_ms`, -1 for ever) and
  // dispatches it; false once the browser has closed its end.
  bool pump_once(int timeout_ms);
  bool open() const { return static_cast<bool>(answer_fd_); }

 private:
  void write_message(const Json& message);
  void dispatch(const Json& message);
  Fd command_fd_;
  Fd answer_fd_;
  EventSink events_;
  std::string inbox_;
  std::deque<Json> ready_;
  int next_id_ = 1;
  std::map<int, Callback> pending_;
};

}  // namespace fennick::chromium
