// The page as a student with a screen reader, the keyboard alone or a system
// set to reduce motion meets it: axe-core inside the engine on every screen,
// real key and mouse events, the live region and where focus goes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/harness.h"

namespace fennick::e2e {
namespace {

// Every clock read advances 0.5 µs, so the benchmark counts two million
// passes however fast or loaded the machine is, and every run passes it.
constexpr const char* kFixedClock =
    "(() => { let t = 0; Performance.prototype.now = function () { return (t += 0.0005); }; })();";

// The mount-time hint request answers at once; a run's own request waits until
// the test calls window.__releaseRun(), so the running screen stays for as long
// as the test looks at it.
constexpr const char* kHeldRuns = R"JS((() => {
  const get = NavigatorUAData.prototype.getHighEntropyValues;
  let asked = 0;
  NavigatorUAData.prototype.getHighEntropyValues = function (hints) {
    const answer = get.call(this, hints);
    if (asked++ === 0) return answer;
    return new Promise((resolve) => {
      window.__releaseRun = () => { delete window.__releaseRun; resolve(answer); return true; };
    });
  };
})();)JS";

constexpr const char* kLiveRegion = "document.querySelector('main [aria-live=\"polite\"]')?.textContent.trim() ?? null";

// Tag and accessible text of the focused element; a link named by aria-label
// shows that name.
constexpr const char* kFocused =
    "(() => { const e = document.activeElement; if (!e || e === document.body) return 'body';"
    " const t = (e.getAttribute('aria-label') || e.textContent).replace(/\\s+/g, ' ').trim();"
    " return e.tagName.toLowerCase() + ': ' + t; })()";

// The screen `screen` shows and focus is on its heading `heading`, the focus
// ring drawn (after a key) or not (after a click).
void expect_focus_on(Host& host, const char* screen, const std::string& heading, bool ring) {
  ASSERT_TRUE(host.wait_for_screen({screen}, 60s)) << host.page().dump();
  EXPECT_EQ(host.eval(kFocused), "h1: " + heading);
  EXPECT_EQ(host.eval("document.activeElement.matches(':focus-visible')"), ring);
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// axe-core's violations on the page as it is now, as "id (impact): targets".
std::vector<std::string> axe_violations(Host& host) {
  static const std::string axe = read_file(FENNICK_AXE_SCRIPT);
  if (axe.empty()) {
    ADD_FAILURE() << "axe-core not found at " << FENNICK_AXE_SCRIPT << " (run npm ci in page/)";
    return {"axe-core missing"};
  }
  if (host.eval("typeof window.axe") != "object") host.eval(axe + "\n;true");
  const Json found = host.eval(
      "axe.run(document, { resultTypes: ['violations'] }).then((r) => r.violations.map((v) =>"
      " v.id + ' (' + v.impact + '): ' + v.nodes.map((n) => n.target.join(' ')).join(', ')))");
  if (!found.is_array()) return {"axe did not run: " + found.dump()};
  return found.get<std::vector<std::string>>();
}

void expect_no_violations(Host& host, const std::string& screen) {
  ASSERT_EQ(host.page().value("screen", ""), screen);
  for (const int width : {600, 1920}) {
    SCOPED_TRACE(screen + " at " + std::to_string(width) + " px");
    host.resize(width, 1000);
    const std::vector<std::string> violations = axe_violations(host);
    std::string listed;
    for (const auto& v : violations) listed += "\n  " + v;
    EXPECT_TRUE(violations.empty()) << listed;
  }
}

void release_run(Host& host) {
  ASSERT_TRUE(host.wait_for("typeof window.__releaseRun === 'function'", 30s)) << host.page().dump();
  EXPECT_EQ(host.eval("window.__releaseRun()"), true);
}

// A key as the keyboard sends it, through the window's input pipeline.
void press(Host& host, const std::string& key) {
  const int code = key == "Tab" ? 9 : 13;
  Json down = {{"type", "rawKeyDown"}, {"key", key}, {"code", key}, {"windowsVirtualKeyCode", code}};
  if (key == "Enter") {
    down["type"] = "keyDown";
    down["text"] = "\r";
    down["unmodifiedText"] = "\r";
  }
  ASSERT_TRUE(host.devtools().call("Input.dispatchKeyEvent", down).ok());
  ASSERT_TRUE(host.devtools()
                  .call("Input.dispatchKeyEvent",
                        {{"type", "keyUp"}, {"key", key}, {"code", key}, {"windowsVirtualKeyCode", code}})
                  .ok());
}

// Tabs until the element labelled `label` has focus, at most `most` times;
// returns every stop on the way.
std::vector<std::string> tab_to(Host& host, const std::string& label, int most = 8) {
  std::vector<std::string> stops;
  for (int i = 0; i < most; ++i) {
    press(host, "Tab");
    stops.push_back(host.eval(kFocused).get<std::string>());
    if (stops.back().ends_with(": " + label)) break;
  }
  return stops;
}

// The centre of the first visible element matching `selector`.
std::pair<double, double> centre(Host& host, const std::string& selector) {
  const Json at = host.eval("(() => { const r = document.querySelector(" + Json(selector).dump() +
                            ").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
  return {at[0].get<double>(), at[1].get<double>()};
}

void mouse(Host& host, const std::string& type, std::pair<double, double> at) {
  Json event = {{"type", type}, {"x", at.first}, {"y", at.second}, {"button", "none"}};
  if (type != "mouseMoved") {
    event["button"] = "left";
    event["clickCount"] = 1;
  }
  ASSERT_TRUE(host.devtools().call("Input.dispatchMouseEvent", event).ok());
}

void mouse_click(Host& host, const std::string& selector) {
  const auto at = centre(host, selector);
  mouse(host, "mouseMoved", at);
  mouse(host, "mousePressed", at);
  mouse(host, "mouseReleased", at);
}

void reduce_motion(Host& host, bool reduce) {
  ASSERT_TRUE(host.devtools()
                  .call("Emulation.setEmulatedMedia",
                        {{"features", Json::array({{{"name", "prefers-reduced-motion"},
                                                    {"value", reduce ? "reduce" : "no-preference"}}})}})
                  .ok());
}

TEST(AccessibilityE2E, NoViolationOnAnyScreenAndEachChangeAnnounced) {
  Host host({}, {}, {kFixedClock, kHeldRuns});
  ASSERT_TRUE(host.wait_for_start_button());
  expect_no_violations(host, "start");
  EXPECT_EQ(host.eval(kLiveRegion), "");

  host.click("main button");
  expect_no_violations(host, "running");
  EXPECT_EQ(host.eval(kLiveRegion), "Dein Check läuft gerade");
  release_run(host);
  ASSERT_TRUE(host.wait_for_screen({"passed"}, 60s)) << host.page().dump();
  expect_no_violations(host, "passed");
  EXPECT_EQ(host.eval(kLiveRegion), "Dein Gerät erfüllt die Anforderungen 👍");

  // The same laptop without the remote console: the run after fails.
  host.system().registry_keys.clear();
  host.click("main button");
  ASSERT_TRUE(host.wait_for_screen({"running"}, 60s));
  EXPECT_EQ(host.eval(kLiveRegion), "Dein Check läuft gerade");
  release_run(host);
  ASSERT_TRUE(host.wait_for_screen({"failed"}, 60s)) << host.page().dump();
  expect_no_violations(host, "failed");
  EXPECT_EQ(host.eval(kLiveRegion), "Dein Gerät erfüllt leider nicht alle Anforderungen 😮");

  host.click("main button:nth-of-type(2)");
  ASSERT_TRUE(host.wait_for_screen({"start"}, 60s));
  EXPECT_EQ(host.eval(kLiveRegion), "TAVIR - Fennick");
}

TEST(AccessibilityE2E, KeyboardOnlyRun) {
  Host host({}, {}, {kFixedClock});
  ASSERT_TRUE(host.devtools().call("Emulation.setFocusEmulationEnabled", {{"enabled", true}}).ok());
  ASSERT_TRUE(host.wait_for_start_button());

  EXPECT_EQ(
      tab_to(host, "Jetzt check starten"),
      (std::vector<std::string>{"a: velm Berufsfachschule Orsach, Startseite",
                                "a: Anforderungen an mobile Geräte TAVIR-Informatik", "button: Jetzt check starten"}));
  press(host, "Enter");
  // The pressed button is gone; focus went to the new heading, with a visible ring.
  expect_focus_on(host, "running", "Dein Check läuft gerade ⚙️", true);
  expect_focus_on(host, "passed", "Dein Gerät erfüllt die Anforderungen 👍", true);
  EXPECT_EQ(tab_to(host, "Check erneut starten"), std::vector<std::string>{"button: Check erneut starten"});

  // Again from the result: Enter on the focused button starts the next run.
  host.system().registry_keys.clear();
  press(host, "Enter");
  expect_focus_on(host, "running", "Dein Check läuft gerade ⚙️", true);
  expect_focus_on(host, "failed", "Dein Gerät erfüllt leider nicht alle Anforderungen 😮", true);
  EXPECT_EQ(
      tab_to(host, "Check erneut starten"),
      (std::vector<std::string>{"a: Übersicht Resultate TAVIR - Fennick",
                                "a: Anforderungen an mobile Geräte Abteilung TAVIR", "button: Check erneut starten"}));
}

TEST(AccessibilityE2E, MouseRunShowsNoFocusRing) {
  Host host({}, {}, {kFixedClock});
  ASSERT_TRUE(host.devtools().call("Emulation.setFocusEmulationEnabled", {{"enabled", true}}).ok());
  ASSERT_TRUE(host.wait_for_start_button());
  mouse_click(host, "main button");
  // Focus still follows the screen, but draws nothing for a mouse user.
  expect_focus_on(host, "running", "Dein Check läuft gerade ⚙️", false);
  expect_focus_on(host, "passed", "Dein Gerät erfüllt die Anforderungen 👍", false);
  EXPECT_EQ(host.eval("getComputedStyle(document.activeElement).outlineStyle"), "none");
}

TEST(AccessibilityE2E, ReducedMotionStillsGearAndUnderline) {
  Host host({}, {}, {kHeldRuns});
  ASSERT_TRUE(host.wait_for_start_button());
  const std::string link = "main a[target='_self']";
  const std::string underline = "getComputedStyle(document.querySelector(\"" + link + "\"), '::after').animationName";
  const std::string gear = "getComputedStyle(document.querySelector('main h1 span')).animationName";

  // The underline plays its swish under a hovering mouse, unless motion is reduced.
  mouse(host, "mouseMoved", centre(host, link));
  ASSERT_TRUE(host.wait_for("document.querySelector(\"" + link + "\").matches(':hover')", 5s));
  EXPECT_EQ(host.eval(underline), "swish");
  reduce_motion(host, true);
  EXPECT_EQ(host.eval(underline), "none");

  host.click("main button");
  ASSERT_TRUE(host.wait_for_screen({"running"}, 60s));
  EXPECT_EQ(host.eval(gear), "none");
  reduce_motion(host, false);
  EXPECT_EQ(host.eval(gear), "spin");
}

}  // namespace
}  // namespace fennick::e2e
