#include "app/page_host.h"

#include "bridge/init_script.h"
#include "content/handler.h"

namespace fennick {

PageHost::PageHost(WebView& view, const AppSettings& settings, std::span<const ContentEntry> table,
                   CommandHandler handler, std::function<void()> interrupt)
    : view_(view),
      worker_([&view](CommandWorker::FollowUp follow_up) { view.post(std::move(follow_up)); }, std::move(interrupt)),
      bridge_(
          settings.window.label, std::string(kContentOrigin), std::move(handler),
          [&view](const std::string& script) { view.evaluate(script); }, &worker_) {
  view_.add_init_script(bridge_init_script(settings.window.label));
  view_.route_origin(std::string(kContentOrigin),
                     [table](std::string_view url) { return handle_content_request(table, url); });
  view_.allow_document(settings.requirements_document);
  view_.on_message([this](std::string_view text, std::string_view source, const WebView::Reply& reply) {
    bridge_.receive(text, source, reply);
  });
  view_.navigate(std::string(kContentOrigin) + "/");
}

}  // namespace fennick
