// fennick-check as support staff run it: the built binary, with fake
// PowerShell and command-interpreter scripts on PATH.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "system/posix/posix_system.h"
#include "system_posix_fake_programs.h"
#include "version.h"

namespace fennick {
namespace {

using testing::FakePrograms;

// Answers exactly the three scripts; anything else shows up on standard
// output, where it would turn a verdict wrong.
constexpr const char* kFakePowerShell = R"(
[ "$#" -eq 3 ] && [ "$1" = -NoProfile ] && [ "$2" = -Command ] || { echo "unexpected arguments: $*"; exit 1; }
case "$3" in
  'Get-WmiObject -Class Win32_Processor | Select-Object -First 1 -Property Name')
    printf '\r\nName\r\n----\r\nIntel(R) Core(TM) i5-8250U CPU @ 1.60GHz\r\n\r\n\r\n' ;;
  'Get-NetAdapter | Where-Object { $_.InterfaceType -eq 71 }')
    printf '\r\nName  InterfaceDescription      Status\r\n----  --------------------      ------\r\nWLAN  Intel(R) Wi-Fi 6 AX201     Up\r\n' ;;
  'Get-Service -Name "Safe Exam Browser Service" -ErrorAction SilentlyContinue')
    exit 0 ;;
  *) echo "unexpected script: $3"; exit 1 ;;
esac)";

constexpr const char* kFakeCmd = R"(
[ "$#" -eq 2 ] && [ "$1" = /C ] || { echo "unexpected arguments: $*"; exit 1; }
case "$2" in
  'ipconfig /all')
    printf '\r\nWindows IP Configuration\r\n\r\nEthernet adapter Ethernet:\r\n\r\n'
    printf '   Physical Address. . . . . . . . . : 00-1A-2B-3C-4D-5E\r\n' ;;
  'wmic cpu get ProcessorId')
    printf 'ProcessorId       \r\r\nBFEBFBFF00012345  \r\r\n\r\r\n' ;;
  *) echo "unexpected command: $2"; exit 1 ;;
esac)";

ProcessOutput check(const std::vector<std::string>& args) {
  PosixSystem system;
  auto run = system.run_hidden(FENNICK_CHECK_EXE, args);
  EXPECT_TRUE(run.ok()) << run.error();
  return run.ok() ? run.value() : ProcessOutput{};
}

TEST(CheckCliTest, AnswersEachCommandAsOneJsonLine) {
  FakePrograms fakes;
  fakes.add("powershell", kFakePowerShell);
  fakes.add("cmd", kFakeCmd);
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

TEST(CheckCliTest, FiguresAreThoseOfThisMachine) {
  struct sysinfo memory {};
  ASSERT_EQ(::sysinfo(&memory), 0);
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(".", &disk), 0);
  struct Case {
    std::string command;
    std::string total_member;
    std::string avail_member;
    std::uint64_t total;
  };
  const Case cases[] = {
      {"get_memory_info", "total_memory", "avail_memory",
       (static_cast<std::uint64_t>(memory.totalram) * memory.mem_unit) >> 10},
      {"get_disk_info", "total_disk", "avail_disk", static_cast<std::uint64_t>(disk.f_blocks) * disk.f_frsize / 1024},
  };
  for (const auto& c : cases) {
    const auto run = check({"--command", c.command});
    EXPECT_EQ(run.exit_code, 0u);
    const auto line = nlohmann::ordered_json::parse(run.out);
    ASSERT_EQ(line.size(), 1u) << run.out;
    const auto& record = line.at("ok");
    ASSERT_EQ(record.size(), 2u) << run.out;
    EXPECT_EQ(record.begin().key(), c.total_member) << run.out;
    EXPECT_EQ(std::next(record.begin()).key(), c.avail_member) << run.out;
    EXPECT_EQ(record.at(c.total_member).get<std::uint64_t>(), c.total) << run.out;
    EXPECT_TRUE(record.at(c.avail_member).is_number_unsigned()) << run.out;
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
  EXPECT_EQ(help.out.rfind("usage: fennick-check [--json] [--quiet]\n", 0), 0u) << help.out;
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
