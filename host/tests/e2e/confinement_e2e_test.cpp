// The window stays on its page in the real engine: links, new windows,
// downloads, permissions, external protocols and frames, each tried from the
// page the way a person or a script would. What goes to the default browser
// is what a fake xdg-open on PATH records.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/probe.h"

namespace fennick::e2e {
namespace {

class ConfinementE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (std::filesystem::temp_directory_path() / "fennick-opener-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    record_ = dir_ / "opened";
    {
      std::ofstream script(dir_ / "xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << record_.string() << "'\n";
    }
    std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
    Laptop laptop;
    laptop.env = {{"PATH", dir_.string() + ":" + path_with_fakes()}};
    host_ = std::make_unique<Host>(laptop);
    view_ = &host_->view();
    devtools_ = &host_->devtools();
  }
  void TearDown() override {
    host_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Puts a link (or any markup) on the page and clicks it with the mouse, as
  // a person does.
  void press(const std::string& markup) {
    ASSERT_NO_FATAL_FAILURE(place_probe(*host_, markup));
    click_at(*devtools_, probe_boxes(*host_)[0]);
  }

  // Waits until the default browser was given `count` addresses; they, in order.
  std::vector<std::string> opened(std::size_t count) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      lines.clear();
      std::ifstream in(record_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      view_->pump_until([] { return false; }, 50ms);
    }
    return lines;
  }

  // Still on the page, with the page's own document.
  void expect_on_page() {
    EXPECT_TRUE(
        host_->wait_for("location.origin === 'https://fennick.localhost' && document.readyState === 'complete'"));
    EXPECT_EQ(host_->eval("!!document.getElementById('probe')"), true) << "the page was replaced";
  }

  // Clicking this one is handed to the default browser: afterwards, whatever
  // came before it has been dealt with.
  void press_marker(ForeignServer& server, std::size_t count) {
    // At most one address a second leaves: this one comes a second after any other.
    view_->pump_until([] { return false; }, 1100ms);
    press("<a href=\"" + server.origin() + "/marker\">marker</a>");
    ASSERT_EQ(opened(count).size(), count);
  }

  int page_targets() {
    auto targets = devtools_->call("Target.getTargets");
    if (!targets) return -1;
    int pages = 0;
    for (const Json& t : targets.value()["targetInfos"]) pages += t.value("type", "") == "page";
    return pages;
  }

  std::filesystem::path dir_;
  std::filesystem::path record_;
  std::unique_ptr<Host> host_;
  ChromiumWebView* view_ = nullptr;
  DevToolsTap* devtools_ = nullptr;
};

TEST_F(ConfinementE2E, AClickedAddressElsewhereGoesToTheDefaultBrowserAndNothingElseLeaves) {
  ForeignServer server;
  const std::string elsewhere = server.origin() + "/elsewhere";
  // What no person asked for goes nowhere: a script's navigation.
  ASSERT_EQ(host_->eval("location.href = " + Json(elsewhere).dump() + "; true"), true);
  press("<a href=\"" + elsewhere + "\">elsewhere</a>");
  expect_on_page();
  press_marker(server, 2);
  EXPECT_EQ(opened(2), (std::vector<std::string>{elsewhere, server.origin() + "/marker"}));
  // Nor do links of schemes other than http and https. (The browser's own
  // dialog about a custom scheme may take the mouse afterwards: these come
  // last, and the time the browser would take is waited out.)
  for (const std::string link : {"file:///etc/passwd", "data:text/html,hi", "javascript:void(0)",
                                 "mailto:someone@example.org", "fennick-test:open"}) {
    SCOPED_TRACE(link);
    press("<a href=\"" + link + "\">link</a>");
    expect_on_page();
  }
  view_->pump_until([] { return false; }, 3s);
  EXPECT_EQ(opened(2), (std::vector<std::string>{elsewhere, server.origin() + "/marker"}));
  EXPECT_EQ(server.requested(), std::vector<std::string>{}) << "the view itself went elsewhere";
}

TEST_F(ConfinementE2E, NewWindowsNeverOpenAndAClickedOneGoesToTheDefaultBrowser) {
  ForeignServer server;
  ASSERT_EQ(host_->eval("window.open(" + Json(server.origin() + "/popup").dump() + ") === null || true"), true);
  press("<a href=\"" + server.origin() + "/blank\" target=\"_blank\">new window</a>");
  press_marker(server, 2);
  expect_on_page();
  EXPECT_EQ(opened(2), (std::vector<std::string>{server.origin() + "/blank", server.origin() + "/marker"}));
  EXPECT_EQ(page_targets(), 1);
  EXPECT_EQ(server.requested(), std::vector<std::string>{});
}

TEST_F(ConfinementE2E, FramesOfOtherOriginsDownloadsAndPermissionsAreRefused) {
  ForeignServer server;
  // A frame of another origin never loads; one of the page's own does.
  ASSERT_EQ(host_->eval("(() => { for (const src of [" + Json(server.origin() + "/frame").dump() +
                        ", '/favicon.ico']) { const f = document.createElement('iframe'); f.src = src; "
                        "document.body.append(f); } return true; })()"),
            true);
  auto canceled = std::make_shared<int>(0);
  devtools_->observe([canceled](const std::string& method, const Json& params) {
    if (method == "Page.downloadProgress" && params.value("state", "") == "canceled") ++*canceled;
  });
  press("<a href=\"/favicon.ico\" download=\"icon.ico\">download</a>");
  ASSERT_TRUE(view_->pump_until([&] { return *canceled > 0; }, 20s)) << "the download was not refused";
  press_marker(server, 1);
  EXPECT_EQ(server.requested(), std::vector<std::string>{}) << "a frame of another origin loaded";

  const Json answers = host_->eval(R"JS((async () => {
    const states = {};
    for (const name of ['geolocation', 'notifications', 'camera', 'microphone', 'clipboard-read']) {
      states[name] = await navigator.permissions.query({ name }).then((s) => s.state, (e) => 'unknown: ' + e.name);
    }
    states.request = await Notification.requestPermission();
    states.position = await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
        () => resolve('granted'), (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : 'error ' + e.code)));
    return states;
  })())JS");
  EXPECT_EQ(answers, Json({{"geolocation", "denied"},
                           {"notifications", "denied"},
                           {"camera", "denied"},
                           {"microphone", "denied"},
                           {"clipboard-read", "denied"},
                           {"request", "denied"},
                           {"position", "denied"}}));
}

}  // namespace
}  // namespace fennick::e2e
