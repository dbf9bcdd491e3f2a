// A whole check run in the real application: emulated laptops, fake Windows
// tools, the real page deciding, and what the student sees at the end.
#include <gtest/gtest.h>

#include <functional>

#include "e2e/harness.h"

namespace fennick::e2e {
namespace {

const std::vector<std::string> kFeatures = {
    "Betriebssystem", "Geräte ID", "Architektur", "Prozessor", "Prozessorkerne", "Arbeitsspeicher",
    "Massenspeicher", "Netzwerk",  "SEB",         "VMRC",      "Benchmark"};

std::vector<std::string> features(const Json& page) {
  std::vector<std::string> out;
  for (const Json& row : page["rows"]) out.push_back(row.value("feature", ""));
  return out;
}

std::vector<std::string> failing(const Json& page) {
  std::vector<std::string> out;
  for (const Json& row : page["rows"]) {
    if (row.value("status", "") != "met") out.push_back(row.value("feature", ""));
  }
  return out;
}

// The illustrations the engine lays out at the current width, by name and by
// where they sit: inside the coloured panel or beside it. One the breakpoints
// hide has no box and is not listed.
Json shown_illustrations(Host& host) {
  return host.eval(
      "[...document.querySelectorAll('main img')].filter(i => i.checkVisibility() && "
      "i.getBoundingClientRect().width > 0).map(i => new URL(i.src).pathname.split('/').pop().split('-')[0] + "
      "(i.closest('.rounded-3xl') ? ' in panel' : ' beside'))");
}

TEST(CheckE2E, WindowsLaptopPassesEndToEnd) {
  Host host;
  ASSERT_TRUE(host.wait_for_start_button());
  host.screenshot("start-1920", 1920, 1080);
  EXPECT_EQ(shown_illustrations(host), Json::array({"fennick beside"}));
  host.screenshot("start-600", 600, 1000);
  EXPECT_EQ(shown_illustrations(host), Json::array({"fennick in panel"}));
  host.resize(1920, 1080);
  // The page's clock is the fixed benchmark clock; the wall clock is the real one.
  host.eval("window.__clickedAt = Date.now(); true");
  host.click("main button[data-action='start']");
  EXPECT_EQ(host.page().value("screen", ""), "running");
  EXPECT_EQ(host.eval("!!document.querySelector('main .animate-spin')"), true);
  host.screenshot("running-1920", 1920, 1080);
  EXPECT_EQ(shown_illustrations(host), Json::array({"check in panel"}));
  host.screenshot("running-600", 600, 1000);
  EXPECT_EQ(shown_illustrations(host), Json::array({"check in panel"}));
  host.resize(1920, 1080);

  ASSERT_TRUE(host.wait_for_screen({"passed", "failed"}, 60s));
  // Five seconds of waiting, however fast the answers.
  EXPECT_GE(host.eval("Date.now() - window.__clickedAt").get<double>(), 5000.0);

  const Json page = host.page();
  EXPECT_EQ(page.value("screen", ""), "passed") << page.dump(2);
  EXPECT_EQ(page.value("heading", ""), "Dein Gerät erfüllt die Anforderungen 👍");
  EXPECT_EQ(host.eval("!!document.querySelector('main .bg-velm-mintgruen-500')"), true);
  EXPECT_EQ(features(page), kFeatures);
  EXPECT_TRUE(failing(page).empty()) << page.dump(2);
  EXPECT_EQ(page["rows"][1].value("requirement", ""), "b1de6ae5e506a9de");
  EXPECT_EQ(page["rows"][0].value("requirement", ""), "Windows 11");
  host.screenshot("passed-1920", 1920, 1080);
  EXPECT_EQ(shown_illustrations(host), Json::array({"passed beside"}));
  host.screenshot("passed-600", 600, 1000);
  EXPECT_EQ(shown_illustrations(host), Json::array({"passed in panel"}));
  EXPECT_EQ(host.count_console("error"), 0u);

  // Running again drops the overview at once.
  host.click("main button");
  const Json again = host.page();
  EXPECT_EQ(again.value("screen", ""), "running");
  EXPECT_TRUE(again["rows"].empty());
  EXPECT_EQ(host.eval("document.getElementById('uebersicht')"), nullptr);
}

struct FailingSource {
  const char* row;
  std::function<void(Laptop&)> change;
};

// One test each, so that they spread over the suite's shares.
const FailingSource kFailingSources[] = {
    {"Betriebssystem", [](Laptop& l) { l.device.platform_version = "10.0.0"; }},
    {"Architektur", [](Laptop& l) { l.device.architecture = "arm"; }},
    {"Prozessor",
     [](Laptop& l) { l.env.emplace_back("FENNICK_FAKE_CPU", "Intel(R) Core(TM) i7-7700HQ CPU @ 2.80GHz"); }},
    {"Prozessorkerne", [](Laptop& l) { l.device.cores = 2; }},
    {"Arbeitsspeicher", [](Laptop& l) { l.memory.total_phys = 16000000ull * 1024 - 1024; }},
    {"Massenspeicher",
     [](Laptop& l) {
       l.disk = DiskSpace{8, 512, 100, 31250000};
     }},
    {"Netzwerk", [](Laptop& l) { l.env.emplace_back("FENNICK_FAKE_WIFI", "0"); }},
    {"SEB", [](Laptop& l) { l.env.emplace_back("FENNICK_FAKE_SEB", "0"); }},
    {"VMRC", [](Laptop& l) { l.registry_keys.clear(); }},
    // A processor too slow for the loop: 511,999 passes in its second.
    {"Benchmark", [](Laptop& l) { l.benchmark_step_log2 = kSlowStep; }},
};

void PrintTo(const FailingSource& source, std::ostream* out) { *out << source.row; }

class EachFailingRequirement : public ::testing::TestWithParam<FailingSource> {};

TEST_P(EachFailingRequirement, FailsOnlyItsRow) {
  const FailingSource& c = GetParam();
  Laptop laptop;
  c.change(laptop);
  Host host(laptop);
  const Json page = host.run_check();
  ASSERT_FALSE(page.is_null());
  EXPECT_EQ(page.value("screen", ""), "failed");
  EXPECT_EQ(page.value("heading", ""), "Dein Gerät erfüllt leider nicht alle Anforderungen 😮");
  EXPECT_EQ(host.eval("!!document.querySelector('main .bg-velm-lotusrot-500')"), true);
  EXPECT_EQ(features(page), kFeatures);
  EXPECT_EQ(failing(page), std::vector<std::string>{c.row}) << page.dump(2);
  if (std::string(c.row) == "VMRC") {
    host.screenshot("failed-1920", 1920, 1080);
    EXPECT_EQ(shown_illustrations(host), Json::array({"failed beside"}));
    host.screenshot("failed-600", 600, 1000);
    EXPECT_EQ(shown_illustrations(host), Json::array({"failed in panel"}));
  }
}

INSTANTIATE_TEST_SUITE_P(CheckE2E, EachFailingRequirement, ::testing::ValuesIn(kFailingSources),
                         [](const ::testing::TestParamInfo<FailingSource>& source) {
                           return std::string(source.param.row);
                         });

TEST(CheckE2E, MissingMemoryAnswerBuildsNoRows) {
  Laptop laptop;
  // The command answers, but the page drops an answer it cannot read.
  Host host(laptop, [](const std::string& name, const nlohmann::json&, ReplyChannel& reply) {
    if (name == "get_memory_info") {
      reply.reject("memory query refused");
    } else {
      reply.resolve(name == "check_cpu"                  ? JsonValue{{"ok", true}, {"cpu", "x"}}
                    : name == "get_disk_info"            ? JsonValue{{"total_disk", 200000000}, {"avail_disk", 1}}
                    : name == "get_unique_hardware_hash" ? JsonValue("abc")
                                                         : JsonValue(true));
    }
  });
  ASSERT_TRUE(host.wait_for_start_button());
  host.click("main button");
  ASSERT_TRUE(host.wait_for(
      "(" + std::string("document.querySelector('main h1').textContent.trim() === 'TAVIR - Fennick'") + ")", 30s));
  EXPECT_TRUE(host.page()["rows"].empty());
  EXPECT_TRUE(host.wait_for_start_button(1s));
  bool logged = false;
  for (const auto& line : host.console()) logged |= line.text == "Error fetching memory info: memory query refused";
  EXPECT_TRUE(logged);
}

// Runs after every task and microtask the page queued before it, so whatever
// the page does with an answer it already has is on screen by then.
constexpr const char* kAfterThePagesOwnWork = "new Promise((r) => setTimeout(() => r(true)))";

// The start screen without its button, once the page has done all it could
// with what it has.
void expect_start_without_button(Host& host) {
  EXPECT_EQ(host.eval(kAfterThePagesOwnWork), true);
  EXPECT_EQ(host.page().value("screen", ""), "start");
  EXPECT_TRUE(host.page()["buttons"].empty());
}

TEST(CheckE2E, StartButtonOnlyOnceClientHintsArrived) {
  // Hints that arrive when the test says so: the start screen shows first, the button later.
  const std::string held_hints =
      "(() => { const get = NavigatorUAData.prototype.getHighEntropyValues;"
      " NavigatorUAData.prototype.getHighEntropyValues = function (h) {"
      " return new Promise((r) => { window.__releaseHints = () => r(get.call(this, h)); }); }; })();";
  Host slow({}, {}, {held_hints});
  ASSERT_TRUE(slow.wait_for("typeof window.__releaseHints === 'function'"));
  expect_start_without_button(slow);
  slow.eval("window.__releaseHints(); true");
  EXPECT_TRUE(slow.wait_for_start_button());

  // No client hints at all: never a button, and nothing logged.
  const std::string no_hints =
      "Object.defineProperty(Navigator.prototype, 'userAgentData',"
      " { get: () => { window.__hintsAsked = true; return undefined; }, configurable: true });";
  Host none({}, {}, {no_hints});
  ASSERT_TRUE(none.wait_for("window.__hintsAsked === true"));
  expect_start_without_button(none);
  EXPECT_EQ(none.count_console("error"), 0u);

  // A failing request: logged, and no button either.
  const std::string rejecting =
      "NavigatorUAData.prototype.getHighEntropyValues = function () { return Promise.reject(new Error('denied')); };";
  Host rejected({}, {}, {rejecting});
  ASSERT_TRUE(rejected.view().pump_until([&] { return rejected.count_console("error") >= 1; }, 20s));
  expect_start_without_button(rejected);
  ASSERT_EQ(rejected.count_console("error"), 1u);
  EXPECT_EQ(rejected.console().front().text.rfind("Error fetching user agent data:", 0), 0u);
}

TEST(CheckE2E, FailedScreenNavigation) {
  Laptop laptop;
  laptop.registry_keys.clear();
  Host host(laptop);
  host.resize(600, 900);
  const Json page = host.run_check();
  ASSERT_EQ(page.value("screen", ""), "failed");

  // The overview link scrolls within the page; the route stays "/".
  host.click("a[href='#uebersicht']");
  ASSERT_TRUE(host.wait_for("Math.abs(document.getElementById('uebersicht').getBoundingClientRect().top) < 2", 5s));
  EXPECT_EQ(host.eval("location.pathname"), "/");
  EXPECT_GT(host.eval("scrollY").get<double>(), 0.0);

  // Back to the start: the button is there at once.
  host.click("main button:nth-of-type(2)");
  const Json start = host.page();
  EXPECT_EQ(start.value("screen", ""), "start");
  EXPECT_EQ(start["buttons"], Json::array({"Jetzt check starten"}));
}

TEST(CheckE2E, ThisLinuxMachineAsItIs) {
  // No emulation, no fakes and no registry: the Windows-only rows fail and the
  // failures are logged, never shown.
  Laptop laptop;
  laptop.emulate = false;
  laptop.registry_keys.clear();
  laptop.env.emplace_back("PATH", "/usr/bin:/bin");
  Host host(laptop);
  const Json page = host.run_check();
  ASSERT_EQ(page.value("screen", ""), "failed");
  EXPECT_EQ(features(page), kFeatures);
  const std::vector<std::string> fails = failing(page);
  for (const char* row : {"Betriebssystem", "Architektur", "Prozessor", "Netzwerk", "SEB", "VMRC"}) {
    EXPECT_NE(std::find(fails.begin(), fails.end(), row), fails.end()) << row;
  }
  EXPECT_EQ(page["rows"][1].value("status", ""), "met");  // the device row always passes
  EXPECT_EQ(page["rows"][1].value("requirement", ""), "");
  bool cpu_logged = false;
  for (const auto& line : host.console()) {
    cpu_logged |= line.text == "Error fetching cpu info: Error executing PowerShell command: program not found";
  }
  EXPECT_TRUE(cpu_logged);
}

}  // namespace
}  // namespace fennick::e2e
