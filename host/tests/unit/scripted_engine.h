#pragma once
// A WebView whose engine does what it is told only when the test says so:
// for the tests of the work both engines share.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/webview.h"

namespace fennick {

class ScriptedEngine final : public WebView {
 public:
  std::vector<Settled> unconfirmed;
  // The same scripts' and routes' confirmations, to refuse them.
  std::vector<Done> scripts;
  std::vector<Done> routes;
  // What the engine says to every navigation from now on; nothing: it takes it.
  std::optional<std::string> refuse_navigations;
  std::vector<std::string> log;
  bool gone = false;
  std::chrono::steady_clock::time_point clock{};
  // Navigations are also written here, which may outlive the engine.
  std::vector<std::string>* navigations = nullptr;

  ScriptedEngine() : WebView([this] { return clock; }) {}
  void close() override { gone = true; }
  bool alive() const override { return !gone; }
  using WebView::answer_request;
  using WebView::deliver_message;
  using WebView::engine_gone;
  using WebView::renderer_gone;
  using WebView::renderer_unresponsive;
  using WebView::set_up_again;

  void confirm_all() {
    auto waiting = std::move(unconfirmed);
    unconfirmed.clear();
    for (auto& settled : waiting) settled();
  }

 protected:
  void install_script(const std::string& script, Done done) override {
    log.push_back("script " + script);
    scripts.push_back(done);
    unconfirmed.push_back([done] { done({}); });
  }
  void intercept(const std::string& origin, Done done) override {
    log.push_back("route " + origin);
    routes.push_back(done);
    unconfirmed.push_back([done] { done({}); });
  }
  void evaluate_script(const std::string& script, Evaluated done) override {
    log.push_back("evaluate " + script);
    if (done) done(std::string("42"));
  }
  void start_navigation(const std::string& url, Done done) override {
    log.push_back("navigate " + url);
    if (navigations) navigations->push_back(url);
    done(refuse_navigations ? Result<void>(Failure{*refuse_navigations}) : Result<void>());
  }
  void evaluate_in(const std::string& document, const std::string& script) override {
    log.push_back("evaluate in " + document + ": " + script);
  }
  bool pump_once(int) override { return !gone; }
  void open_in_default_browser(const std::string& url) override { log.push_back("open " + url); }
};

}  // namespace fennick
