#pragma once
// The page files compiled into the program: key ("/assets/x.js") to a complete
// Brotli stream of the file as it is served (an HTML page with its UTF-8
// already repaired), and the type its leading bytes give it. Generated from
// dist/ at build time, sorted by key.
#include <cstddef>
#include <span>

namespace fennick {

struct ContentEntry {
  const char* key;
  const unsigned char* data;
  std::size_t size;
  const char* type;  // null where the bytes give none: the path asked for decides
};

// The table of this build (generated source).
std::span<const ContentEntry> content_table();

}  // namespace fennick
