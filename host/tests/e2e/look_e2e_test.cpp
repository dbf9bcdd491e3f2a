// The page shell as the engine renders it: typeface, insets, logo, footer.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace fennick::e2e {
namespace {

// One page load serves the whole test: only the window is resized between measurements, so the
// media queries have to respond without a reload.
TEST(LookE2E, ShellInTheBundledFaceAtEveryWidth) {
  Host host;
  ASSERT_TRUE(host.wait_for_start_button());
  // Fonts load asynchronously; without this wait a face could still be listed as loading below.
  ASSERT_TRUE(host.wait_for("document.fonts.status === 'loaded'"));
  // The faces the page uses are loaded; the medium one is declared but unused.
  const Json faces = host.eval(
      "[...document.fonts].filter(f => f.family.replace(/\"/g, '') === 'Circular Std')"
      ".map(f => f.weight + ':' + f.status).sort()");
  // A browser fetches a declared face only once text needs it, so the first text set in weight 500
  // makes this fail.
  EXPECT_EQ(faces, Json::array({"400:loaded", "500:unloaded", "700:loaded"})) << faces.dump();
  EXPECT_EQ(host.eval("getComputedStyle(document.body).fontFamily"), "\"Circular Std\"");
  EXPECT_EQ(host.eval("document.title"), "Fennick - velm Berufsfachschule Orsach");
  EXPECT_EQ(host.eval("document.documentElement.lang"), "en");

  struct Width {
    int px;
    double padding;  // px-5 / sm:px-8
    double margin;   // xl:mx-24
  };
  // The widths fall on both sides of each breakpoint: 600 has neither, 1024 has the wider padding
  // but no margin yet, 1920 has both.
  for (const Width w : {Width{600, 20, 0}, Width{1024, 32, 0}, Width{1920, 32, 96}}) {
    SCOPED_TRACE(w.px);
    host.resize(w.px, 1080);
    host.screenshot("look-start-" + std::to_string(w.px), w.px, 1080);
    for (const char* selector : {"header", "footer > div", "main > div"}) {
      SCOPED_TRACE(selector);
      // Computed lengths come as text such as "20px"; parseFloat drops the unit so that they
      // compare with the numbers in Width.
      const Json box =
          host.eval(std::string("(() => { const s = getComputedStyle(document.querySelector('") + selector +
                    "')); return [parseFloat(s.paddingLeft), parseFloat(s.paddingRight), "
                    "parseFloat(s.marginLeft), parseFloat(s.marginRight)]; })()");
      EXPECT_EQ(box, Json::array({w.padding, w.padding, w.margin, w.margin})) << box.dump();
    }
  }

  // Logo 4rem high in anthracite, top and bottom; the address 3rem below the footer's.
  const Json logos = host.eval(
      "[...document.querySelectorAll('svg#logo-velm-new')].map(s => [s.getBoundingClientRect().height, "
      "getComputedStyle(s).color])");
  // At 16px to the rem, 4rem is 64px. Both logos carry the same id, which querySelectorAll returns
  // in document order, header first.
  EXPECT_EQ(logos, Json::parse(R"j([[64,"rgb(53, 53, 53)"],[64,"rgb(53, 53, 53)"]])j")) << logos.dump();
  const Json gap = host.eval(
      "(() => { const f = document.querySelector('footer'); const logo = "
      "f.querySelector('svg').getBoundingClientRect();"
      " const line = f.querySelector('.mt-12').getBoundingClientRect(); return line.top - logo.bottom; })()");
  EXPECT_EQ(gap, 48);
  EXPECT_NE(host.eval("document.querySelector('footer .mt-12').textContent")
                .get<std::string>()
                .find("velm Berufsfachschule Orsach | Abteilung TAVIR | "),
            std::string::npos);

  // A short view: the footer rests on the window's bottom edge.
  host.resize(1920, 2000);
  // The bottom is measured from the viewport's top, so it equals the window's height only while
  // the content is shorter than that.
  EXPECT_EQ(host.eval("Math.round(document.querySelector('footer').getBoundingClientRect().bottom)"), 2000);
}

TEST(LookE2E, LogoLinkReloadsTheDocumentToTheStartScreen) {
  Laptop laptop;
  laptop.registry_keys.clear();
  Host host(laptop);
  ASSERT_EQ(host.run_check().value("screen", ""), "failed");
  // A property on window is lost with its document, so its absence later proves a real reload and
  // not a redraw in place.
  host.eval("window.__before = true");
  host.click("header a");
  // The old document is already complete, so readyState alone would be satisfied before the
  // navigation began.
  ASSERT_TRUE(host.wait_for("!window.__before && document.readyState === 'complete'"));
  ASSERT_TRUE(host.wait_for_start_button());
  // The failed check had filled the page; none of its rows may outlast the reload.
  EXPECT_TRUE(host.page()["rows"].empty());
  EXPECT_EQ(host.eval("location.href"), "https://fennick.localhost/");
}

}  // namespace
}  // namespace fennick::e2e
