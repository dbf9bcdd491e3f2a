#include "app/check_page.h"

#include <string>

#include "shell/webview.h"

namespace fennick {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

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

}  // namespace

std::optional<Json> CheckPage::evaluate(std::string_view script) {
  auto value = view_.evaluate_and_wait(std::string(script), 10s);
  if (!value) return std::nullopt;
  Json parsed = Json::parse(value.value(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

Result<ShownPage> CheckPage::read() {
  const std::optional<Json> page = evaluate(kReadPageScript);
  // No answer in time, or none from a document on its way (the engine busy,
  // the page not yet loaded): nothing shown yet.
  if (!page || page->is_null()) return ShownPage{};
  return shown_page(*page);
}

bool CheckPage::press_start() {
  const std::optional<Json> pressed = evaluate(kPressStartScript);
  return pressed && *pressed == true;
}

Json CheckPage::measurements() { return evaluate("globalThis.__FENNICK_RUN_MEASUREMENTS__ ?? null").value_or(Json()); }

bool CheckPage::lacks_client_hints() {
  const std::optional<Json> hints = evaluate("typeof navigator.userAgentData");
  return hints && *hints == "undefined";
}

bool CheckPage::poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline || !view_.alive()) return false;
    view_.pump_until([] { return false; }, 200ms);
  }
  return true;
}

CommandHandler recording(CommandHandler inner, RunEvidence& evidence) {
  return
      [inner = std::move(inner), &evidence](const std::string& name, const nlohmann::json& args, ReplyChannel& reply) {
        RecordingReply recorder(reply, evidence.answers[name]);
        inner(name, args, recorder);
      };
}

}  // namespace fennick
