// Dotted version numbers, compared as the runtime lookup compares them.
#include "common/version.h"

#include <gtest/gtest.h>

#include <string>

namespace fennick {
namespace {

TEST(Version, ComparesAsNumbersPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"131.0.2903.70", "86.0.616.0", 1}, {"86.0.616.0", "86.0.616.0", 0}, {"86.0.615.99", "86.0.616.0", -1},
      {"80.0.361.111", "86.0.616.0", -1}, {"86.0.616", "86.0.616.0", 0},   {"86.0.616.1", "86.0.616", 1},
      {"100.0.0.0", "99.9.9.9", 1},       {"", "86.0.616.0", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;

  // Many parts, as anyone able to write the registry value may set: decided
  // by the last one (it used to take seconds, the parts counted afresh each time).
  std::string many;
  for (int i = 0; i < 80000; ++i) many += "1.";
  EXPECT_EQ(compare_versions(many + "2", many + "1"), 1);
  EXPECT_EQ(compare_versions(many, many + "0"), 0);
  EXPECT_EQ(compare_versions(std::string(80000, '.'), "86.0.616.0"), -1);
}

}  // namespace
}  // namespace fennick
