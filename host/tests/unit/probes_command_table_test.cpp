// The command table over a scripted System: dispatch by exact name, one reply
// per call, the records' member order, and which failure becomes which error.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "probes/command_table.h"
#include "platform/program.h"

namespace fennick {
namespace {

using Invocation = std::pair<std::string, std::vector<std::string>>;

// Answers from scripted fields and logs what it was asked, so a test can check both the reply and
// the calls behind it. Left empty, it is a machine on which no program starts, no key exists and
// no figure can be had.
class FakeSystem : public System {
 public:
  // A start failure for anything not scripted, like a machine without the tool.
  std::map<Invocation, ProcessOutput> outputs;
  std::map<std::string, Failure> start_failures;  // program -> its failure to start
  std::set<std::string> present_keys;
  // Left unset, this and the disk figures stand for a query that failed.
  std::optional<MemoryStatus> memory;
  std::optional<DiskSpace> disk;

  std::vector<Invocation> runs;
  std::vector<std::string> opened_keys;

  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override {
    // Logged before the lookup, so a program that fails to start is in the list too. The
    // identifier tests rely on this to see how far a command got.
    runs.emplace_back(program, args);
    // A start failure goes by program alone and wins over scripted output. Setting one for "cmd"
    // on the good laptop therefore stops both ipconfig and wmic, whose outputs are still scripted.
    if (auto f = start_failures.find(program); f != start_failures.end()) return f->second;
    // Program and arguments must match exactly; a script that differs in one character counts as a
    // program that was not found.
    if (auto o = outputs.find({program, args}); o != outputs.end()) return o->second;
    return Failure{std::string(kProgramNotFound)};
  }
  bool hklm_key_opens(const std::string& subkey) override {
    opened_keys.push_back(subkey);
    return present_keys.count(subkey) != 0;
  }
  std::optional<MemoryStatus> memory_status() override { return memory; }
  std::optional<DiskSpace> disk_space() override { return disk; }
};

// Values compare member order too: ordered_json objects are sequences.
struct Reply {
  bool resolved;
  JsonValue value;
  bool operator==(const Reply&) const = default;
};

// Keeps every reply instead of the last one, so that a command answering twice, or not at all,
// shows in the count.
class RecordingChannel : public ReplyChannel {
 public:
  std::vector<Reply> replies;
  void resolve(const JsonValue& value) override { replies.push_back({true, value}); }
  void reject(const JsonValue& value) override { replies.push_back({false, value}); }
};

// This and the invocations below serve both as keys for scripted output and as the expected log,
// so they must equal what the command table runs, character for character. A changed script has to
// be changed here as well.
const Invocation kCpuRun{
    "powershell",
    {"-NoProfile", "-Command", "Get-WmiObject -Class Win32_Processor | Select-Object -First 1 -Property Name"}};
const Invocation kWifiRun{"powershell",
                          {"-NoProfile", "-Command", "Get-NetAdapter | Where-Object { $_.InterfaceType -eq 71 }"}};
// With SilentlyContinue a missing service leaves standard output empty, which the command reads as
// not installed.
const Invocation kExamBrowserRun{
    "powershell",
    {"-NoProfile", "-Command", "Get-Service -Name \"Safe Exam Browser Service\" -ErrorAction SilentlyContinue"}};
const Invocation kIpconfigRun{"cmd", {"/C", "ipconfig /all"}};
const Invocation kWmicRun{"cmd", {"/C", "wmic cpu get ProcessorId"}};
// Prints the bare value without a heading, unlike wmic, whose first line is the property name.
const Invocation kCimRun{
    "powershell",
    {"-NoProfile", "-Command", "(Get-CimInstance -ClassName Win32_Processor | Select-Object -First 1).ProcessorId"}};

const std::string kWorkstation = R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Workstation)";
const std::string kPlayer = R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Player)";
const std::string kRemoteConsole = R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Remote Console)";

ProcessOutput printed(std::string out, std::string err = {}, std::uint32_t exit_code = 0) {
  return ProcessOutput{exit_code, std::move(out), std::move(err)};
}

// A laptop that passes every row.
FakeSystem good_laptop() {
  FakeSystem s;
  s.outputs[kCpuRun] = printed("\r\nName\r\n----\r\nIntel(R) Core(TM) i5-8250U CPU @ 1.60GHz\r\n\r\n");
  s.outputs[kWifiRun] = printed("\r\nName  InterfaceDescription\r\n----  ----\r\nWLAN  AX201\r\n");
  s.outputs[kExamBrowserRun] = printed("\r\nStatus   Name\r\n------   ----\r\nStopped  SEBService\r\n");
  s.outputs[kIpconfigRun] = printed("   Physical Address. . . : 00-1A-2B-3C-4D-5E\r\n");
  // The value stands on the second line, padded with spaces and ended by a doubled carriage
  // return; all of that must go before hashing.
  s.outputs[kWmicRun] = printed("ProcessorId       \r\r\nBFEBFBFF00012345  \r\r\n\r\r\n");
  s.present_keys = {kPlayer};
  // Bytes, while the command answers in units of 1024: 17179869184 / 1024 = 16777216 and
  // 8589934592 / 1024 = 8388608.
  s.memory = MemoryStatus{17179869184ULL, 8589934592ULL};
  // Sectors per cluster, bytes per sector, free clusters, total clusters. A cluster is 8 * 512 =
  // 4096 bytes, or 4 units of 1024, so the command answers 31250000 * 4 = 125000000 in total and
  // 10000000 * 4 = 40000000 available.
  s.disk = DiskSpace{8, 512, 10'000'000, 31'250'000};
  return s;
}

const char* const kCommands[] = {
    "check_cpu",  "get_memory_info",         "get_disk_info", "check_wifi_adapter", "check_safe_exam_browser",
    "check_vmrc", "get_unique_hardware_hash"};

// Sends one command through the handler and returns its reply. The table is new for each call, so
// between calls on one system only the system's script and logs carry over.
Reply call(System& system, const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
  CommandTable table(system);
  RecordingChannel channel;
  command_handler(table)(name, args, channel);
  // An EXPECT, since the ASSERT macros need a function returning void. The next line therefore has
  // to cope with an empty list, on which front() would be undefined.
  EXPECT_EQ(channel.replies.size(), 1u) << name;
  return channel.replies.empty() ? Reply{false, nullptr} : channel.replies.front();
}

TEST(CommandTableTest, AnswersEveryCommandOfAGoodLaptop) {
  FakeSystem system = good_laptop();
  // The heading, the dashes under it and the hyphen in the model number are gone: i5-8250U becomes
  // i58250U.
  EXPECT_EQ(call(system, "check_cpu"),
            (Reply{true, {{"ok", true}, {"cpu", "Intel(R) Core(TM) i58250U CPU @ 1.60GHz"}}}));
  EXPECT_EQ(call(system, "get_memory_info"), (Reply{true, {{"total_memory", 16777216}, {"avail_memory", 8388608}}}));
  EXPECT_EQ(call(system, "get_disk_info"), (Reply{true, {{"total_disk", 125000000}, {"avail_disk", 40000000}}}));
  EXPECT_EQ(call(system, "check_wifi_adapter"), (Reply{true, true}));
  EXPECT_EQ(call(system, "check_safe_exam_browser"), (Reply{true, true}));
  EXPECT_EQ(call(system, "check_vmrc"), (Reply{true, true}));
  EXPECT_EQ(call(system, "get_unique_hardware_hash"), (Reply{true, "b1de6ae5e506a9de"}));
  // The log covers all seven calls. Memory, disk and the registry check start no program, and
  // PowerShell is not asked for the processor ID because wmic gave it.
  EXPECT_EQ(system.runs, (std::vector<Invocation>{kCpuRun, kWifiRun, kExamBrowserRun, kIpconfigRun, kWmicRun}));
}

TEST(CommandTableTest, RecordsKeepTheirMemberOrder) {
  FakeSystem system = good_laptop();
  CommandTable table(system);
  // Compared as text: a JSON type that sorts its members would print cpu before ok, and avail
  // before total in the two records below.
  EXPECT_EQ(table.run("check_cpu").value().dump(), R"({"ok":true,"cpu":"Intel(R) Core(TM) i58250U CPU @ 1.60GHz"})");
  EXPECT_EQ(table.run("get_memory_info").value().dump(), R"({"total_memory":16777216,"avail_memory":8388608})");
  EXPECT_EQ(table.run("get_disk_info").value().dump(), R"({"total_disk":125000000,"avail_disk":40000000})");
}

TEST(CommandTableTest, NamesMatchExactly) {
  for (const std::string name :
       {"Check_cpu", "CHECK_CPU", "check_cpu ", " check_cpu", "check", "check_cpu\n", "", "x"}) {
    FakeSystem system = good_laptop();
    EXPECT_EQ(call(system, name), (Reply{false, "command " + name + " not found"}));
    // An unknown name is refused before any program starts.
    EXPECT_TRUE(system.runs.empty()) << name;
  }
  FakeSystem system;
  EXPECT_EQ(call(system, ""), (Reply{false, "command  not found"}));
}

TEST(CommandTableTest, ArgumentsAreIgnored) {
  const nlohmann::json argument_sets[] = {
      nullptr, {{"verbose", true}}, {{"name", "get_disk_info"}, {"script", "Remove-Item C:\\"}}};
  for (const char* name : kCommands) {
    FakeSystem plain = good_laptop();
    const Reply expected = call(plain, name);
    for (const auto& args : argument_sets) {
      FakeSystem system = good_laptop();
      EXPECT_EQ(call(system, name, args), expected) << name << " " << args.dump();
      // Equal runs show that nothing from the arguments, such as the script text, reaches a
      // command line.
      EXPECT_EQ(system.runs, plain.runs) << name;
    }
  }
}

TEST(CommandTableTest, StartFailuresOfPowerShell) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> code;
  };
  const Case cases[] = {{std::string(kProgramNotFound), std::nullopt}, {"Permission denied (os error 13)", 13}};
  for (const Case& c : cases) {
    FakeSystem system;
    system.start_failures["powershell"] = Failure{c.text, FailureKind::kOther, c.code};
    // The processor check puts words of its own before the failure text; the other two pass the
    // text on bare.
    EXPECT_EQ(call(system, "check_cpu"), (Reply{false, "Error executing PowerShell command: " + c.text}));
    EXPECT_EQ(call(system, "check_wifi_adapter"), (Reply{false, c.text}));
    EXPECT_EQ(call(system, "check_safe_exam_browser"), (Reply{false, c.text}));
    // The system's number comes through every hand-over, the added words too.
    CommandTable table(system);
    for (const char* name : {"check_cpu", "check_wifi_adapter", "check_safe_exam_browser"}) {
      const Result<JsonValue> answer = table.run(name);
      ASSERT_FALSE(answer.ok()) << name;
      EXPECT_EQ(answer.failure().code, c.code) << name;
    }
  }
}

TEST(CommandTableTest, OnlyStandardOutputIsEvidence) {
  struct Case {
    ProcessOutput output;
    bool present;
  };
  // Any byte on standard output counts as present, even a lone line end and even with exit code 1.
  // Text on standard error does not count.
  const Case cases[] = {
      {printed("\r\n"), true},
      {printed("x", "", 1), true},
      {printed("", "Get-Service : Cannot find any service\r\n", 1), false},
      {printed(""), false},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    system.outputs[kWifiRun] = c.output;
    system.outputs[kExamBrowserRun] = c.output;
    EXPECT_EQ(call(system, "check_wifi_adapter"), (Reply{true, c.present}));
    EXPECT_EQ(call(system, "check_safe_exam_browser"), (Reply{true, c.present}));
  }
  FakeSystem system;
  system.outputs[kCpuRun] = printed("", "Get-WmiObject : Access denied\r\n", 1);
  // PowerShell started, so this resolves with ok false and an empty name; a rejection is left for
  // a failed start.
  EXPECT_EQ(call(system, "check_cpu"), (Reply{true, {{"ok", false}, {"cpu", ""}}}));
}

TEST(CommandTableTest, FiguresAndKeysNeverFail) {
  FakeSystem system;  // every query fails, no key exists
  EXPECT_EQ(call(system, "get_memory_info"), (Reply{true, {{"total_memory", 0}, {"avail_memory", 0}}}));
  EXPECT_EQ(call(system, "get_disk_info"), (Reply{true, {{"total_disk", 0}, {"avail_disk", 0}}}));
  EXPECT_EQ(call(system, "check_vmrc"), (Reply{true, false}));
  // With no key present all three are tried, in this order.
  EXPECT_EQ(system.opened_keys, (std::vector<std::string>{kWorkstation, kPlayer, kRemoteConsole}));
}

TEST(CommandTableTest, AnyOneRemoteConsoleKeySuffices) {
  for (const auto& key : {kWorkstation, kPlayer, kRemoteConsole}) {
    FakeSystem system;
    system.present_keys = {key};
    EXPECT_EQ(call(system, "check_vmrc"), (Reply{true, true})) << key;
  }
}

TEST(CommandTableTest, IdentifierFailuresInTheirOrder) {
  {
    FakeSystem system = good_laptop();
    system.start_failures["cmd"] = Failure{"No such file or directory (os error 2)", FailureKind::kOther, 2};
    EXPECT_EQ(call(system, "get_unique_hardware_hash"), (Reply{false, "No such file or directory (os error 2)"}));
    // The failed ipconfig start ends the command, so wmic is not tried. This check must stay
    // before the next line, which runs the command again and lengthens the log.
    EXPECT_EQ(system.runs, std::vector<Invocation>{kIpconfigRun});
    EXPECT_EQ(CommandTable(system).run("get_unique_hardware_hash").failure().code, std::optional<std::uint32_t>(2));
  }
  {
    FakeSystem system = good_laptop();
    // Here cmd did start, but standard output holds no address, so the reply is the command's own
    // text and not the words on standard error.
    system.outputs[kIpconfigRun] = printed("", "'ipconfig' is not recognized\r\n", 1);
    EXPECT_EQ(call(system, "get_unique_hardware_hash"), (Reply{false, "MAC address not found"}));
    EXPECT_EQ(system.runs, std::vector<Invocation>{kIpconfigRun});
  }
  {
    // Neither wmic nor PowerShell starts: the first start's failure.
    FakeSystem system = good_laptop();
    system.outputs.erase(kWmicRun);
    EXPECT_EQ(call(system, "get_unique_hardware_hash"), (Reply{false, std::string(kProgramNotFound)}));
    EXPECT_EQ(system.runs, (std::vector<Invocation>{kIpconfigRun, kWmicRun, kCimRun}));
  }
  // wmic starts but gives no value, and the good laptop scripts no output for the PowerShell
  // query. The reply is then "CPU ID not found" and not PowerShell's failure to start.
  for (const std::string wmic : {"", "ProcessorId\r\r\n", "ProcessorId\r\r\n   \r\r\n"}) {
    FakeSystem system = good_laptop();
    system.outputs[kWmicRun] = printed(wmic);
    EXPECT_EQ(call(system, "get_unique_hardware_hash"), (Reply{false, "CPU ID not found"}));
  }
}

// Where wmic prints nothing (off on new Windows 11 installations, gone after
// the 25H2 upgrade), the same property through PowerShell gives the same
// identifier; "CPU ID not found" only when both give nothing.
TEST(CommandTableTest, IdentifierWithoutWmicComesThroughPowerShell) {
  // cmd itself starts and reports the missing tool on standard error, so this is a finished run
  // with empty output and not a start failure.
  const ProcessOutput no_wmic = printed(
      "", "'wmic' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n", 9009);
  struct Case {
    const char* name;
    std::optional<ProcessOutput> wmic;  // nothing: cmd does not start for it
    std::optional<ProcessOutput> cim;   // nothing: PowerShell does not start
    Reply reply;
  };
  const Case cases[] = {
      {"wmic removed", no_wmic, printed("BFEBFBFF00012345\r\n"), {true, "b1de6ae5e506a9de"}},
      {"wmic prints a blank value",
       printed("ProcessorId\r\r\n   \r\r\n"),
       printed(" BFEBFBFF00012345 \r\n\r\n"),
       {true, "b1de6ae5e506a9de"}},
      {"cmd fails for wmic", std::nullopt, printed("BFEBFBFF00012345\r\n"), {true, "b1de6ae5e506a9de"}},
      {"PowerShell's value after a blank line",
       no_wmic,
       printed("\r\n\tBFEBFBFF00012345\r\n"),
       {true, "b1de6ae5e506a9de"}},
      {"both blank", no_wmic, printed("\r\n"), {false, "CPU ID not found"}},
      {"no wmic, no PowerShell", no_wmic, std::nullopt, {false, "CPU ID not found"}},
  };
  for (const auto& c : cases) {
    FakeSystem system = good_laptop();
    // The good laptop has a working wmic; without the erase, a case with no wmic output would
    // still find it.
    system.outputs.erase(kWmicRun);
    if (c.wmic) system.outputs[kWmicRun] = *c.wmic;
    if (c.cim) system.outputs[kCimRun] = *c.cim;
    EXPECT_EQ(call(system, "get_unique_hardware_hash"), c.reply) << c.name;
    EXPECT_EQ(system.runs, (std::vector<Invocation>{kIpconfigRun, kWmicRun, kCimRun})) << c.name;
  }
  // Where wmic answers, PowerShell is never asked.
  FakeSystem system = good_laptop();
  // Another processor ID on purpose: if PowerShell's value were used, the identifier would differ.
  system.outputs[kCimRun] = printed("FFFFFFFF00000000\r\n");
  EXPECT_EQ(call(system, "get_unique_hardware_hash"), (Reply{true, "b1de6ae5e506a9de"}));
  EXPECT_EQ(system.runs, (std::vector<Invocation>{kIpconfigRun, kWmicRun}));
}

TEST(CommandTableTest, IdentifierIgnoresExitCodesAndStandardError) {
  FakeSystem system = good_laptop();
  system.outputs[kIpconfigRun].exit_code = 1;
  system.outputs[kIpconfigRun].err = "warning\r\n";
  system.outputs[kWmicRun].exit_code = 44210;
  EXPECT_EQ(call(system, "get_unique_hardware_hash"), (Reply{true, "b1de6ae5e506a9de"}));
  // Asked again, the same machine gives the same identifier.
  EXPECT_EQ(call(system, "get_unique_hardware_hash"), (Reply{true, "b1de6ae5e506a9de"}));
}

}  // namespace
}  // namespace fennick
