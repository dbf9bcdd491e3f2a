// fennick-check: the device check from a terminal, for a student and for the
// scripts of a school's IT staff. Without arguments it runs the real page
// headless and prints its verdict; --command runs one native command, for
// support staff who need to see why a row failed.
#ifndef _WIN32
#include <csignal>
#endif
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/console.h"
#include "app/terminal_check.h"
#include "platform/arguments.h"
#include "platform/file_output.h"
#include "probes/command_table.h"
#include "platform/library_search.h"
#include "system/system.h"
#include "version.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fennick-check [--json | --csv] [--output FILE] [--quiet]\n"
    "       fennick-check --command NAME\n"
    "       fennick-check -h | --help | --version\n"
    "\n"
    "Without arguments, runs the whole device check with the application's own\n"
    "page in a headless engine (about 8 s) and prints the eleven rows, what was\n"
    "found for each, and the verdict as a table; --json prints one JSON document\n"
    "instead, on one line in ASCII, each row with a stable id (also when the\n"
    "check cannot run: then \"passed\" is null and \"error\" says why); --csv\n"
    "prints the rows as CSV (UTF-8 with a byte-order mark). --output FILE writes\n"
    "the JSON document, or the CSV with --csv, to FILE instead, whole or not at\n"
    "all; an interrupted check leaves FILE as it was. While it runs, a progress\n"
    "line goes to the error stream when that is a terminal; --quiet leaves it out.\n"
    "Exit status: 0 passed, 1 failed, 2 the check could not run (or was\n"
    "interrupted, or FILE could not be written), 64 a wrong argument.\n"
    "\n"
    "--command NAME runs one device-check command as the application does and\n"
    "prints its answer as one line of JSON: {\"ok\": <value>} or {\"error\": <text>}.\n"
    "Exit status: 0 an answer, 1 an error answer, 2 an unknown command or one\n"
    "that could not run.\n";

// The usage's last lines: "Commands:" and the table's names, wrapped before
// the 80th column.
std::string command_list() {
  const std::vector<std::string_view> names = fennick::CommandTable::names();
  std::string out, line = "Commands:";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string word = std::string(names[i]) + (i + 1 < names.size() ? "," : ".");
    if (line.size() + 1 + word.size() >= 80) {
      out.append(line).append("\n");
      line = word;
    } else {
      line.append(" ").append(word);
    }
  }
  return out.append(line).append("\n");
}

constexpr int kUsageError = 64;  // EX_USAGE: misuse, never mistaken for "could not run"

enum class Mode { kCheck, kCommand, kHelp, kVersion };

struct Invocation {
  Mode mode = Mode::kCheck;
  bool json = false;
  bool csv = false;
  bool quiet = false;
  std::optional<std::string> output;  // --output FILE
  std::string command;
  std::string error;  // what is wrong with the arguments, if anything
};

// An argument as typed, made safe to echo to a terminal.
std::string shown(std::string_view arg) {
  const std::string text =
      nlohmann::json(std::string(arg)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out = "'";
  return out.append(text, 1, text.size() - 2).append("'");
}

Invocation parse_arguments(const std::vector<std::string>& args) {
  const std::size_t argc = args.size();
  Invocation inv;
  std::optional<Mode> alone;  // --help, --version and --command take nothing beside them
  std::string alone_name;
  bool check_option = false;
  for (std::size_t i = 0; i < argc && inv.error.empty(); ++i) {
    const std::string_view arg = args[i];
    const auto set_alone = [&](Mode mode) {
      if (alone) {
        inv.error = shown(arg) + " cannot be combined with " + shown(alone_name);
      } else {
        alone = mode;
        alone_name = arg;
      }
    };
    if (arg == "-h" || arg == "--help") {
      set_alone(Mode::kHelp);
    } else if (arg == "--version") {
      set_alone(Mode::kVersion);
    } else if (arg == "--command") {
      if (i + 1 >= argc) {
        inv.error = "'--command' needs a command name";
      } else {
        set_alone(Mode::kCommand);
        inv.command = args[++i];
      }
    } else if (arg == "--json" || arg == "--csv" || arg == "--quiet") {
      bool& flag = arg == "--json" ? inv.json : arg == "--csv" ? inv.csv : inv.quiet;
      if (flag) inv.error = shown(arg) + " is given twice";
      flag = true;
      check_option = true;
    } else if (arg == "--output" || arg.starts_with("--output=")) {
      const bool joined = arg != "--output";
      if (inv.output) {
        inv.error = "'--output' is given twice";
      } else if (!joined && i + 1 >= argc) {
        inv.error = "'--output' needs a file name";
      } else {
        inv.output = joined ? std::string(arg.substr(9)) : args[++i];
        if (inv.output->empty()) inv.error = "'--output' needs a file name";
      }
      check_option = true;
    } else if (arg.starts_with("-")) {
      inv.error = "unknown option " + shown(arg);
    } else {
      inv.error = "unexpected argument " + shown(arg);
    }
  }
  if (inv.error.empty() && inv.json && inv.csv) inv.error = "'--csv' cannot be combined with '--json'";
  if (inv.error.empty() && alone) {
    if (check_option) {
      const char* option = inv.json ? "'--json'" : inv.csv ? "'--csv'" : inv.output ? "'--output'" : "'--quiet'";
      inv.error = shown(alone_name) + " cannot be combined with " + option;
    } else if (argc > (*alone == Mode::kCommand ? 2u : 1u)) {
      inv.error = shown(alone_name) + " takes no other arguments";
    }
    inv.mode = *alone;
  }
  return inv;
}

int run_command(const std::string& name, std::ostream& out) {
  if (!fennick::CommandTable::has(name)) {
    // The answer the page would get, so a script reads one shape for every failure.
    out << nlohmann::ordered_json{{"error", "command " + name + " not found"}}.dump(
               -1, ' ', true, nlohmann::ordered_json::error_handler_t::replace)
        << '\n'
        << std::flush;
    return 2;
  }
  auto system = fennick::make_native_system();
  fennick::CommandTable table(*system);
  const auto answer = table.run(name);
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  if (answer.ok()) {
    line["ok"] = answer.value();
  } else {
    line["error"] = answer.error();
  }
  // ASCII, like --json: a processor's name may carry a "®".
  out << line.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) << '\n' << std::flush;
  return answer.ok() ? 0 : 1;
}

// The whole check, its document on standard output or in the file --output names.
int run_check(const Invocation& inv, std::ostream& out, fennick::ConsoleStream& err) {
  fennick::TerminalCheckOptions options;
  options.format = inv.csv                  ? fennick::ReportFormat::kCsv
                   : inv.json || inv.output ? fennick::ReportFormat::kJson
                                            : fennick::ReportFormat::kTable;
  options.progress = !inv.quiet && err.is_terminal();
  std::optional<fennick::FileOutput> file;
  if (inv.output) {
    // Before the check: a share that refuses the file is said at once.
    auto opened = fennick::FileOutput::open(*inv.output);
    if (!opened) {
      err << "fennick-check: could not run: " << opened.error() << '\n' << std::flush;
      return 2;
    }
    file.emplace(std::move(opened).value());
  }
  std::ostringstream document;
  std::ostream& target = file ? document : out;
  bool interrupted = false;
  options.interrupted = &interrupted;
  int status = 2;
  try {
    status = fennick::run_terminal_check(options, target, err);
  } catch (const std::exception& e) {
    err << "fennick-check: could not run: " << e.what() << '\n' << std::flush;
    target << fennick::could_not_run_document(options.format, "an unexpected error stopped the check") << std::flush;
  }
  if (!file) return status;
  // A run cut short has no verdict to keep: the file stays as an earlier run
  // left it, and the temporary one goes with `file`.
  if (interrupted) return status;
  if (const auto written = file->commit(document.str()); !written) {
    err << "fennick-check: the report could not be written: " << written.error() << '\n' << std::flush;
    return 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  fennick::load_libraries_from_the_system_folder();
  fennick::ConsoleStream out(1);
  fennick::ConsoleStream err(2);
  try {
    const Invocation inv = parse_arguments(fennick::program_arguments(argc, argv));
    if (!inv.error.empty()) {
      err << "fennick-check: " << inv.error << "\nTry 'fennick-check --help' for more information.\n" << std::flush;
      return kUsageError;
    }
    switch (inv.mode) {
      case Mode::kHelp:
        out << kUsage << command_list() << std::flush;
        return 0;
      case Mode::kVersion:
        out << "fennick-check " << FENNICK_VERSION << '\n' << std::flush;
        return 0;
      case Mode::kCommand:
        return run_command(inv.command, out);
      case Mode::kCheck:
        break;
    }
#ifndef _WIN32
    // The check's engine is a browser on pipes: one that goes away while a
    // reply is being written to it must not take the program with it. The
    // write fails with EPIPE and the engine's loop sees the end.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return run_check(inv, out, err);
  } catch (const std::exception& e) {
    err << "fennick-check: could not run: " << e.what() << '\n' << std::flush;
    return 2;
  }
}
