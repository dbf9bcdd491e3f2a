#pragma once
// Answers the web view's requests under the content origin from the compiled-in
// table: path resolution with fallbacks to the entry page, type, headers.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "content/table.h"

namespace fennick {

inline constexpr std::string_view kContentOrigin = "https://fennick.localhost";
// The document the origin's root serves, and what a path without a file of
// its own falls back to.
inline constexpr std::string_view kEntryPage = "index.html";

struct ContentResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The request path as the table sees it: what follows the content origin
// (empty for any other origin), query and fragment cut, one trailing "/"
// dropped, percent-decoded (lossy UTF-8), the root mapped to the entry page
// and the leading "/" removed.
std::string request_path(std::string_view url);

// "/" + the path's segments; "\" separates like "/", empty and "." segments
// are left out, ".." stays as it is.
std::string path_to_key(std::string_view path);

// Fails only when not even the entry page can be produced.
Result<ContentResponse> handle_content_request(std::span<const ContentEntry> table, std::string_view url);

}  // namespace fennick
