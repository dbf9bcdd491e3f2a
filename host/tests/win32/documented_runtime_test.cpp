// fennick.exe and fennick-check.exe against the runtime's documented ways, as
// the test engine plays them: the shell's own navigation is asked about like
// any other and so is a redirect of it; after the browser process exits, the
// view is made anew only once the browser has let go of the profile,
// whichever of its two events comes first; a runtime that never answers its
// creation, or one without the interfaces that confine the view, ends in the
// fatal message instead of a window that hangs or runs unconfined.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "fatal_boxes.h"
#include "window_path.h"

namespace fennick {
namespace {

using namespace window_path;

constexpr char kFatal[] = "An error occurred while running the application: ";

TEST_F(WindowPath, TheShellsOwnNavigationAndItsRedirectsAreAskedAbout) {
  const std::string entry = std::string(kOrigin) + "/";
  struct Case {
    const char* name;
    std::string redirect;  // empty: none
    bool refused;
  };
  const Case cases[] = {
      {"no redirect", "", false},
      {"within the page's origin", entry + "index.html", false},
      {"to another site", kElsewhere, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string setup = c.redirect.empty() ? "" : "redirect " + c.redirect + "\n";
    const Started r = start(setup + "close\n", engine_folder(kCurrentVersion));
    EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
    const auto own = r.events("own-navigation");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["uri"], entry);
    EXPECT_EQ(own[0]["cancelled"], false);
    const auto redirects = r.events("redirect");
    ASSERT_EQ(redirects.size(), c.redirect.empty() ? 0u : 1u);
    if (!c.redirect.empty()) {
      EXPECT_EQ(redirects[0]["cancelled"], c.refused);
    }
  }
}

// ProcessFailed (the browser process exited) and BrowserProcessExited come
// in either order; the runtime refuses a new environment on the profile until
// the latter, so the view is made anew only then, and the page comes back.
TEST_F(WindowPath, AViewWhoseBrowserExitedIsMadeAnewOnceTheProfileIsFree) {
  const std::string entry = std::string(kOrigin) + "/";
  const Call call{entry, "get_disk_info", 6001, 6002};
  for (const char* order : {"", "browser-exited-first\n"}) {
    SCOPED_TRACE(*order ? "BrowserProcessExited first" : "ProcessFailed first");
    const Started r = start(std::string(order) + "browser-exit-after 1500\nprocess-failed 0\npost " + entry + " " +
                                call.text() + "\n" + call.answered() + "close\n",
                            engine_folder(kCurrentVersion));
    EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(r.events("environment-refused").empty());
    ASSERT_EQ(r.events("entry").size(), 2u);
    std::size_t exited = r.log.size(), second_entry = r.log.size(), entries = 0;
    for (std::size_t i = 0; i < r.log.size(); ++i) {
      if (r.log[i]["event"] == "browser-process-exited" && exited == r.log.size()) exited = i;
      if (r.log[i]["event"] == "entry" && ++entries == 2) second_entry = i;
    }
    EXPECT_LT(exited, second_entry) << "a new environment was asked for before the browser had let go";
    EXPECT_EQ(replies_to(r, entry, call.text()).size(), 1u);
    // The first view's handlers went with it, the second's with the window.
    std::multiset<std::string> added, removed;
    for (const auto& e : r.events("add-handler")) added.insert(e["name"].get<std::string>());
    for (const auto& e : r.events("remove-handler")) removed.insert(e["name"].get<std::string>());
    EXPECT_EQ(added.count("WebMessageReceived"), 2u);
    EXPECT_EQ(removed, added);
  }
}

// Where the runtime lacks an interface that confines the view, the program
// does not start unconfined: the runtime counts as too old, and the box
// offers the current one.
TEST_F(WindowPath, ARuntimeThatCannotBeConfinedIsTooOld) {
  struct Case {
    const char* versions;
    std::string lacking;
  };
  const Case cases[] = {
      {"3", "ICoreWebView2_4, without which downloads cannot be refused"},
      {"17", "ICoreWebView2_18, without which other programs' protocols cannot be refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versions);
    const Started r =
        start(std::string("webview-versions ") + c.versions + "\nclose\n", engine_folder(kCurrentVersion));
    EXPECT_NE(r.output.exit_code, 0u);
    EXPECT_EQ(r.output.err, std::string(kFatal) + "the WebView2 runtime is too old: it lacks " + c.lacking + "\r\n");
    testing::expect_one_box(r.boxes, testing::kNoRuntimeBox);
    EXPECT_TRUE(r.events("navigate").empty());
  }
}

// A runtime whose environment never answers: after 30 s the window says so
// in its box, and the terminal check writes the document of a check that
// could not run. Both programs wait side by side.
TEST_F(WindowPathWaits, ARuntimeThatNeverAnswersIsGivenThirtySeconds) {
  const std::string scenario = "environment-never-answers\n";
  const fs::path check_program = folder_ / "app" / "fennick-check.exe";
  ASSERT_TRUE(CopyFileW(wine_path(FENNICK_CHECK_EXE).c_str(), check_program.c_str(), FALSE));
  auto window = start_with_engine(folder_, program(), {}, scenario, engine_folder(kCurrentVersion), IDOK, "window");
  auto check =
      start_with_engine(folder_, check_program, {"--json"}, scenario, engine_folder(kCurrentVersion), IDOK, "check");
  const Started w = finish_with_engine(folder_, *window, "window");
  const Started c = finish_with_engine(folder_, *check, "check");
  const std::string limit = "the WebView2 environment did not answer within 30 s";
  EXPECT_NE(w.output.exit_code, 0u);
  EXPECT_EQ(w.output.err, std::string(kFatal) + limit + "\r\n");
  testing::expect_one_box(w.boxes, testing::kStartFailedBox);
  EXPECT_EQ(c.output.exit_code, 2u) << c.output.err;
  EXPECT_TRUE(c.boxes.empty());
  EXPECT_NE(c.output.err.find("fennick-check: could not run: " + limit), std::string::npos) << c.output.err;
  const auto document = nlohmann::json::parse(c.output.out);
  EXPECT_EQ(document["passed"], nullptr);
  EXPECT_EQ(document["error"], "the web engine could not be started");
}

}  // namespace
}  // namespace fennick
