#include "common/url.h"

#include <algorithm>

namespace fennick {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

struct Parsed {
  Origin origin;
  std::string_view rest;  // what follows the authority: path, query, fragment
};

std::optional<Parsed> parse(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Origin origin{lower(url.substr(0, colon)), {}, {}};
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // WHATWG URLs end the authority at a backslash too, as they read it as "/".
  const auto authority_end = std::min(rest.find_first_of("/?#\\"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {  // IPv6 literal
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else if (const auto c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) return std::nullopt;
  origin.host = lower(host);
  origin.port = std::string(port);
  if (origin.port.empty()) {
    if (origin.scheme == "https" || origin.scheme == "wss") origin.port = "443";
    if (origin.scheme == "http" || origin.scheme == "ws") origin.port = "80";
  }
  return Parsed{std::move(origin), rest.substr(authority_end)};
}

}  // namespace

std::optional<Origin> url_origin(std::string_view url) {
  auto parsed = parse(url);
  if (!parsed) return std::nullopt;
  return std::move(parsed->origin);
}

std::optional<std::string_view> path_in_origin(std::string_view url, std::string_view origin) {
  const std::optional<Parsed> parsed = parse(url);
  if (!parsed || parsed->origin != url_origin(origin)) return std::nullopt;
  return parsed->rest;
}

bool url_in_origin(std::string_view url, std::string_view origin) { return path_in_origin(url, origin).has_value(); }

}  // namespace fennick
