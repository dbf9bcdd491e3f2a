#pragma once
// The content handler with any request address. Over the real table every
// request is answered, and always from an entry of the table; over a table
// without an entry page a request may fail, but never answers from elsewhere.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/handler.h"
#include "content/lookup.h"
#include "content/table.h"
#include "fuzz_support.h"

namespace fennick::fuzz {

namespace content_detail {

inline bool holds_key(std::span<const ContentEntry> table, std::string_view key) {
  return std::any_of(table.begin(), table.end(), [&](const ContentEntry& e) { return key == e.key; });
}

// Each entry's key and whole file, decompressed once per table.
inline const std::vector<std::pair<std::string_view, std::string>>& files_of(std::span<const ContentEntry> table) {
  static std::vector<std::pair<const ContentEntry*, std::vector<std::pair<std::string_view, std::string>>>> cache;
  for (const auto& [data, files] : cache) {
    if (data == table.data()) return files;
  }
  std::vector<std::pair<std::string_view, std::string>> files;
  for (const ContentEntry& e : table) {
    const auto file = lookup_content(table, e.key);
    if (file) files.emplace_back(e.key, file->bytes);
  }
  return cache.emplace_back(table.data(), std::move(files)).second;
}

// The keys whose files are exactly `body`: which entries may have answered.
inline std::vector<std::string_view> keys_with_body(std::span<const ContentEntry> table, const std::string& body) {
  std::vector<std::string_view> keys;
  for (const auto& [key, bytes] : files_of(table)) {
    if (bytes == body) keys.push_back(key);
  }
  return keys;
}

inline std::span<const ContentEntry> table_without_entry_page() {
  static const std::vector<ContentEntry> entries = [] {
    std::vector<ContentEntry> kept;
    for (const ContentEntry& e : content_table()) {
      if (std::string_view(e.key) != "/index.html") kept.push_back(e);
    }
    return kept;
  }();
  return entries;
}

inline void check_response(Findings& findings, std::span<const ContentEntry> table, std::string_view url,
                           const ContentResponse& response) {
  // The table's files are valid UTF-8 where they are HTML, so a body is one
  // of them byte for byte.
  const std::vector<std::string_view> keys = keys_with_body(table, response.body);
  findings.expect(!keys.empty(), "a body that is none of the table's files");
  findings.expect(response.status == 200 && response.reason == "OK", "a status other than 200 OK");
  findings.expect(response.headers.size() == 2 && response.headers[0].first == "Content-Type" &&
                      !response.headers[0].second.empty() &&
                      response.headers[1] == std::pair<std::string, std::string>("Access-Control-Allow-Origin",
                                                                                 std::string(kContentOrigin)),
                  "headers other than the type and the allowed origin");
  if (response.headers.size() == 2 && response.headers[0].second == "text/html") {
    findings.expect(is_valid_utf8(response.body), "an HTML page that is not valid UTF-8");
  }
  // An address that names a key exactly is answered with that key.
  const std::string_view origin = kContentOrigin;
  if (url.starts_with(origin) && url.size() > origin.size()) {
    const std::string_view key = url.substr(origin.size());
    if (key.find_first_of("?#%\\") == std::string_view::npos && !key.ends_with('/') && holds_key(table, key)) {
      findings.expect(std::find(keys.begin(), keys.end(), key) != keys.end(),
                      "an existing file was not served under its own key");
    }
  }
}

}  // namespace content_detail

inline std::string check_content_request(std::string_view url) {
  Findings findings;
  const auto table = content_table();
  const auto answered = handle_content_request(table, url);
  findings.expect(answered.ok(), "the real table, which has an entry page, failed a request");
  if (answered.ok()) content_detail::check_response(findings, table, url, answered.value());

  const auto partial = content_detail::table_without_entry_page();
  const auto fallback = handle_content_request(partial, url);
  if (fallback.ok()) content_detail::check_response(findings, partial, url, fallback.value());
  return findings.first();
}

}  // namespace fennick::fuzz
