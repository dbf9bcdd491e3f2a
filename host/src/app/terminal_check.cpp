#include "app/terminal_check.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "app/page_reader.h"
#include "app/settings.h"
#include "content/table.h"
#include "probes/command_table.h"
#include "shell/create_webview.h"
#include "system/system.h"

namespace fennick {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::size_t display_width(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;  // one column per code point
  return n;
}

std::string pad(const std::string& s, std::size_t width) {
  return s + std::string(width > display_width(s) ? width - display_width(s) : 0, ' ');
}

std::string iso_now() {
  const std::time_t now = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return buf;
}

bool stderr_is_terminal() {
#ifdef _WIN32
  return ::_isatty(2) != 0;
#else
  return ::isatty(2) == 1;
#endif
}

class Progress {
 public:
  Progress(std::ostream& err, bool enabled) : err_(err), enabled_(enabled), tty_(stderr_is_terminal()) {}
  void tick(double seconds) {
    if (!enabled_) return;
    if (!tty_) {
      if (!shown_) err_ << "Check läuft …" << std::endl;
      shown_ = true;
      return;
    }
    static constexpr const char* kFrames[] = {"|", "/", "-", "\\"};
    err_ << "\r" << kFrames[frame_++ % 4] << " Check läuft … " << static_cast<int>(seconds) << " s " << std::flush;
    shown_ = true;
  }
  void done() {
    if (enabled_ && shown_ && tty_) err_ << "\r\x1b[K" << std::flush;
  }

 private:
  std::ostream& err_;
  bool enabled_;
  bool tty_;
  bool shown_ = false;
  unsigned frame_ = 0;
};

std::optional<Json> evaluate_json(WebView& view, std::string_view script) {
  auto value = view.evaluate_and_wait(std::string(script), 10s);
  if (!value) return std::nullopt;
  Json parsed = Json::parse(value.value(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<Json> read_page(WebView& view) {
  std::optional<Json> page = evaluate_json(view, kReadPageScript);
  if (page && !page->is_object()) return std::nullopt;
  return page;
}

bool has_start_button(const Json& page) {
  for (const Json& b : page.value("buttons", Json::array())) {
    if (b == "Jetzt check starten") return true;
  }
  return false;
}

bool press_start_button(WebView& view) {
  const std::optional<Json> pressed = evaluate_json(
      view,
      "(() => { const b = [...document.querySelectorAll('main button')].find(x => x.textContent.trim() === "
      "'Jetzt check starten'); if (!b) return false; b.click(); return true; })()");
  return pressed && *pressed == true;
}

// Checks `done` every few hundred milliseconds while the engine keeps working.
bool poll_until(WebView& view, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline || !view.alive()) return false;
    view.pump_until([] { return false; }, 200ms);
  }
  return true;
}

// Passes each answer on to the page and keeps a copy of it.
class RecordingReply final : public ReplyChannel {
 public:
  RecordingReply(ReplyChannel& inner, RunEvidence::Answer& slot) : inner_(inner), slot_(slot) {}
  void resolve(const JsonValue& value) override {
    slot_ = {true, value};
    inner_.resolve(value);
  }
  void reject(const JsonValue& value) override {
    slot_ = {false, value};
    inner_.reject(value);
  }

 private:
  ReplyChannel& inner_;
  RunEvidence::Answer& slot_;
};

CommandHandler recording(CommandHandler inner, RunEvidence& evidence) {
  return
      [inner = std::move(inner), &evidence](const std::string& name, const nlohmann::json& args, ReplyChannel& reply) {
        RecordingReply recorder(reply, evidence.answers[name]);
        inner(name, args, recorder);
      };
}

using Ordered = nlohmann::ordered_json;

// The command's success value, or null when it failed or never answered.
Ordered answered(const RunEvidence& evidence, const std::string& command) {
  const auto it = evidence.answers.find(command);
  return it != evidence.answers.end() && it->second.ok ? it->second.value : Ordered();
}

Ordered boolean(const Ordered& value) { return value.is_boolean() ? value : Ordered(); }

Ordered count(const Json& value) {
  return value.is_number_unsigned() ? Ordered(value.get<std::uint64_t>()) : Ordered();
}

Ordered text(const Json& value) { return value.is_string() ? Ordered(value.get<std::string>()) : Ordered(); }

Ordered kib_pair(const Ordered& record, const char* total, const char* avail) {
  if (!record.is_object() || !record.contains(total) || !record[total].is_number_unsigned()) return Ordered();
  Ordered out = Ordered::object();
  out["total_kib"] = record[total];
  out["free_kib"] = record.contains(avail) && record[avail].is_number_unsigned() ? record[avail] : Ordered();
  return out;
}

std::string gib(const Ordered& kib) {
  if (!kib.is_number_unsigned()) return "–";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f GiB", static_cast<double>(kib.get<std::uint64_t>()) / 1048576.0);
  std::string out = buf;
  if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';  // German decimal comma
  return out;
}

int could_not_run(std::ostream& err, const std::string& reason) {
  err << "fennick-check: could not run: " << reason << '\n';
  return 2;
}

}  // namespace

Ordered found_for(const std::string& feature, const RunEvidence& evidence) {
  const Json& page = evidence.page.is_object() ? evidence.page : Json::object();
  const Json hints = page.contains("hints") ? page["hints"] : Json();
  if (feature == "Betriebssystem") {
    if (!hints.is_object()) return Ordered();
    return Ordered{{"platform", text(hints.value("platform", Json()))},
                   {"platform_version", text(hints.value("platformVersion", Json()))}};
  }
  if (feature == "Architektur") {
    if (!hints.is_object()) return Ordered();
    return Ordered{{"architecture", text(hints.value("architecture", Json()))},
                   {"bitness", text(hints.value("bitness", Json()))}};
  }
  if (feature == "Prozessor") {
    const Ordered cpu = answered(evidence, "check_cpu");
    return cpu.is_object() && cpu.contains("ok") ? boolean(cpu["ok"]) : Ordered();
  }
  if (feature == "Prozessorkerne") return count(page.value("cores", Json()));
  if (feature == "Arbeitsspeicher")
    return kib_pair(answered(evidence, "get_memory_info"), "total_memory", "avail_memory");
  if (feature == "Massenspeicher") return kib_pair(answered(evidence, "get_disk_info"), "total_disk", "avail_disk");
  if (feature == "Netzwerk") return boolean(answered(evidence, "check_wifi_adapter"));
  if (feature == "SEB") return boolean(answered(evidence, "check_safe_exam_browser"));
  if (feature == "VMRC") return boolean(answered(evidence, "check_vmrc"));
  if (feature == "Geräte ID") {
    // The identifier, or why there is none: the error text is what helps.
    const auto it = evidence.answers.find("get_unique_hardware_hash");
    return it != evidence.answers.end() && it->second.value.is_string() ? it->second.value : Ordered();
  }
  if (feature == "Benchmark") return count(page.value("benchmarkPasses", Json()));
  return Ordered();
}

std::string found_text(const std::string& feature, const Ordered& found) {
  if (found.is_null()) return "–";
  if (found.is_boolean()) return found.get<bool>() ? "ja" : "nein";
  if (found.is_number_unsigned()) return std::to_string(found.get<std::uint64_t>());
  if (found.is_string()) return found.get<std::string>();
  // Appended piece by piece: GCC 12's restrict check misfires on "x" + string at -O3.
  const auto member = [&found](const char* name) {
    const auto it = found.find(name);
    return it != found.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (feature == "Betriebssystem" || feature == "Architektur") {
    const bool os = feature == "Betriebssystem";
    std::string out = member(os ? "platform" : "architecture");
    if (out.empty()) out = "–";
    const std::string detail = member(os ? "platform_version" : "bitness");
    if (!detail.empty()) out.append(os ? " " : ", ").append(detail).append(os ? "" : " Bit");
    return out;
  }
  if (found.contains("total_kib") && found.contains("free_kib")) {
    std::string out = gib(found["total_kib"]);
    return out.append(" (").append(gib(found["free_kib"])).append(" frei)");
  }
  return found.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

std::string format_table(const CheckOutcome& outcome) {
  const std::string h1 = "Prüfung", h2 = "Anforderung", h3 = "Status", h4 = "Gefunden";
  const std::size_t w3 = display_width("nicht erreicht");
  std::size_t w1 = display_width(h1), w2 = display_width(h2), w4 = display_width(h4);
  std::vector<std::string> found;
  for (const CheckRow& row : outcome.rows) {
    w1 = std::max(w1, display_width(row.feature));
    w2 = std::max(w2, display_width(row.requirement));
    found.push_back(found_text(row.feature, row.found));
    w4 = std::max(w4, display_width(found.back()));
  }
  std::string out = pad(h1, w1) + "  " + pad(h2, w2) + "  " + pad(h3, w3) + "  " + h4 + "\n";
  out += std::string(w1, '-') + "  " + std::string(w2, '-') + "  " + std::string(w3, '-') + "  " +
         std::string(w4, '-') + "\n";
  for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
    const CheckRow& row = outcome.rows[i];
    out += pad(row.feature, w1) + "  " + pad(row.requirement, w2) + "  " +
           pad(row.status ? "erreicht" : "nicht erreicht", w3) + "  " + found[i] + "\n";
  }
  out += "\n" + outcome.verdict + "\n";
  return out;
}

std::string format_json(const CheckOutcome& outcome, const std::string& version, const std::string& iso_time) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const CheckRow& row : outcome.rows) {
    rows.push_back(
        {{"feature", row.feature}, {"requirement", row.requirement}, {"status", row.status}, {"found", row.found}});
  }
  const nlohmann::ordered_json doc = {
      {"version", version}, {"time", iso_time}, {"passed", outcome.passed}, {"rows", std::move(rows)}};
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int run_terminal_check(const TerminalCheckOptions& options, std::ostream& out, std::ostream& err) {
  const AppSettings settings = default_settings();
  WindowOptions engine = main_window_options(settings);
  engine.headless = true;
  auto created = create_webview(engine);
  if (!created) return could_not_run(err, created.error());
  WebView& view = *created.value();
  if (options.before_load) options.before_load(view);

  std::unique_ptr<System> system;
  std::unique_ptr<CommandTable> table;
  CommandHandler handler = options.handler;
  if (!handler) {
    system = make_platform_system();
    table = std::make_unique<CommandTable>(*system);
    handler = command_handler(*table);
  }
  RunEvidence evidence;
  MainWindow window(view, settings, content_table(), recording(handler, evidence));

  // Wait for the button the way a person waits for it to appear.
  std::optional<Json> page;
  const bool ready = poll_until(
      view,
      [&] {
        page = read_page(view);
        return page && has_start_button(*page);
      },
      options.start_timeout);
  if (!ready) {
    if (view.failure()) return could_not_run(err, *view.failure());
    if (!view.alive()) return could_not_run(err, "the engine ended before the page was ready");
    const std::optional<Json> hints = evaluate_json(view, "typeof navigator.userAgentData");
    if (hints && *hints == "undefined") {
      return could_not_run(err, "no start button: the engine offers no client hints");
    }
    return could_not_run(err, "no start button: the page did not offer one");
  }
  if (!press_start_button(view)) return could_not_run(err, "the start button could not be pressed");

  Progress progress(err, options.progress);
  const auto started = std::chrono::steady_clock::now();
  bool seen_running = false;
  std::string screen;
  const bool finished = poll_until(
      view,
      [&] {
        page = read_page(view);
        screen = page ? page->value("screen", "") : "";
        seen_running |= screen == "running";
        if (screen == "passed" || screen == "failed" || (seen_running && screen == "start")) return true;
        progress.tick(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        return false;
      },
      options.run_timeout);
  progress.done();
  if (!finished)
    return could_not_run(err, view.alive() ? "the page never finished the check" : "the engine ended during the check");
  if (screen == "start")
    return could_not_run(err, "the page ended the check without results (no client hints, memory or disk answer)");

  CheckOutcome outcome;
  outcome.passed = screen == "passed";
  outcome.verdict = page->value("heading", "");
  evidence.page = evaluate_json(view, "globalThis.__FENNICK_RUN_MEASUREMENTS__ ?? null").value_or(Json());
  for (const Json& row : page->value("rows", Json::array())) {
    const std::string feature = row.value("feature", "");
    outcome.rows.push_back(
        {feature, row.value("requirement", ""), row.value("status", "") == "erreicht", found_for(feature, evidence)});
  }
  out << (options.json ? format_json(outcome, settings.version, iso_now()) : format_table(outcome)) << std::flush;
  return outcome.passed ? 0 : 1;
}

}  // namespace fennick
