#include "app/terminal_check.h"

#include <ctime>
#include <iostream>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/check_page.h"
#include "app/interruption.h"
#include "app/page_host.h"
#include "app/window_options.h"
#include "app/settings.h"
#include "content/table.h"
#include "platform/machine.h"
#include "probes/command_table.h"
#include "shell/create_webview.h"
#include "system/system.h"

namespace fennick {
namespace {

std::string iso_now() {
  const std::time_t now = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return buf;
}

// One line, redrawn in place, for a person at a terminal.
class Progress {
 public:
  Progress(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  void tick(double seconds) {
    if (!enabled_) return;
    static constexpr const char* kFrames[] = {"|", "/", "-", "\\"};
    err_ << "\r" << kFrames[frame_++ % 4] << " Check läuft … " << static_cast<int>(seconds) << " s " << std::flush;
    shown_ = true;
  }
  void done() {
    if (shown_) err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  unsigned frame_ = 0;
};

std::string document_text(ReportFormat format, const std::optional<CheckOutcome>& outcome, const std::string& error) {
  if (format == ReportFormat::kTable) return outcome ? format_table(*outcome) : std::string();
  const CheckDocument document{default_settings().version, iso_now(), this_machine(), outcome, error};
  return format == ReportFormat::kCsv ? format_csv(document) : format_json(document);
}

}  // namespace

std::string could_not_run_document(ReportFormat format, const std::string& reason) {
  return document_text(format, std::nullopt, reason);
}

std::string plain_engine_failure(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::kEngineMissing:
#ifdef _WIN32
      return "the Microsoft Edge WebView2 Runtime, which the check runs in, is not installed";
#else
      return "Chromium, the web engine the check runs in, is not installed";
#endif
    case FailureKind::kEngineUnusable:
      return "the WebView2 Runtime on this computer cannot be used";
    default:
      return "the web engine could not be started";
  }
}

int run_terminal_check(const TerminalCheckOptions& options, std::ostream& out, std::ostream& err) {
  // Declared first, so that it outlives the engine: what an interruption
  // asks for is the engine's ordinary end below.
  const Interruption interruption;
  // The technical reason on the error stream, the plain one in the document.
  const auto could_not_run = [&](const std::string& plain, const std::string& detail) {
    // Flushed at once: the engine's own notes go to the same stream unbuffered.
    err << "fennick-check: could not run: " << detail << '\n' << std::flush;
    out << could_not_run_document(options.format, plain) << std::flush;
    return 2;
  };
  const auto interrupted = [&] {
    if (options.interrupted) *options.interrupted = true;
    return could_not_run("the check was interrupted before it finished", "interrupted (" + Interruption::what() + ")");
  };
  const AppSettings settings = default_settings();
  WindowOptions engine = main_window_options(settings);
  engine.headless = true;
  // Never the window's profile: a browser on it with other arguments would
  // refuse the window, or the window the check.
  engine.own_profile = true;
  engine.profile_dir.clear();
  auto created = create_webview(engine);
  if (Interruption::requested()) return interrupted();
  if (!created) return could_not_run(plain_engine_failure(created.failure()), created.error());
  WebView& view = *created.value();

  std::unique_ptr<System> system;
  std::unique_ptr<CommandTable> table;
  CommandHandler handler = options.handler;
  if (!handler) {
    system = make_native_system();
    table = std::make_unique<CommandTable>(*system);
    handler = command_handler(*table);
  }
  // Interrupted or done, the host's going ends the program a command still runs.
  PageHost host(view, settings, content_table(), handler, [&system] {
    if (system) system->stop();
  });
  CheckPage check_page(view);

  // Wait for the button the way a person waits for it to appear; once the
  // page is up in an engine without client hints, it never will. A page that
  // cannot be read by its marks ends the wait at once.
  ShownPage page;
  std::optional<Failure> unreadable;
  const auto read = [&] {
    Result<ShownPage> shown = check_page.read();
    if (!shown) unreadable = shown.failure();
    page = shown ? std::move(shown).value() : ShownPage{};
    return shown.ok();
  };
  bool no_hints = false;
  const bool ready = check_page.poll_until(
      [&] {
        if (Interruption::requested() || !read()) return true;
        if (page.offers_start) return true;
        no_hints = page.screen == "start" && check_page.lacks_client_hints();
        return no_hints;
      },
      options.start_timeout);
  if (Interruption::requested()) return interrupted();
  if (unreadable) return could_not_run("the page could not be read", unreadable->message);
  if (no_hints) {
    return could_not_run("the web engine offers no client hints, which the check needs",
                         "no start button: the engine offers no client hints");
  }
  if (!ready) {
    if (view.failure()) return could_not_run("the web engine failed before the page was ready", *view.failure());
    if (!view.alive()) {
      return could_not_run("the web engine ended before the page was ready",
                           "the engine ended before the page was ready");
    }
    return could_not_run("the page did not offer its start button", "no start button: the page did not offer one");
  }
  if (!check_page.press_start()) {
    return could_not_run("the start button could not be pressed", "the start button could not be pressed");
  }

  Progress progress(err, options.progress);
  const auto started = std::chrono::steady_clock::now();
  bool seen_running = false;
  const bool finished = check_page.poll_until(
      [&] {
        if (Interruption::requested() || !read()) return true;
        const std::string& screen = page.screen;
        seen_running |= screen == "running";
        if (screen == "passed" || screen == "failed" || (seen_running && screen == "start")) return true;
        progress.tick(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        return false;
      },
      options.run_timeout);
  progress.done();
  if (Interruption::requested()) return interrupted();
  if (unreadable) return could_not_run("the page could not be read", unreadable->message);
  if (!finished) {
    return view.alive() ? could_not_run("the check did not finish in time", "the page never finished the check")
                        : could_not_run("the web engine ended during the check", "the engine ended during the check");
  }
  if (page.screen == "start") {
    return could_not_run("the page ended the check without results",
                         "the page ended the check without results (no client hints, memory or disk answer)");
  }

  CheckOutcome outcome;
  outcome.passed = page.screen == "passed";
  outcome.verdict = page.heading;
  for (ShownRow& row : page.rows) {
    outcome.rows.push_back({row.id, row.feature, row.requirement, row.met, std::move(row.found), std::move(row.error)});
  }
  out << document_text(options.format, outcome, {}) << std::flush;
  return outcome.passed ? 0 : 1;
}

}  // namespace fennick
