#pragma once
// The host's end of the page-to-host channel: checks each posted string and
// hands calls for the application to the command handler with a reply channel.
#include <functional>
#include <string>
#include <string_view>

#include "bridge/reply.h"

namespace fennick {

class Bridge {
 public:
  using Evaluate = std::function<void(const std::string& script)>;

  // `allowed_origin` is the only origin whose documents may call commands.
  Bridge(std::string window_label, std::string allowed_origin, CommandHandler handler, Evaluate evaluate);

  // One posted string and the address of the document that posted it.
  void receive(std::string_view text, std::string_view source_url);
  // The same, with the answers going through `reply` (to the document that
  // posted, as the view knows it) instead of the constructor's evaluate.
  void receive(std::string_view text, std::string_view source_url, const Evaluate& reply);

 private:
  std::string window_label_;
  std::string allowed_origin_;
  CommandHandler handler_;
  Evaluate evaluate_;
};

}  // namespace fennick
