// fennick.exe keeps the web view on its page: the test engine raises each
// event through which a page would go beyond it, as the runtime does, and
// logs what the program put on the event's arguments.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_run.h"
#include "page_links.h"

namespace fennick {
namespace {

using engine_run::engine_folder;
using engine_run::Started;

constexpr char kCurrentVersion[] = "131.0.2903.70";

class Confinement : public engine_run::ProgramFolderTest {
 protected:
  Confinement() : ProgramFolderTest("fennick-confinement", FENNICK_EXE, "fennick.exe") {}
  Started start(const std::string& steps) {
    return engine_run::run_with_engine(folder_, program(), {}, steps + "close\n", engine_folder(kCurrentVersion));
  }
};

TEST_F(Confinement, OnlyThePageAndTheRequirementsDocumentLoadInTheWindow) {
  const std::string document(kRequirementsDocumentUrl);
  struct Case {
    std::string step;
    bool cancelled;
  };
  const std::vector<Case> cases = {
      {"navigation https://fennick.localhost/#/uebersicht", false},
      {"navigation " + document + " user", false},
      {"navigation https://cdn.example.net/anforderungen.pdf redirected", false},  // where the document redirects
      {"navigation http://cdn.example.net/anforderungen.pdf redirected", true},    // but not over http
      {"navigation https://example.com/clicked user", true},
      {"navigation https://example.com/by-script", true},
      {"navigation https://example.com/after redirected", true},  // no document before it
      {"navigation file:///C:/Windows/win.ini user", true},
      {"navigation ms-settings:privacy user", true},
      // Documents that come without a request to the network.
      {"navigation about:blank", true},
      {"navigation blob:https://fennick.localhost/4f2d0c1e user", true},
      {"navigation blob:https://www.example.org/4f2d0c1e", true},
      {"frame-navigation https://fennick.localhost/frame.html", false},
      {"frame-navigation " + document, true},
      {"frame-navigation https://example.com/frame", true},
  };
  std::string steps;
  for (const auto& c : cases) steps += c.step + "\n";
  const Started r = start(steps);
  EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
  std::vector<nlohmann::json> seen = r.events("navigation");
  for (const auto& e : r.events("frame-navigation")) seen.push_back(e);
  ASSERT_EQ(seen.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string kind = cases[i].step.substr(0, cases[i].step.find(' '));
    const std::string uri =
        cases[i].step.substr(kind.size() + 1, cases[i].step.find(' ', kind.size() + 1) - kind.size() - 1);
    bool found = false;
    for (const auto& e : seen) {
      if (e["event"] != kind || e["uri"] != uri) continue;
      found = true;
      EXPECT_EQ(e["cancelled"], cases[i].cancelled) << cases[i].step;
    }
    EXPECT_TRUE(found) << cases[i].step;
  }
}

TEST_F(Confinement, NoNewWindowDownloadPermissionOrOtherProgram) {
  const Started r = start(
      "new-window https://example.com/new user\n"
      "new-window https://fennick.localhost/ \n"
      "permission 0\n"   // microphone
      "permission 1\n"   // camera
      "permission 2\n"   // location
      "permission 4\n"   // notifications
      "permission 7\n"   // clipboard
      "permission 8\n"   // file read and write
      "permission 10\n"  // local fonts
      "permission 11\n"  // MIDI system exclusive messages
      "permission 12\n"  // window management
      "download https://fennick.localhost/favicon.ico\n"
      "external-uri mailto:someone@example.org\n"
      "external-uri ms-settings:privacy\n");
  EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
  const auto windows = r.events("new-window");
  ASSERT_EQ(windows.size(), 2u);
  for (const auto& w : windows) EXPECT_EQ(w["window_opened"], false) << w["uri"];
  const auto permissions = r.events("permission");
  ASSERT_EQ(permissions.size(), 9u);
  for (const auto& p : permissions) EXPECT_EQ(p["state"], 2) << p["uri"];  // COREWEBVIEW2_PERMISSION_STATE_DENY
  const auto downloads = r.events("download");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0]["cancelled"], true);
  // Refused at their navigation already, as the runtime asks about the
  // navigation first: LaunchingExternalUriScheme never comes.
  const auto launches = r.events("external-uri");
  ASSERT_EQ(launches.size(), 2u);
  for (const auto& l : launches) {
    EXPECT_EQ(l["navigation_cancelled"], true) << l["uri"];
    EXPECT_EQ(l["raised"], false) << l["uri"];
  }
}

}  // namespace
}  // namespace fennick
