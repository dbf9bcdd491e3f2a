// The content origin on the Windows shell, in this process against the test
// engine: a request under the origin that the program cannot answer gets an
// error response of ours, never none (which would send it to the network).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/window_options.h"
#include "app/settings.h"
#include "engine_run.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/webview2_webview.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using engine_run::engine_folder;
using engine_run::ScopedVariable;

TEST(ContentOrigin, ARequestTheHandlerCannotAnswerGetsAnErrorResponse) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const fs::path folder = fs::path(temp) / ("fennick-content-origin-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  const fs::path log = folder / "engine.log";
  const fs::path scenario = folder / "scenario.txt";
  fs::remove(log);
  std::ofstream(scenario, std::ios::binary) << "request https://fennick.localhost/\n"
                                               "request https://fennick.localhost/assets/missing.js\nclose\n";
  ScopedVariable log_variable(L"FENNICK_TEST_ENGINE_LOG", log.wstring());
  ScopedVariable scenario_variable(L"FENNICK_TEST_ENGINE_SCENARIO", scenario.wstring());

  auto entered = wv2::enter_engine({engine_folder("131.0.2903.70"), "131.0.2903.70", wv2::RuntimeType::kEmbedded});
  ASSERT_TRUE(entered.ok()) << entered.error();
  WindowOptions window = main_window_options(default_settings());
  window.width = 640;
  window.height = 480;
  window.profile_dir.clear();
  auto view = wv2::Webview2WebView::create(window, entered.value().create_environment);
  ASSERT_TRUE(view.ok()) << view.error();
  int asked = 0;
  view.value()->route_origin("https://fennick.localhost", [&](std::string_view) -> Result<ContentResponse> {
    ++asked;
    return Failure{"not even the entry page"};
  });
  view.value()->navigate("https://fennick.localhost/");
  EXPECT_EQ(view.value()->run(), 0);
  EXPECT_EQ(asked, 2);

  int responses = 0;
  std::ifstream in(log, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const auto event = nlohmann::json::parse(line);
    EXPECT_NE(event["event"], "no-response") << line;
    if (event["event"] != "response") continue;
    ++responses;
    EXPECT_EQ(event["status"], 500) << line;
    EXPECT_EQ(event["reason"], "Internal Server Error") << line;
  }
  EXPECT_EQ(responses, 2);
  in.close();
  engine_run::expect_all_played(engine_run::read_engine_log(log));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace fennick
