// fennick-check as support staff run it: the built binary, with the fake
// PowerShell and command interpreter on PATH.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "system/posix/posix_system.h"
#include "scoped_environment.h"
#include "system_figures.h"
#include "system_posix_fake_programs.h"
#include "version.h"

namespace fennick {
namespace {

using testing::FakePrograms;
using testing::ScopedEnvironment;

ProcessOutput check(const std::vector<std::string>& args) {
  NativeSystem system;
  auto run = system.run_hidden(FENNICK_CHECK_EXE, args);
  EXPECT_TRUE(run.ok()) << run.error();
  return run.ok() ? run.value() : ProcessOutput{};
}

TEST(CheckCliTest, AnswersEachCommandAsOneJsonLine) {
  // The suites' fake tools, as a laptop with an older processor and no exam
  // browser. A query they do not know gets nothing on standard output, which
  // turns its verdict wrong.
  FakePrograms fakes;
  for (const char* tool : {"powershell", "cmd"}) {
    std::filesystem::create_symlink(std::filesystem::path(FENNICK_FAKES_DIR) / tool, fakes.dir() / tool);
  }
  ScopedEnvironment cpu("FENNICK_FAKE_CPU", "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz");
  ScopedEnvironment seb("FENNICK_FAKE_SEB", "0");
  struct Case {
    std::string command;
    std::string line;
    unsigned exit_code;  // 0 an answer, 2 no such command
  };
  const Case cases[] = {
      {"check_cpu", R"({"ok":{"ok":true,"cpu":"Intel(R) Core(TM) i58250U CPU @ 1.60GHz"}})", 0},
      {"check_wifi_adapter", R"({"ok":true})", 0},
      {"check_safe_exam_browser", R"({"ok":false})", 0},
      {"check_vmrc", R"({"ok":false})", 0},
      {"get_unique_hardware_hash", R"({"ok":"b1de6ae5e506a9de"})", 0},
      {"x", R"({"error":"command x not found"})", 2},
      {"Check_cpu", R"({"error":"command Check_cpu not found"})", 2},
      {"", R"({"error":"command  not found"})", 2},
      {"g\xc3\xa4t", R"({"error":"command g\u00e4t not found"})", 2},  // ASCII, as --json
  };
  for (const auto& c : cases) {
    const auto run = check({"--command", c.command});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.command;
    EXPECT_EQ(run.out, c.line + "\n") << c.command;
    EXPECT_EQ(run.err, "") << c.command;
  }
}

// The one value the department records: the same with wmic and, where it
// is gone, through PowerShell.
TEST(CheckCliTest, TheIdentifierIsTheSameWithAndWithoutWmic) {
  FakePrograms fakes;
  for (const char* tool : {"powershell", "cmd"}) {
    std::filesystem::create_symlink(std::filesystem::path(FENNICK_FAKES_DIR) / tool, fakes.dir() / tool);
  }
  struct Case {
    const char* no_wmic;
    const char* cpu_id;
    std::string line;
    unsigned exit_code;
  };
  const Case cases[] = {
      {"0", "BFEBFBFF00012345", R"({"ok":"b1de6ae5e506a9de"})", 0},
      {"1", "BFEBFBFF00012345", R"({"ok":"b1de6ae5e506a9de"})", 0},
      {"1", "", R"({"error":"CPU ID not found"})", 1},
  };
  for (const auto& c : cases) {
    ScopedEnvironment no_wmic("FENNICK_FAKE_NO_WMIC", c.no_wmic);
    ScopedEnvironment cpu_id("FENNICK_FAKE_CPUID", c.cpu_id);
    const auto run = check({"--command", "get_unique_hardware_hash"});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.no_wmic << " " << c.cpu_id;
    EXPECT_EQ(run.out, c.line + "\n") << c.no_wmic << " " << c.cpu_id;
  }
}

// Totals as the system gives them, free figures between the test's readings
// before and after the run. Started from a folder on another file system (a
// USB stick, a share), the disk figures are still the root file system's.
TEST(CheckCliTest, FiguresAreThoseOfThisMachine) {
  struct statvfs root {};
  ASSERT_EQ(::statvfs("/", &root), 0);
  const char* elsewhere = "/dev/shm";
  struct statvfs other {};
  if (::statvfs(elsewhere, &other) != 0 || other.f_fsid == root.f_fsid || other.f_blocks == root.f_blocks) {
    GTEST_SKIP() << elsewhere << " is no file system of its own here";
  }
  const auto before_folder = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere);
  struct Back {
    std::filesystem::path to;
    ~Back() { std::filesystem::current_path(to); }
  } back{before_folder};
  struct Case {
    std::string command;
    std::string total_member;
    std::string avail_member;
    testing::Figures (*read)();
    std::uint64_t slack_divisor;  // of the total: what may move meanwhile
  };
  const Case cases[] = {
      {"get_memory_info", "total_memory", "avail_memory", testing::memory_figures, 64},
      {"get_disk_info", "total_disk", "avail_disk", testing::disk_figures, 512},
  };
  for (const auto& c : cases) {
    const auto before = c.read();
    const auto run = check({"--command", c.command});
    const auto after = c.read();
    EXPECT_EQ(run.exit_code, 0u);
    const auto line = nlohmann::ordered_json::parse(run.out);
    ASSERT_EQ(line.size(), 1u) << run.out;
    const auto& record = line.at("ok");
    ASSERT_EQ(record.size(), 2u) << run.out;
    EXPECT_EQ(record.begin().key(), c.total_member) << run.out;
    EXPECT_EQ(std::next(record.begin()).key(), c.avail_member) << run.out;
    EXPECT_EQ(record.at(c.total_member).get<std::uint64_t>(), before.total) << run.out;
    ASSERT_TRUE(record.at(c.avail_member).is_number_unsigned()) << run.out;
    EXPECT_TRUE(testing::free_figure_fits(record.at(c.avail_member).get<std::uint64_t>(), before.free, after.free,
                                          before.total / c.slack_divisor))
        << c.command;
  }
}

TEST(CheckCliTest, MissingToolsGiveTheDocumentedErrors) {
  FakePrograms empty(/*keep_system_path=*/false);
  struct Case {
    std::string command;
    std::string line;
    unsigned exit_code;  // 1 an error answer
  };
  const Case cases[] = {
      {"check_cpu", R"({"error":"Error executing PowerShell command: program not found"})", 1},
      {"check_wifi_adapter", R"({"error":"program not found"})", 1},
      {"check_safe_exam_browser", R"({"error":"program not found"})", 1},
      {"get_unique_hardware_hash", R"({"error":"program not found"})", 1},
      {"check_vmrc", R"({"ok":false})", 0},
  };
  for (const auto& c : cases) {
    const auto run = check({"--command", c.command});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.command;
    EXPECT_EQ(run.out, c.line + "\n") << c.command;
  }
}

TEST(CheckCliTest, HelpAndVersion) {
  const auto help = check({"--help"});
  EXPECT_EQ(help.exit_code, 0u);
  EXPECT_EQ(help.out.rfind("usage: fennick-check [--json | --csv] [--output FILE] [--quiet]\n", 0), 0u) << help.out;
  // The commands as the table names them, wrapped before the 80th column.
  EXPECT_TRUE(
      help.out.ends_with("\nCommands: check_cpu, get_memory_info, get_disk_info, check_wifi_adapter,\n"
                         "check_safe_exam_browser, check_vmrc, get_unique_hardware_hash.\n"))
      << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(check({"-h"}).out, help.out);
  EXPECT_EQ(check({"-h"}).exit_code, 0u);

  const auto version = check({"--version"});
  EXPECT_EQ(version.exit_code, 0u);
  EXPECT_EQ(version.out, "fennick-check " FENNICK_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

// Misuse is named on one line, with the way to the usage, and never exits
// with a status that a script could take for a verdict or "could not run".
TEST(CheckCliTest, AWrongArgumentIsNamedWithExit64) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--command"}, "'--command' needs a command name"},
      {{"--command", "check_cpu", "extra"}, "unexpected argument 'extra'"},
      {{"check_cpu"}, "unexpected argument 'check_cpu'"},
      {{"--help", "--command", "x"}, "'--command' cannot be combined with '--help'"},
      {{"--version", "--json"}, "'--version' cannot be combined with '--json'"},
      {{"--json", "--json"}, "'--json' is given twice"},
      {{"--json", "--command", "check_cpu"}, "'--command' cannot be combined with '--json'"},
      {{"--quiet", "--command", "check_cpu"}, "'--command' cannot be combined with '--quiet'"},
      {{"-x\x1b[2J"}, "unknown option '-x\\u001b[2J'"},  // a terminal's escape arrives as text
      {{"--json", "--csv"}, "'--csv' cannot be combined with '--json'"},
      {{"--csv", "--csv"}, "'--csv' is given twice"},
      {{"--output"}, "'--output' needs a file name"},
      {{"--output="}, "'--output' needs a file name"},
      {{"--output", "a", "--output", "b"}, "'--output' is given twice"},
      {{"--output", "a.json", "--command", "check_cpu"}, "'--command' cannot be combined with '--output'"},
      {{"--version", "--csv"}, "'--version' cannot be combined with '--csv'"},
  };
  for (const auto& c : cases) {
    const auto run = check(c.args);
    EXPECT_EQ(run.exit_code, 64u) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.err, "fennick-check: " + c.named + "\nTry 'fennick-check --help' for more information.\n")
        << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
