// Bodies travel base64-encoded over the DevTools pipe; every length class of
// the last group must survive the trip.
#ifndef _WIN32
#include <gtest/gtest.h>

#include "shell/chromium/base64.h"

namespace fennick::chromium {
namespace {

TEST(Base64, EncodesWithPaddingAndRoundTrips) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\x00\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(plain), encoded);
    EXPECT_EQ(base64_decode(encoded), plain);
  }
  std::string all;
  for (int i = 0; i < 256 * 3 + 1; ++i) all.push_back(static_cast<char>(i * 7));
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

}  // namespace
}  // namespace fennick::chromium
#endif
