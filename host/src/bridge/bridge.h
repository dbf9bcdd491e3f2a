#pragma once
// The host's end of the page-to-host channel: checks each posted string and
// hands calls for the application to the command handler with a reply channel.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/command_worker.h"
#include "bridge/reply.h"

namespace fennick {

class Bridge {
 public:
  using Evaluate = std::function<void(const std::string& script)>;

  // `allowed_origin` is the only origin whose documents may call commands.
  // With a `worker`, each call is answered from it: the handler runs there,
  // one call at a time in the order the messages came, and its answer is
  // evaluated where the worker posts it. Without one, at once.
  Bridge(std::string window_label, std::string allowed_origin, CommandHandler handler, Evaluate evaluate,
         CommandWorker* worker = nullptr);

  // One posted string and the address of the document that posted it.
  void receive(std::string_view text, std::string_view source_url);
  // The same, with the answers going through `reply` (to the document that
  // posted, as the view knows it) instead of the constructor's evaluate.
  void receive(std::string_view text, std::string_view source_url, const Evaluate& reply);

 private:
  // Answers the call with the ids given through `work`, after every call
  // before it.
  void serve(std::uint64_t success, std::uint64_t failure, const Evaluate& reply_to,
             std::function<void(ReplyChannel&)> work);

  std::string window_label_;
  std::string allowed_origin_;
  CommandHandler handler_;
  Evaluate evaluate_;
  CommandWorker* worker_;
};

}  // namespace fennick
