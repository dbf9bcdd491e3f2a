#include "content/mime.h"

namespace fennick {

std::string mime_from_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Ext {
    std::string_view ext;
    const char* mime;
  };
  static constexpr Ext kTable[] = {
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const Ext& e : kTable) {
    if (e.ext == ext) return e.mime;
  }
  return "text/html";
}

std::string choose_mime(std::string_view requested_path, const char* type_of_bytes) {
  if (requested_path.ends_with(".svg") || type_of_bytes == nullptr) return mime_from_extension(requested_path);
  return type_of_bytes;
}

}  // namespace fennick
