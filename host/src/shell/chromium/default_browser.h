#pragma once
// The person's own browser, for the addresses the window does not show:
// xdg-open, found on PATH as every program is, given the address as its one
// argument. It is never waited for; the event loop goes on.
#include <string>
#include <vector>

#include "platform/posix/process.h"

namespace fennick::chromium {

class DefaultBrowser {
 public:
  DefaultBrowser() = default;
  // Looks for xdg-open on `search_path` (colon-separated) when asked to open.
  explicit DefaultBrowser(std::string search_path) : search_path_(std::move(search_path)) {}
  DefaultBrowser(DefaultBrowser&&) = default;
  DefaultBrowser& operator=(DefaultBrowser&&) = default;
  ~DefaultBrowser();

  // Only http and https addresses are handed on (may_hand_on); a note on
  // standard error when none can be.
  void open(const std::string& url);

 private:
  // Reaps the openers that have ended.
  void reap();

  std::string search_path_;
  std::vector<ChildProcess> openers_;
};

}  // namespace fennick::chromium
