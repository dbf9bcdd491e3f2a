// The window stays on its page: the rule both engines ask, and the base that
// applies it and hands a clicked address to the default browser.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/page_policy.h"
#include "shell/webview.h"

namespace fennick {
namespace {

constexpr const char* kOrigin = "https://fennick.localhost";
constexpr const char* kDocument = "https://www.example.org/velm-orsach/tavir/anforderungen.pdf";

PagePolicy policy() {
  PagePolicy p;
  p.allow_origin(kOrigin);
  p.allow_document(kDocument);
  return p;
}

TEST(PagePolicy, OnlyThePageAndTheDocumentLoadAndOnlyClickedWebAddressesLeave) {
  struct Case {
    const char* url;
    bool user_initiated;
    bool allowed;
    const char* handed_on;  // null: nothing goes to the default browser
  };
  const Case cases[] = {
      {"https://fennick.localhost/", false, true, nullptr},
      {"https://fennick.localhost/#/uebersicht", true, true, nullptr},
      {kDocument, true, true, nullptr},
      {kDocument, false, true, nullptr},
      // Exactly that address: not its neighbours, its query or its other scheme.
      {"https://www.example.org/velm-orsach/tavir/anforderungen.pdf?x=1", true, false,
       "https://www.example.org/velm-orsach/tavir/anforderungen.pdf?x=1"},
      {"http://www.example.org/velm-orsach/tavir/anforderungen.pdf", false, false, nullptr},
      {"https://www.example.org/", true, false, "https://www.example.org/"},
      {"http://example.com/a", true, false, "http://example.com/a"},
      {"https://example.com/a", false, false, nullptr},  // a script's, not a person's
      {"https://fennick.localhost.evil/", true, false, "https://fennick.localhost.evil/"},
      {"file:///etc/passwd", true, false, nullptr},
      {"data:text/html,hi", true, false, nullptr},
      {"javascript:alert(1)", true, false, nullptr},
      {"mailto:someone@example.org", true, false, nullptr},
      {"ms-settings:privacy", true, false, nullptr},
      {"ftp://example.com/", true, false, nullptr},
      {"https://example.com/a b", true, false, nullptr},
      {"https://example.com/\n", true, false, nullptr},
  };
  for (const auto& c : cases) {
    PagePolicy p = policy();
    const PagePolicy::Verdict v = p.top_level(c.url, c.user_initiated, false);
    EXPECT_EQ(v.allowed, c.allowed) << c.url;
    EXPECT_EQ(v.hand_on.value_or("(none)"), c.handed_on ? c.handed_on : "(none)") << c.url;
  }
}

TEST(PagePolicy, TheDocumentMayRedirectOverHttpsOnly) {
  PagePolicy p = policy();
  EXPECT_TRUE(p.top_level(kDocument, true, false).allowed);
  EXPECT_TRUE(p.top_level("https://cdn.example.net/a.pdf", true, true).allowed);
  EXPECT_TRUE(p.top_level("https://cdn2.example.net/b.pdf", true, true).allowed);  // a chain of them
  EXPECT_FALSE(p.top_level("http://cdn.example.net/c.pdf", true, true).allowed);
  // The chain broke: a later https redirect no longer comes from the document.
  EXPECT_FALSE(p.top_level("https://cdn.example.net/d.pdf", false, true).allowed);

  // A redirect that no navigation to the document began is refused, and a
  // new navigation after the document ends its chain.
  PagePolicy q = policy();
  EXPECT_FALSE(q.top_level("https://elsewhere.example/", false, true).allowed);
  EXPECT_TRUE(q.top_level(kDocument, true, false).allowed);
  EXPECT_FALSE(q.top_level("https://elsewhere.example/", false, false).allowed);
  EXPECT_FALSE(q.top_level("https://cdn.example.net/a.pdf", false, true).allowed);
}

TEST(PagePolicy, NewWindowsNeverOpenAndFramesShowOnlyThePage) {
  const PagePolicy p = policy();
  for (const char* url : {kDocument, "https://fennick.localhost/", "https://example.com/"}) {
    EXPECT_FALSE(p.new_window(url, true).allowed) << url;
    EXPECT_EQ(p.new_window(url, true).hand_on.value_or(""), url);
    EXPECT_FALSE(p.new_window(url, false).hand_on.has_value()) << url;
  }
  EXPECT_FALSE(p.new_window("about:blank", true).hand_on.has_value());
  EXPECT_FALSE(p.new_window("file:///C:/Windows/", true).hand_on.has_value());

  EXPECT_TRUE(p.frame("https://fennick.localhost/frame.html"));
  EXPECT_FALSE(p.frame(kDocument));
  EXPECT_FALSE(p.frame("https://example.com/"));
  EXPECT_FALSE(p.frame("http://fennick.localhost/"));
}

// The base between a backend's report and the default browser.
class ReportingEngine final : public WebView {
 public:
  std::vector<std::string> opened;
  bool fail_to_open = false;
  std::chrono::steady_clock::time_point now{};
  ReportingEngine() : WebView([this] { return now; }) {}
  using WebView::frame_navigation_allowed;
  using WebView::navigation_starting;
  using WebView::new_window_requested;
  void close() override {}
  bool alive() const override { return true; }

 protected:
  void install_script(const std::string&, Done done) override { done({}); }
  void intercept(const std::string&, Done done) override { done({}); }
  void evaluate_script(const std::string&, Evaluated) override {}
  void start_navigation(const std::string&, Done done) override { done({}); }
  bool pump_once(int) override { return true; }
  void open_in_default_browser(const std::string& url) override {
    if (fail_to_open) throw std::runtime_error("no browser");
    opened.push_back(url);
  }
};

TEST(WebViewBase, TheRoutedOriginAndTheAllowedDocumentStayAndAClickOutGoesToTheDefaultBrowser) {
  ReportingEngine engine;
  engine.route_origin(kOrigin, [](std::string_view) { return Result<ContentResponse>(ContentResponse{}); });
  engine.allow_document(kDocument);
  EXPECT_TRUE(engine.navigation_starting("https://fennick.localhost/", false, false));
  EXPECT_TRUE(engine.navigation_starting(kDocument, true, false));
  EXPECT_FALSE(engine.navigation_starting("https://example.com/", true, false));
  EXPECT_FALSE(engine.navigation_starting("file:///etc/passwd", true, false));
  engine.now += std::chrono::seconds(1);
  engine.new_window_requested("https://example.com/new", true);
  engine.new_window_requested("https://example.com/popup", false);
  EXPECT_FALSE(engine.frame_navigation_allowed("https://example.com/"));
  EXPECT_EQ(engine.opened, (std::vector<std::string>{"https://example.com/", "https://example.com/new"}));

  // A browser that cannot be started costs the page nothing.
  engine.now += std::chrono::seconds(1);
  engine.fail_to_open = true;
  EXPECT_FALSE(engine.navigation_starting("https://example.com/", true, false));
}

TEST(WebViewBase, AtMostOneAddressASecondGoesToTheDefaultBrowser) {
  ReportingEngine engine;
  engine.route_origin(kOrigin, [](std::string_view) { return Result<ContentResponse>(ContentResponse{}); });
  testing::internal::CaptureStderr();
  // A page that clicks forty links at once starts one program, not forty.
  for (int i = 0; i < 40; ++i) engine.navigation_starting("https://example.com/" + std::to_string(i), true, false);
  engine.now += std::chrono::milliseconds(999);
  engine.new_window_requested("https://example.com/soon", true);
  engine.now += std::chrono::milliseconds(1);
  engine.new_window_requested("https://example.com/a-second-later", true);
  engine.new_window_requested("https://example.com/again", true);
  const std::string notes = testing::internal::GetCapturedStderr();
  EXPECT_EQ(engine.opened, (std::vector<std::string>{"https://example.com/0", "https://example.com/a-second-later"}));
  EXPECT_NE(notes.find("https://example.com/soon is not opened"), std::string::npos) << notes;
}

TEST(PagePolicy, ADocumentThatCameWithoutARequestStaysOnlyWhereARequestCouldHaveGone) {
  PagePolicy p = policy();
  const auto committed = [&](const char* url) { return p.committed(url); };
  // The page itself, in any of its documents.
  EXPECT_TRUE(committed("https://fennick.localhost/"));
  EXPECT_TRUE(committed("https://fennick.localhost/#/uebersicht"));
  // The document only once it was let in, then also with a fragment.
  EXPECT_FALSE(committed(kDocument));
  EXPECT_TRUE(p.top_level(std::string(kDocument) + "#page=2", true, false).allowed);
  EXPECT_TRUE(p.top_level("https://cdn.example.net/a.pdf", false, true).allowed);
  EXPECT_TRUE(committed(kDocument));
  EXPECT_TRUE(committed("https://www.example.org/velm-orsach/tavir/anforderungen.pdf#page=3"));
  EXPECT_TRUE(committed("https://cdn.example.net/a.pdf"));
  // Never a document that no request brought.
  for (const char* url : {"about:blank", "about:srcdoc", "blob:https://fennick.localhost/2d1c0b7e",
                          "blob:https://www.example.org/2d1c0b7e", "data:text/html,hi", "https://example.com/",
                          "http://fennick.localhost/", "https://cdn.example.net/b.pdf"}) {
    EXPECT_FALSE(committed(url)) << url;
  }
}

}  // namespace
}  // namespace fennick
