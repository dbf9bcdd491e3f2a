// fennick-check: the device check from a terminal. Without arguments it runs
// the real page headless and prints its verdict; --command runs one native
// command, for support staff who need to see why a row failed.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/terminal_check.h"
#include "probes/command_table.h"
#include "system/library_search.h"
#include "system/system.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fennick-check [--json]\n"
    "       fennick-check --command NAME\n"
    "       fennick-check --help\n"
    "\n"
    "Without arguments, runs the whole device check with the application's own\n"
    "page in a headless engine and prints the eleven rows and the verdict as a\n"
    "table; --json prints one JSON document instead. Exit status: 0 passed,\n"
    "1 failed, 2 the check could not run.\n"
    "\n"
    "--command NAME runs one device-check command as the application does and\n"
    "prints its answer as one line of JSON: {\"ok\": <value>} or {\"error\": <text>}.\n"
    "Commands: check_cpu, get_memory_info, get_disk_info, check_wifi_adapter,\n"
    "check_safe_exam_browser, check_vmrc, get_unique_hardware_hash.\n";

enum class Mode { kHelp, kCommand, kCheck, kCheckJson, kUsageError };

struct Invocation {
  Mode mode = Mode::kUsageError;
  std::string command;
};

Invocation parse_arguments(int argc, char** argv) {
  Invocation invocation;
  if (argc == 1) {
    invocation.mode = Mode::kCheck;
  } else if (argc == 2 && std::string_view(argv[1]) == "--json") {
    invocation.mode = Mode::kCheckJson;
  } else if (argc == 2 && std::string_view(argv[1]) == "--help") {
    invocation.mode = Mode::kHelp;
  } else if (argc == 3 && std::string_view(argv[1]) == "--command") {
    invocation.mode = Mode::kCommand;
    invocation.command = argv[2];
  }
  return invocation;
}

int run_check(bool json) {
  fennick::TerminalCheckOptions options;
  options.json = json;
  return fennick::run_terminal_check(options, std::cout, std::cerr);
}

int run_command(const std::string& name) {
  auto system = fennick::make_platform_system();
  fennick::CommandTable table(*system);
  const auto answer = table.run(name);
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  if (answer.ok()) {
    line["ok"] = answer.value();
  } else {
    line["error"] = answer.error();
  }
  // A name typed on the command line need not be UTF-8; it must not stop the
  // answer from being printed.
  std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  fennick::load_libraries_from_the_system_folder();
  try {
    const auto invocation = parse_arguments(argc, argv);
    switch (invocation.mode) {
      case Mode::kHelp:
        std::cout << kUsage;
        return 0;
      case Mode::kCommand:
        return run_command(invocation.command);
      case Mode::kCheck:
      case Mode::kCheckJson:
        return run_check(invocation.mode == Mode::kCheckJson);
      case Mode::kUsageError:
        break;
    }
    std::cerr << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "fennick-check: could not run: " << e.what() << '\n';
    return 2;
  }
}
