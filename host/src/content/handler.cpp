#include "content/handler.h"

#include <optional>

#include "common/hex.h"
#include "common/note.h"
#include "common/url.h"
#include "common/utf8.h"
#include "content/lookup.h"
#include "content/mime.h"

namespace fennick {
namespace {

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit_value(s[i + 1]);
      const int lo = hex_digit_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);  // a "%" without two hex digits stays as it is
  }
  return utf8_lossy(out);
}

// Any page in the view can ask for any path, and the note goes to whatever
// terminal started us: escape sequences, line breaks and NULs must arrive as
// text, not act on it.
std::string printable(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    }
  }
  return out;
}

// The first of two characters, by one pass over `s`: find_first_of with a set
// searches the set once per character, which showed in the time per request.
std::size_t find_either(std::string_view s, char a, char b, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == a || s[i] == b) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string request_path(std::string_view url) {
  std::string_view path = path_in_origin(url, kContentOrigin).value_or(std::string_view{});
  path = path.substr(0, find_either(path, '?', '#'));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return std::string(kEntryPage);
  return decoded.substr(1);
}

std::string path_to_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = find_either(path, '/', '\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

Result<ContentResponse> handle_content_request(std::span<const ContentEntry> table, std::string_view url) {
  const std::string path = request_path(url);

  std::optional<ContentFile> file = lookup_content(table, path_to_key(path));
  if (!file) {
    note("no page file for \"" + printable(path) + "\", trying fallbacks");
    for (const std::string& candidate :
         {path_to_key(path + ".html"), path_to_key(path + "/" + std::string(kEntryPage)), path_to_key(kEntryPage)}) {
      file = lookup_content(table, candidate);
      if (file) break;
    }
  }
  if (!file) return Failure{"the entry page could not be produced"};

  ContentResponse response;
  response.headers = {{"Content-Type", choose_mime(path, file->type)},
                      {"Access-Control-Allow-Origin", std::string(kContentOrigin)}};
  response.body = std::move(file->bytes);
  return response;
}

}  // namespace fennick
