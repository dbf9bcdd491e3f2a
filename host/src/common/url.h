#pragma once
// Which origin an address belongs to. The content origin is decided here once,
// for the engine's requests and for the documents that post to the bridge.
#include <optional>
#include <string>
#include <string_view>

namespace fennick {

// Scheme, host and port of an absolute URL, lower-cased, with the scheme's
// default port filled in; nothing when the text has no authority.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};
std::optional<Origin> url_origin(std::string_view url);

// True when `url` has the origin of `origin` ("https://host"): same scheme,
// host and port, whatever follows. Addresses without an authority (about:,
// data:) belong to no origin.
bool url_in_origin(std::string_view url, std::string_view origin);

// What follows the authority of `url` (path, query and fragment, as written)
// when `url` has the origin of `origin`; nothing otherwise. It comes from the
// same reading that decides the origin, so a spelling the origin check
// accepts ("https://FENNICK.localhost:443/a") yields the same path.
std::optional<std::string_view> path_in_origin(std::string_view url, std::string_view origin);

}  // namespace fennick
