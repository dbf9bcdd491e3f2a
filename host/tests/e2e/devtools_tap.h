#pragma once
// The window's DevTools session, seen and spoken on from outside the host.
// The tap's folder goes first where the host looks for its browser (the
// search path, or PATH); the host then starts the devtools-tap program there,
// which starts the real browser and passes the pipe through, copying to us
// every event and carrying our own commands on the window's session.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/posix/posix_util.h"
#include "common/result.h"

namespace fennick {
class WebView;
}

namespace fennick::e2e {

class DevToolsTap {
 public:
  using Json = nlohmann::json;
  using Command = std::pair<std::string, Json>;  // method, params
  using EventObserver = std::function<void(const std::string& method, const Json& params)>;

  DevToolsTap();
  ~DevToolsTap();
  DevToolsTap(const DevToolsTap&) = delete;
  DevToolsTap& operator=(const DevToolsTap&) = delete;

  // The tap's folder, then this process's PATH.
  std::string search_path() const;
  // Before the host's first navigation, `commands` go to the window's
  // session and are answered; only then does the navigation go on.
  void before_navigation(std::vector<Command> commands);
  // The host's view, whose loop runs the observers and whose loop a call
  // keeps running while it waits (the host may have to answer the page).
  void attach(WebView& view);
  // No view from now on (before it goes).
  void detach();

  // On the window's session: `send` goes without waiting, `call` waits for
  // the answer (its result) or fails with the browser's error.
  void send(const std::string& method, Json params = Json::object());
  Result<Json> call(const std::string& method, Json params = Json::object(),
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Each event of the window's session from now on, on the view's thread.
  void observe(EventObserver observer);
  // The real browser's process id.
  pid_t browser_pid();

 private:
  void serve();
  void on_message(const Json& message);
  void write(const Json& message);
  // Waits (at most 60 s) for the window's session; empty when it never came.
  std::string window_session();
  std::int64_t post(const std::string& method, Json params);

  std::string folder_;
  Fd listening_, connection_, stop_;
  std::thread reader_;
  std::mutex write_mutex_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string session_;
  pid_t browser_pid_ = -1;
  bool closed_ = false;
  WebView* view_ = nullptr;
  std::vector<EventObserver> observers_;
  std::map<std::int64_t, std::optional<Json>> answers_;  // by id; empty while unanswered
  std::int64_t next_id_;
  std::vector<Command> before_navigation_;
  std::vector<std::int64_t> held_for_;  // the ids that must be answered before the navigation goes on
  bool navigating_ = false;             // the host's first navigation waits
  bool released_ = false;               // and has been let go
};

}  // namespace fennick::e2e
