// "It worked" and "why not" as values, with the system's number where one
// caused the failure.
#include "common/result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace fennick {
namespace {

Result<void> step(bool works) {
  // The Failure turns into the Result by implicit conversion, so a function can return either
  // outcome directly.
  if (!works) return Failure{"the disk is full", FailureKind::kOther, 28};
  return {};
}

TEST(Result, VoidIsSuccessOrTheFailureWithItsCode) {
  const Result<void> done = step(true);
  EXPECT_TRUE(done.ok());
  EXPECT_TRUE(done);

  const Result<void> refused = step(false);
  // ASSERT, not EXPECT: the lines below read the failure, which only a refused result has.
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the disk is full");
  EXPECT_EQ(refused.failure().code, std::optional<std::uint32_t>(28));
}

TEST(Result, AFailureFromTextAloneHasNoCodeAndPassesOnUnchanged) {
  const Result<int> parsed = Failure{"not a number"};
  // A missing code is nullopt, which stays distinct from a code of 0.
  EXPECT_EQ(parsed.failure().code, std::nullopt);
  // The failure crosses from Result<int> to Result<std::string>: the value types differ, yet text
  // and code 5 arrive intact.
  const Result<std::string> forwarded = Result<int>(Failure{"denied", FailureKind::kOther, 5}).failure();
  EXPECT_EQ(forwarded.error(), "denied");
  EXPECT_EQ(forwarded.failure().code, std::optional<std::uint32_t>(5));
}

TEST(Result, WordsAddedInFrontKeepKindAndCode) {
  const Failure inner{"no such file", FailureKind::kEngineBroken, 2};
  // The prefix brings its own colon and space, since after() joins the two texts without a
  // separator.
  const Failure told = inner.after("the engine could not be loaded: ");
  EXPECT_EQ(told.message, "the engine could not be loaded: no such file");
  EXPECT_EQ(told.kind, FailureKind::kEngineBroken);
  EXPECT_EQ(told.code, std::optional<std::uint32_t>(2));
}

}  // namespace
}  // namespace fennick
