#include "shell/chromium/default_browser.h"

#include "common/note.h"
#include "shell/page_policy.h"

namespace fennick::chromium {

DefaultBrowser::~DefaultBrowser() {
  reap();
  // One still starting the browser is left to finish that.
  for (auto& opener : openers_) opener.let_go();
}

void DefaultBrowser::reap() {
  std::erase_if(openers_, [](ChildProcess& opener) { return opener.poll_exit().has_value(); });
}

void DefaultBrowser::open(const std::string& url) {
  reap();
  if (!may_hand_on(url)) return;
  auto program = find_program("xdg-open", search_path_);
  if (!program) {
    note(url + " cannot be opened in the default browser: xdg-open: " + program.error());
    return;
  }
  Launch launch;
  launch.executable = program.value();
  launch.args = {url};  // an http(s) address: never taken for an option
  launch.group_ends_with_child = false;
  auto started = ChildProcess::start(launch);
  if (!started) {
    note(url + " cannot be opened in the default browser: " + started.error());
    return;
  }
  openers_.push_back(std::move(started).value());
}

}  // namespace fennick::chromium
