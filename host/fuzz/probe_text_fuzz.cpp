// libFuzzer entry point: a finding aborts the run (see fuzz_support.h).
#include "probe_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fennick::fuzz::report(fennick::fuzz::check_probe_text(fennick::fuzz::bytes_of(data, size)));
}
