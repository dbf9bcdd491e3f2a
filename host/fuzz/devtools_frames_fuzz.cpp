// libFuzzer entry point: a finding prints what went wrong and aborts, which
// makes libFuzzer keep the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "devtools_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string finding = fennick::fuzz::check_devtools_frames(fennick::fuzz::bytes_of(data, size));
  if (!finding.empty()) {
    std::printf("fuzz finding: %s\n", finding.c_str());
    std::fflush(stdout);
    std::abort();
  }
  return 0;
}
