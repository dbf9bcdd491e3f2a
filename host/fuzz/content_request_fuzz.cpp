// libFuzzer entry point: a finding aborts the run (see fuzz_support.h).
#include "content_request.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fennick::fuzz::report(fennick::fuzz::check_content_request(fennick::fuzz::bytes_of(data, size)));
}
