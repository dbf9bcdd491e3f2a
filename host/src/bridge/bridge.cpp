#include "bridge/bridge.h"

#include <exception>
#include <memory>
#include <optional>

#include "bridge/init_script.h"
#include "bridge/message.h"
#include "bridge/response.h"

namespace fennick {
namespace {

// Settles exactly one call; later answers are dropped so that a handler that
// answers twice cannot run two of the page's functions.
class CallReply final : public ReplyChannel {
 public:
  CallReply(std::uint64_t success, std::uint64_t failure, Bridge::Evaluate evaluate)
      : success_(success), failure_(failure), evaluate_(std::move(evaluate)) {}

  void resolve(const JsonValue& value) override { answer(success_, value); }
  void reject(const JsonValue& value) override { answer(failure_, value); }
  bool answered() const { return answered_; }

 private:
  void answer(std::uint64_t id, const JsonValue& value) {
    if (answered_) return;
    answered_ = true;
    evaluate_(response_script(id, value));
  }

  std::uint64_t success_;
  std::uint64_t failure_;
  Bridge::Evaluate evaluate_;
  bool answered_ = false;
};

}  // namespace

Bridge::Bridge(std::string window_label, std::string allowed_origin, CommandHandler handler, Evaluate evaluate,
               CommandWorker* worker)
    : window_label_(std::move(window_label)),
      allowed_origin_(std::move(allowed_origin)),
      handler_(std::move(handler)),
      evaluate_(std::move(evaluate)),
      worker_(worker) {}

void Bridge::serve(std::uint64_t success, std::uint64_t failure, const Evaluate& reply_to,
                   std::function<void(ReplyChannel&)> work) {
  if (!worker_) {
    CallReply reply(success, failure, reply_to);
    work(reply);
    return;
  }
  // Even a call refused here waits for the ones before it: the page gets its
  // answers in the order it asked.
  worker_->submit([success, failure, work = std::move(work), evaluate = reply_to]() -> CommandWorker::FollowUp {
    auto script = std::make_shared<std::string>();
    CallReply reply(success, failure, [script](const std::string& text) { *script = text; });
    work(reply);
    if (script->empty()) return {};
    return [evaluate, script] { evaluate(*script); };
  });
}

void Bridge::receive(std::string_view text, std::string_view source_url) { receive(text, source_url, evaluate_); }

void Bridge::receive(std::string_view text, std::string_view source_url, const Evaluate& reply_to) {
  if (text == kMouseDownMessage || text == kMouseMoveMessage) return;

  auto parsed = parse_command_message(text);
  if (!parsed) {
    reply_to(console_error_script(parsed.error()));
    return;
  }
  CommandMessage& message = parsed.value();
  if (message.cmd == "__initialized") return;  // no page-load hooks are registered

  const std::uint64_t success = message.callback;
  const std::uint64_t failure = message.error;
  const auto refuse = [&](std::string why) {
    serve(success, failure, reply_to, [why = std::move(why)](ReplyChannel& reply) { reply.reject(why); });
  };
  if (!url_in_origin(source_url, allowed_origin_)) {
    refuse("no access scope is defined for window \"" + window_label_ + "\" and address \"" + std::string(source_url) +
           "\"");
    return;
  }
  if (message.module) {
    // Writing out an array or object would recurse through whatever nesting
    // the page sent; its type says enough in a rejection.
    const nlohmann::json& module = *message.module;
    const std::string name = module.is_string()       ? module.get<std::string>()
                             : module.is_structured() ? std::string(module.type_name())
                                                      : module.dump();
    refuse("built-in module " + name + " is not enabled");
    return;
  }
  if (message.cmd.starts_with("plugin:")) {
    std::string rest;
    for (std::size_t at = 0; at < message.cmd.size();) {
      if (message.cmd.compare(at, 7, "plugin:") == 0) {
        at += 7;
      } else {
        rest.push_back(message.cmd[at++]);
      }
    }
    refuse("plugin " + rest.substr(0, rest.find('|')) + " not found");
    return;
  }

  serve(success, failure, reply_to,
        [handler = handler_, cmd = std::move(message.cmd), args = std::move(message.args)](ReplyChannel& channel) {
          // serve() hands every piece of work a CallReply.
          auto& reply = static_cast<CallReply&>(channel);
          try {
            handler(cmd, args, reply);
          } catch (const std::exception& e) {
            reply.reject(std::string("command ") + cmd + " failed: " + e.what());
          } catch (...) {
            reply.reject(std::string("command ") + cmd + " failed");
          }
          if (!reply.answered()) reply.reject("command " + cmd + " gave no answer");
        });
}

}  // namespace fennick
