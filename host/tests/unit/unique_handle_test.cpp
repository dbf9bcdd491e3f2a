// The one owner of operating-system resources, on a resource kind of our own
// that records what it gives back, so every path is seen on every platform.
#include "common/unique_handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "common/result.h"

namespace fennick {
namespace {

std::vector<int> released;

void give_back(int value) { released.push_back(value); }

using Counted = UniqueHandle<HandleTraits<int, &give_back, -1>>;

// Two values mean "nothing", as null and INVALID_HANDLE_VALUE do on Windows.
struct TwoEmpties {
  using type = int;
  static int empty() { return 0; }
  static bool valid(int value) { return value != 0 && value != -1; }
  static void release(int value) { released.push_back(value); }
};

struct Case {
  std::string name;
  std::function<void()> run;  // checks the state along the way itself
  std::vector<int> released;  // all given back, once every owner is gone
};

TEST(UniqueHandle, GivesEveryResourceBackExactlyOnce) {
  const Case cases[] = {
      {"empty owner",
       [] {
         Counted none;
         EXPECT_FALSE(none);
         EXPECT_EQ(none.get(), -1);
       },
       {}},
      {"end of scope",
       [] {
         Counted one(7);
         EXPECT_TRUE(one);
         EXPECT_EQ(one.get(), 7);
       },
       {7}},
      {"move construction",
       [] {
         Counted from(7);
         Counted to(std::move(from));
         EXPECT_FALSE(from);
         EXPECT_EQ(to.get(), 7);
       },
       {7}},
      {"move assignment gives back the old one",
       [] {
         Counted from(7);
         Counted to(8);
         to = std::move(from);
         EXPECT_EQ(released, std::vector<int>{8});
         EXPECT_EQ(to.get(), 7);
         EXPECT_EQ(from.get(), -1);
       },
       {8, 7}},
      {"self move assignment keeps it",
       [] {
         Counted one(7);
         Counted& alias = one;
         one = std::move(alias);
         EXPECT_TRUE(released.empty());
         EXPECT_EQ(one.get(), 7);
       },
       {7}},
      {"release hands it over",
       [] {
         Counted one(7);
         EXPECT_EQ(one.release(), 7);
         EXPECT_FALSE(one);
       },
       {}},
      {"reset to another",
       [] {
         Counted one(7);
         one.reset(8);
         EXPECT_EQ(released, std::vector<int>{7});
         one.reset();
         one.reset();  // a second reset finds nothing to give back
         EXPECT_FALSE(one);
       },
       {7, 8}},
      {"put gives back before it is filled",
       [] {
         Counted one(7);
         int* slot = one.put();
         EXPECT_EQ(released, std::vector<int>{7});
         *slot = 9;
         EXPECT_EQ(one.get(), 9);
       },
       {7, 9}},
      {"either empty value owns nothing",
       [] {
         UniqueHandle<TwoEmpties> zero(0);
         UniqueHandle<TwoEmpties> minus_one(-1);
         UniqueHandle<TwoEmpties> real(5);
         EXPECT_FALSE(zero);
         EXPECT_FALSE(minus_one);
         EXPECT_TRUE(real);
       },
       {5}},
  };
  for (const auto& c : cases) {
    released.clear();
    c.run();
    EXPECT_EQ(released, c.released) << c.name;
  }
}

TEST(UniqueHandle, IsMoveOnly) {
  static_assert(!std::is_copy_constructible_v<Counted>);
  static_assert(!std::is_copy_assignable_v<Counted>);
  static_assert(std::is_nothrow_move_constructible_v<Counted>);
  static_assert(std::is_nothrow_move_assignable_v<Counted>);
  // Travels inside a result without being given back on the way.
  released.clear();
  {
    Result<Counted> held = Counted(7);
    ASSERT_TRUE(held.ok());
    Counted taken = std::move(held).value();
    EXPECT_TRUE(released.empty());
  }
  EXPECT_EQ(released, std::vector<int>{7});
}

}  // namespace
}  // namespace fennick
