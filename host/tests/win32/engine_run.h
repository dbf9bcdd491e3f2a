#pragma once
// Running one of our programs under Wine against the test engine in
// win32/engine: where the build's files are as Wine sees them, the
// environment the engine reads, and the engine's log of the run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "system/system.h"
#include "system/win32/program_lookup.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"
#include "../unit/system_figures.h"
#include "../unit/win32_test_support.h"
#include "program_run.h"

namespace fennick::engine_run {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The version of the current test engine, as the build lays it out under
// engine_folder(kCurrentVersion).
inline constexpr char kCurrentVersion[] = "131.0.2903.70";

// A build path as Wine sees it: the whole Unix tree is drive Z:.
inline std::wstring wine_path(std::string_view unix_path) {
  std::wstring path = L"Z:" + widen(unix_path);
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

inline std::wstring engine_folder(std::string_view name) {
  return wine_path(std::string(FENNICK_ENGINE_ROOT) + "/" + std::string(name));
}

inline std::wstring program_folder() { return executable_folder(); }

// A fresh folder of one test under the temporary folder, named by `prefix`,
// this process and the running test; empty when there is no temporary folder.
inline fs::path fresh_test_folder(const std::string& prefix) {
  wchar_t temp[MAX_PATH];
  if (GetTempPathW(MAX_PATH, temp) == 0) return {};
  const fs::path folder = fs::path(temp) / (prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

using testing::ScopedVariable;

// A test on a fresh folder of its own, holding a copy of one of our programs
// in app/ as a student's download would; the folder goes when the test passed.
class ProgramFolderTest : public ::testing::Test {
 protected:
  ProgramFolderTest(std::string prefix, const char* built, std::string name)
      : prefix_(std::move(prefix)), built_(built), name_(std::move(name)) {}
  void SetUp() override {
    folder_ = fresh_test_folder(prefix_);
    ASSERT_FALSE(folder_.empty());
    fs::create_directories(folder_ / "app");
    ASSERT_TRUE(CopyFileW(wine_path(built_).c_str(), program().c_str(), FALSE));
  }
  void TearDown() override {
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(folder_, ignored);
  }
  fs::path program() const { return folder_ / "app" / name_; }

  fs::path folder_;

 private:
  std::string prefix_;
  const char* built_;
  std::string name_;
};

struct Started {
  ProcessOutput output;
  std::vector<nlohmann::json> log;
  // This machine's memory and disk figures, read just before and after the run.
  testing::Figures memory_before, memory_after, disk_before, disk_after;
  std::vector<testing::SeenBox> boxes;  // the message boxes shown, as read

  std::vector<nlohmann::json> events(std::string_view name) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : log) {
      if (e["event"] == name) out.push_back(e);
    }
    return out;
  }
  std::size_t index_of(std::string_view name) const {
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i]["event"] == name) return i;
    }
    return log.size();
  }
};

// Starts `program` with `args`, the engine playing `scenario` (files kept in
// `folder`, named by `name`) and found through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
// = `browser_folder` (unset: nullopt). Its boxes get the press of `answer`;
// `creation` is CreateProcess's flags (see RunningProgram).
inline std::unique_ptr<RunningProgram> start_with_engine(const fs::path& folder, const fs::path& program,
                                                         const std::vector<std::string>& args,
                                                         const std::string& scenario,
                                                         const std::optional<std::wstring>& browser_folder,
                                                         int answer = IDNO, const std::string& name = "engine",
                                                         DWORD creation = CREATE_NO_WINDOW) {
  const fs::path scenario_file = folder / (name + "-scenario.txt");
  const fs::path log_file = folder / (name + ".log");
  std::ofstream(scenario_file, std::ios::binary) << scenario;
  fs::remove(log_file);
  ScopedVariable log_variable(L"FENNICK_TEST_ENGINE_LOG", log_file.wstring());
  ScopedVariable scenario_variable(L"FENNICK_TEST_ENGINE_SCENARIO", scenario_file.wstring());
  ScopedVariable folder_variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", browser_folder);
  return std::make_unique<RunningProgram>(folder, program, args, answer, creation);
}

// Each method the program called that the engine does not play, as "the
// shell called ICoreWebView2_3::ClearVirtualHostNameToFolderMapping". The
// engine plays what the runtime is documented to do; any other call means the
// program reached a method it never meant to, through a wrong slot of its
// interface table, or one the engine has yet to learn.
inline std::vector<std::string> unplayed_calls(const std::vector<nlohmann::json>& log) {
  std::vector<std::string> calls;
  for (const auto& e : log) {
    if (e.value("event", "") == "unplayed") calls.push_back("the shell called " + e.value("method", "?"));
  }
  return calls;
}

inline std::vector<nlohmann::json> read_engine_log(const fs::path& file) {
  std::vector<nlohmann::json> log;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) log.push_back(nlohmann::json::parse(line));
  return log;
}

// Fails the running test for each unplayed call in `log`.
inline void expect_all_played(const std::vector<nlohmann::json>& log) {
  for (const auto& call : unplayed_calls(log)) ADD_FAILURE() << call;
}

// Waits for the end of a program start_with_engine() started and reads the
// engine's log of it; every call the engine does not play fails the test,
// unless `unplayed_allowed` (a test that looks for one itself).
inline Started finish_with_engine(const fs::path& folder, RunningProgram& running, const std::string& name = "engine",
                                  bool unplayed_allowed = false) {
  Started r;
  Finished done = running.finish();
  r.output = std::move(done.output);
  r.boxes = std::move(done.boxes);
  r.log = read_engine_log(folder / (name + ".log"));
  if (!unplayed_allowed) expect_all_played(r.log);
  return r;
}

inline Started run_with_engine(const fs::path& folder, const fs::path& program, const std::vector<std::string>& args,
                               const std::string& scenario, const std::optional<std::wstring>& browser_folder,
                               int answer = IDNO) {
  const auto memory_before = testing::memory_figures();
  const auto disk_before = testing::disk_figures();
  auto running = start_with_engine(folder, program, args, scenario, browser_folder, answer);
  Started r = finish_with_engine(folder, *running);
  r.memory_before = memory_before;
  r.disk_before = disk_before;
  r.memory_after = testing::memory_figures();
  r.disk_after = testing::disk_figures();
  return r;
}

// A program folder test whose program finds our fake cmd.exe where Windows
// keeps the command interpreter: the device identifier (and, for the terminal
// check, the processor's name and the Wi-Fi adapter) come from the fakes'
// fixed answers, not from this machine.
class FakeToolsTest : public ProgramFolderTest {
 protected:
  using ProgramFolderTest::ProgramFolderTest;
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ASSERT_TRUE(cmd_.in_place());
  }

  Started run(const std::vector<std::string>& args, const std::string& scenario,
              const std::optional<std::wstring>& browser_folder) {
    return run_with_engine(folder_, program(), args, scenario, browser_folder);
  }

 private:
  testing::ReplacedProgram cmd_{system_folder(), L"cmd.exe", program_folder() + L"\\fake_cmd.exe"};
};

}  // namespace fennick::engine_run
