#pragma once
// Where the window may go: its own page, the one document the page links to,
// and nothing else. Both engines ask this one rule; it decides, they apply.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fennick {

// True for an http or https address: the only kind ever handed to the
// default browser (never file:, data:, javascript: or a custom protocol).
bool may_hand_on(std::string_view url);

class PagePolicy {
 public:
  // What to do with an address the page asked for.
  struct Verdict {
    bool allowed = false;
    // Refused, but a person asked for it: open it in the default browser.
    std::optional<std::string> hand_on;
    bool operator==(const Verdict&) const = default;
  };

  // Documents under `origin` ("https://host") are the page's own.
  void allow_origin(std::string origin);
  // The one document beyond the page, at exactly this address.
  void allow_document(std::string url);

  // The window's own document is about to load `url`. Allowed: the page's
  // origins, the document's exact address, and a redirect over https that
  // comes from that document. `redirected`: the engine follows a redirect of
  // the navigation before.
  Verdict top_level(std::string_view url, bool user_initiated, bool redirected);
  // The page asked for a new window: none opens in the program.
  Verdict new_window(std::string_view url, bool user_initiated) const;
  // A frame inside the page may show only the page's own origins.
  bool frame(std::string_view url) const;
  // The window's document has become `url`, which may never have been asked
  // about (about:blank, blob:, a page restored from the back-forward cache):
  // the page's origins, the document, and the addresses top_level() let in.
  bool committed(std::string_view url) const;

 private:
  bool own(std::string_view url) const;
  Verdict refused(std::string_view url, bool user_initiated) const;
  Verdict passed(std::string_view url);

  std::vector<std::string> origins_;
  std::optional<std::string> document_;
  // The documents beyond the page that top_level() let in (the document and
  // its redirects), the newest last; a few are enough.
  std::vector<std::string> passed_;
  // The navigation under way started at the document: its https redirects
  // may follow.
  bool from_document_ = false;
};

}  // namespace fennick
