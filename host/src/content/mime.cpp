#include "content/mime.h"

#include <array>
#include <cstdint>

namespace fennick {
namespace {

// Every signature has a first byte; comparing it first settles most of them
// without a call.
bool starts_with_at(std::string_view b, std::size_t at, std::string_view sig) {
  return b.size() >= at + sig.size() && b[at] == sig[0] && b.substr(at, sig.size()) == sig;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_html(std::string_view b) {
  // The HTML patterns of the WHATWG sniffing rules, after leading white space,
  // ASCII-case-insensitive, and each followed by a space or ">".
  static constexpr std::array<std::string_view, 17> kPatterns = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  std::size_t i = 0;
  while (i < b.size() && (b[i] == '\t' || b[i] == '\n' || b[i] == '\f' || b[i] == '\r' || b[i] == ' ')) ++i;
  for (std::string_view pattern : kPatterns) {
    if (b.size() < i + pattern.size() + 1) continue;
    bool match = true;
    for (std::size_t k = 0; k < pattern.size() && match; ++k) match = ascii_upper(b[i + k]) == pattern[k];
    if (!match) continue;
    const char next = b[i + pattern.size()];
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  const char* mime;
};

using namespace std::string_view_literals;

// Magic numbers of common non-text formats. Order matters only where one
// signature is a prefix of another (the longer comes first).
constexpr Signature kSignatures[] = {
    // images
    {0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    {0, "GIF87a"sv, "image/gif"},
    {0, "GIF89a"sv, "image/gif"},
    {0, "BM"sv, "image/bmp"},
    {0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    {0, "\x00\x00\x02\x00"sv, "image/x-icon"},
    {0, "II*\x00"sv, "image/tiff"},
    {0, "MM\x00*"sv, "image/tiff"},
    {0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    {0, "\x00\x00\x00\x0CjP  \r\n\x87\n"sv, "image/jp2"},
    {0, "\xFF\x0A"sv, "image/jxl"},
    // fonts
    {0, "wOFF\x00\x01\x00\x00"sv, "application/font-woff"},
    {0, "wOF2\x00\x01\x00\x00"sv, "application/font-woff"},
    {0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"},
    {0, "OTTO"sv, "application/font-sfnt"},
    // audio and video
    {0, "ID3"sv, "audio/mpeg"},
    {0, "\xFF\xFB"sv, "audio/mpeg"},
    {0, "OggS"sv, "audio/ogg"},
    {0, "fLaC"sv, "audio/x-flac"},
    {0, "MThd"sv, "audio/midi"},
    {0, "#!AMR"sv, "audio/amr"},
    {0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    {0, "FLV\x01"sv, "video/x-flv"},
    // documents and archives
    {0, "%PDF-"sv, "application/pdf"},
    {0, "{\\rtf"sv, "application/rtf"},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    {0, "PK\x03\x04"sv, "application/zip"},
    {0, "PK\x05\x06"sv, "application/zip"},
    {0, "\x1F\x8B"sv, "application/gzip"},
    {0, "BZh"sv, "application/x-bzip2"},
    {0,
     "\xFD"
     "7zXZ\x00"sv,
     "application/x-xz"},
    {0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    {0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    {0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    {257, "ustar"sv, "application/x-tar"},
    {0, "SQLite format 3\x00"sv, "application/vnd.sqlite3"},
    {0,
     "\x00"
     "asm"sv,
     "application/wasm"},
    // executables
    {0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    {0,
     "\x7F"
     "ELF"sv,
     "application/x-executable"},
    {0, "\xCA\xFE\xBA\xBE"sv, "application/java-vm"},
    {0, "dex\n"sv, "application/vnd.android.dex"},
    // text forms
    {0, "<?xml"sv, "text/xml"},
    {0, "#!"sv, "text/x-shellscript"},
};

}  // namespace

std::optional<std::string> sniff_mime(std::string_view b) {
  // RIFF containers and ISO media name their kind a few bytes in.
  if (starts_with_at(b, 0, "RIFF") && b.size() >= 12) {
    const std::string_view kind = b.substr(8, 4);
    if (kind == "WEBP") return "image/webp";
    if (kind == "WAVE") return "audio/x-wav";
    if (kind == "AVI ") return "video/x-msvideo";
  }
  if (starts_with_at(b, 4, "ftyp") && b.size() >= 12) {
    const std::string_view brand = b.substr(8, 4);
    if (brand == "avif") return "image/avif";
    if (brand == "heic" || brand == "heix") return "image/heif";
    if (brand == "qt  ") return "video/quicktime";
    if (brand == "M4A ") return "audio/m4a";
    return "video/mp4";
  }
  for (const Signature& s : kSignatures) {
    if (starts_with_at(b, s.offset, s.bytes)) return std::string(s.mime);
  }
  if (is_html(b)) return "text/html";
  return std::nullopt;
}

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

std::string choose_mime(std::string_view requested_path, std::string_view bytes) {
  if (requested_path.ends_with(".svg")) return mime_from_extension(requested_path);
  if (auto sniffed = sniff_mime(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
  return mime_from_extension(requested_path);
}

}  // namespace fennick
