/*
 * Sorts each address into one the window may load, one it must refuse, and one it refuses but
 * passes to a browser. The decisions are plain lookups except top_level(), which changes state: it
 * notes whether the current navigation began at the allowed document, and it keeps the addresses
 * let in beyond the page, which committed() looks up later. Navigations must therefore be asked
 * about in the order they happen.
 */
#include "shell/page_policy.h"

#include <algorithm>

#include "common/url.h"

namespace fennick {
namespace {

std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

}  // namespace

bool may_hand_on(std::string_view url) {
  // The engine hands over addresses percent-encoded; one with a space or a
  // control character in it is no address a browser should be given.
  for (const unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  const std::optional<Origin> origin = url_origin(url);
  return origin && (origin->scheme == "http" || origin->scheme == "https");
}

void PagePolicy::allow_origin(std::string origin) { origins_.push_back(std::move(origin)); }

void PagePolicy::allow_document(std::string url) { document_ = std::move(url); }

bool PagePolicy::own(std::string_view url) const {
  for (const auto& origin : origins_) {
    if (url_in_origin(url, origin)) return true;
  }
  return false;
}

PagePolicy::Verdict PagePolicy::refused(std::string_view url, bool user_initiated) const {
  Verdict verdict;
  if (user_initiated && may_hand_on(url)) verdict.hand_on = std::string(url);
  return verdict;
}

PagePolicy::Verdict PagePolicy::passed(std::string_view url) {
  from_document_ = true;
  const std::string_view document = without_fragment(url);
  // A repeated address keeps its old place, so the list runs by first arrival: the 17th distinct
  // address pushes out the first.
  if (std::find(passed_.begin(), passed_.end(), document) == passed_.end()) {
    constexpr std::size_t kKept = 16;
    if (passed_.size() == kKept) passed_.erase(passed_.begin());
    passed_.emplace_back(document);
  }
  return {true, std::nullopt};
}

PagePolicy::Verdict PagePolicy::top_level(std::string_view url, bool user_initiated, bool redirected) {
  // Read before the next line clears it, since the flag still describes the previous hop. From the
  // document to https A to https B, each passed() sets it again; a hop to the page's own origin or
  // a refusal leaves it false and ends the chain.
  const bool chain = redirected && from_document_;
  from_document_ = false;
  if (own(url)) return {true, std::nullopt};
  // A fragment names a place in the document, not another one.
  if (document_ && without_fragment(url) == without_fragment(*document_)) return passed(url);
  if (chain) {
    const std::optional<Origin> origin = url_origin(url);
    if (origin && origin->scheme == "https") return passed(url);
  }
  return refused(url, user_initiated);
}

bool PagePolicy::committed(std::string_view url) const {
  if (own(url)) return true;
  return std::find(passed_.begin(), passed_.end(), without_fragment(url)) != passed_.end();
}

PagePolicy::Verdict PagePolicy::new_window(std::string_view url, bool user_initiated) const {
  return refused(url, user_initiated);
}

bool PagePolicy::frame(std::string_view url) const { return own(url); }

}  // namespace fennick
