// Files a page could drop into Downloads, where students start fennick.exe,
// never run: a version.dll, cmd.exe, powershell.exe, ipconfig.exe and
// wmic.exe that leave a mark when they do are put beside copies of both
// programs and into the folder they are started from.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine_run.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using engine_run::engine_folder;
using engine_run::ScopedVariable;
using engine_run::wine_path;

constexpr const wchar_t* kPlantedPrograms[] = {L"cmd.exe", L"powershell.exe", L"ipconfig.exe", L"wmic.exe"};

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Planting : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = engine_run::fresh_test_folder("fennick-planting");
    ASSERT_FALSE(folder_.empty());
    downloads_ = folder_ / "Downloads";
    current_ = folder_ / "started-from";
    fs::create_directories(downloads_);
    fs::create_directories(current_);
    ASSERT_TRUE(CopyFileW(wine_path(FENNICK_EXE).c_str(), (downloads_ / "fennick.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(wine_path(FENNICK_CHECK_EXE).c_str(), (downloads_ / "fennick-check.exe").c_str(), FALSE));
    const std::wstring planted = wine_path(FENNICK_PLANTED_DIR);
    for (const fs::path& dir : {downloads_, current_}) {
      for (const wchar_t* name : kPlantedPrograms) {
        ASSERT_TRUE(CopyFileW((planted + L"\\planted_program.exe").c_str(), (dir / name).c_str(), FALSE));
      }
      ASSERT_TRUE(CopyFileW((planted + L"\\version.dll").c_str(), (dir / "version.dll").c_str(), FALSE));
    }
    // The same marking library under the name of Microsoft's loader, which a
    // program entering the runtime that way would load from its own folder.
    ASSERT_TRUE(CopyFileW((planted + L"\\version.dll").c_str(), (downloads_ / "WebView2Loader.dll").c_str(), FALSE));
    marker_ = folder_ / "ran.txt";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(folder_, ignored);
  }

  // Starts Downloads\<program> from the other folder, as a person would from
  // a shortcut or a console there; its standard output comes back.
  std::string run(const wchar_t* program, const std::wstring& arguments) {
    ScopedVariable marker(L"FENNICK_PLANTED_MARKER", marker_.wstring());
    // A file of its own for each run: Wine's console host may hold the last
    // one's handle a moment longer.
    const fs::path out_file = folder_ / ("out-" + std::to_string(++runs_) + ".txt");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out(CreateFileW(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(out);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.get();
    si.hStdError = out.get();
    const std::wstring path = (downloads_ / program).wstring();
    std::wstring line = L"\"" + path + L"\" " + arguments;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, current_.c_str(),
                        &si, &pi)) {
      ADD_FAILURE() << "could not start " << narrow(path) << ": " << system_error_text(GetLastError());
      return {};
    }
    const Handle process(pi.hProcess);
    const Handle thread(pi.hThread);
    out.reset();
    EXPECT_EQ(WaitForSingleObject(process.get(), 120000), WAIT_OBJECT_0) << narrow(line);
    return read_all(out_file);
  }

  fs::path folder_, downloads_, current_, marker_;
  int runs_ = 0;
};

TEST_F(Planting, TheProbesRunOnlyTheSystemsPrograms) {
  for (const wchar_t* command : {L"get_unique_hardware_hash", L"check_wifi_adapter", L"check_cpu"}) {
    const std::string answer = run(L"fennick-check.exe", std::wstring(L"--command ") + command);
    // A real answer, from the system's tools (or their absence).
    EXPECT_TRUE(answer.starts_with("{\"ok\":") || answer.starts_with("{\"error\":")) << answer;
  }
  EXPECT_FALSE(fs::exists(marker_)) << "ran: " << read_all(marker_);
}

TEST_F(Planting, NoVersionDllBesideTheProgramOrInTheCurrentFolderIsLoaded) {
  // fennick.exe reads the engine's version through the version functions.
  const fs::path scenario = folder_ / "scenario.txt";
  const fs::path log = folder_ / "engine.log";
  std::ofstream(scenario, std::ios::binary) << "close\n";
  {
    ScopedVariable browser(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", engine_folder("131.0.2903.70"));
    ScopedVariable play(L"FENNICK_TEST_ENGINE_SCENARIO", scenario.wstring());
    ScopedVariable write(L"FENNICK_TEST_ENGINE_LOG", log.wstring());
    run(L"fennick.exe", L"");
  }
  // The runtime's version was read and its engine entered: the page was asked for.
  EXPECT_NE(read_all(log).find("\"event\":\"navigate\""), std::string::npos) << read_all(log);
  engine_run::expect_all_played(engine_run::read_engine_log(log));
  std::string answer = run(L"fennick-check.exe", L"--command check_vmrc");
  std::erase(answer, '\r');
  EXPECT_EQ(answer, "{\"ok\":false}\n");
  EXPECT_FALSE(fs::exists(marker_)) << "loaded: " << read_all(marker_);
}

// The runtime named by the variable, and by the registry as its updater
// writes it: either way its engine is entered directly, and the loader beside
// both programs never runs.
TEST_F(Planting, NoLoaderBesideTheProgramsIsLoaded) {
  const fs::path scenario = folder_ / "scenario.txt";
  const fs::path log = folder_ / "engine.log";
  const std::wstring runtime = engine_folder("131.0.2903.70");
  const std::wstring client = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  const std::wstring state = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  const auto set = [](const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "registered runtime" : "runtime named by the variable");
    if (registered) {
      set(client, L"pv", L"131.0.2903.70");
      set(state, L"EBWebView", runtime);
    }
    std::ofstream(scenario, std::ios::binary) << "close\n";
    fs::remove(log);
    {
      ScopedVariable browser(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                             registered ? std::nullopt : std::optional<std::wstring>(runtime));
      ScopedVariable play(L"FENNICK_TEST_ENGINE_SCENARIO", scenario.wstring());
      ScopedVariable write(L"FENNICK_TEST_ENGINE_LOG", log.wstring());
      run(L"fennick.exe", L"");
      run(L"fennick-check.exe", L"--quiet");
    }
    // Both entered the runtime's engine: each asked it for the page.
    const std::string entered = read_all(log);
    std::size_t navigations = 0;
    for (std::size_t at = entered.find("\"event\":\"navigate\""); at != std::string::npos;
         at = entered.find("\"event\":\"navigate\"", at + 1)) {
      ++navigations;
    }
    EXPECT_EQ(navigations, 2u) << entered;
    engine_run::expect_all_played(engine_run::read_engine_log(log));
  }
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate");
  EXPECT_FALSE(fs::exists(marker_)) << "loaded: " << read_all(marker_);
}

}  // namespace
}  // namespace fennick
