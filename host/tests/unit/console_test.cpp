// fennick-check's output streams hand text on at each flush, cut only between
// UTF-8 sequences, so that a Windows console's UTF-16 conversion never sees
// half a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/console.h"

namespace fennick {
namespace {

TEST(Console, CompletePrefixEndsBetweenSequences) {
  struct Case {
    std::string text;
    std::size_t complete;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"Ger\xc3\xa4", 5},        // ä whole
      {"Ger\xc3", 3},            // ä's lead byte alone waits
      {"\xe2\x80", 0},           // two of the three bytes of "…"
      {"x\xe2\x80\xa6", 4},      // "…" whole
      {"x\xf0\x9f\x98", 1},      // three of the four bytes of an emoji
      {"x\xf0\x9f\x98\xae", 5},  // the emoji whole
      {"x\x80", 2},              // a stray continuation byte is not held back
      {"x\xff", 2},              // nor a byte that starts nothing
      {"\x80\x80\x80\x80", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(complete_utf8_prefix(c.text), c.complete) << ::testing::PrintToString(c.text);
}

TEST(Console, FlushHandsOnWholeCharactersOnly) {
  std::vector<std::string> written;
  {
    Utf8Streambuf buf([&written](std::string_view text) { written.emplace_back(text); });
    std::ostream out(&buf);
    out << "Pr\xc3" << std::flush;  // "Prü", cut inside the ü
    out << "\xbc"
           "fung\n"
        << std::flush;
    out << "Check l\xc3\xa4uft \xe2";  // left unflushed, cut inside "…"
  }
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], "Pr");
  EXPECT_EQ(written[1],
            "\xc3\xbc"
            "fung\n");
  EXPECT_EQ(written[2], "Check l\xc3\xa4uft \xe2");  // at the end, what is left goes out as it is
}

}  // namespace
}  // namespace fennick
