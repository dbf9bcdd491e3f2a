#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "content/table.h"

namespace fennick {

// One file of the table, decompressed, with the type the table gives it.
struct ContentFile {
  std::string bytes;
  const char* type;  // null where the bytes give none
};

// The whole file for an exact, case-sensitive key; nothing when the key is
// absent or its stream does not decompress to the end.
std::optional<ContentFile> lookup_content(std::span<const ContentEntry> table, std::string_view key);

// Decompresses one complete Brotli stream into a string of exactly its size.
// The decoder's working memory is kept per thread between calls (up to a few
// MiB), so a request does not map and fault in fresh pages each time.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size);

}  // namespace fennick
