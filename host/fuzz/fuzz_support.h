#pragma once
// Shared pieces of the fuzz checks. Each check takes one input and returns
// what went wrong, or nothing: the fuzz targets abort on a finding, the unit
// suite replays the saved corpus through the same checks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fennick::fuzz {

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF), written
// out here rather than borrowed from the code under test.
inline bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0u) == 0xC0u) {
      extra = 1;
      cp = b & 0x1Fu;
    } else if ((b & 0xF0u) == 0xE0u) {
      extra = 2;
      cp = b & 0x0Fu;
    } else if ((b & 0xF8u) == 0xF0u) {
      extra = 3;
      cp = b & 0x07u;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (p[i + k] & 0x3Fu);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(data), size);
}

// Keeps the first finding; later ones are usually its consequences.
class Findings {
 public:
  void expect(bool holds, std::string_view what) {
    if (!holds && first_.empty()) first_ = std::string(what);
  }
  const std::string& first() const { return first_; }

 private:
  std::string first_;
};

// What a fuzz target does with a check's answer: a finding is printed and the
// run aborted, which makes libFuzzer keep the input as a crash.
inline int report(const std::string& finding) {
  if (!finding.empty()) {
    std::printf("fuzz finding: %s\n", finding.c_str());
    std::fflush(stdout);
    std::abort();
  }
  return 0;
}

}  // namespace fennick::fuzz
