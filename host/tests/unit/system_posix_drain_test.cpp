// The runner's drain against children that misbehave with their streams: one
// that floods standard error while standard output stays silent, and ones that
// close standard output early and keep running. Neither may stall the drain,
// and nothing written may be lost.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "system/posix/posix_system.h"
#include "system_posix_fake_programs.h"

namespace fennick {
namespace {

using namespace std::chrono_literals;
using testing::FakePrograms;
using testing::ScriptedRun;

// A stalled drain would hang the whole suite; past a generous limit the run
// is reported as a failure instead.
Result<ProcessOutput> run_or_give_up(const std::string& program) {
  std::packaged_task<Result<ProcessOutput>()> task([program] { return NativeSystem().run_hidden(program, {}); });
  auto result = task.get_future();
  std::thread(std::move(task)).detach();
  if (result.wait_for(120s) != std::future_status::ready) {
    std::fprintf(stderr, "the drain of %s stalled\n", program.c_str());
    std::abort();
  }
  return result.get();
}

TEST(PosixDrainTest, EndlessStandardErrorWhileStandardOutputStaysEmpty) {
  constexpr std::size_t kSize = 16u * 1024 * 1024;  // 256 times what a pipe holds
  const std::string line = "0123456789abcdef\n";
  FakePrograms fakes;
  fakes.add("flood", "yes 0123456789abcdef | head -c " + std::to_string(kSize) + " >&2");
  const auto run = run_or_give_up("flood");
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().exit_code, 0u);
  EXPECT_EQ(run.value().out, "");
  const std::string& err = run.value().err;
  ASSERT_EQ(err.size(), kSize);
  // Every byte in its place: nothing dropped, doubled or reordered.
  std::size_t misplaced = 0;
  for (std::size_t i = 0; i < err.size(); ++i) misplaced += err[i] != line[i % line.size()];
  EXPECT_EQ(misplaced, 0u);
}

TEST(PosixDrainTest, ChildThatClosesStandardOutputEarlyAndKeepsRunning) {
  const ScriptedRun cases[] = {
      // Standard error stays open until the end.
      {"printf early; exec 1>&-; sleep 1; printf late >&2; exit 7", 7, "early", 4u},
      // Both closed: the drain is over at once, the wait still sees the end.
      {"printf early; exec 1>&- 2>&-; sleep 1; exit 4", 4, "early", 0u},
      // Standard output closed, then a flood on standard error.
      {"exec 1>&-; sleep 0.2; head -c 10485760 /dev/zero >&2; sleep 0.2", 0, "", 10485760u},
  };
  FakePrograms fakes;
  expect_runs(fakes, "closer", run_or_give_up, cases);
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
