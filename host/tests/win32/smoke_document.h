#pragma once
// fennick_smoke.exe's checks of what fennick-check wrote: its JSON document,
// the CSV of the same machine, and the device ID row alone. Each prints one
// line and returns 0, or 1 after a "FAILED:" line naming the step.
#include <cstdio>
#include <string>

namespace fennick::smoke {

inline int failed(const std::string& step, const std::string& why) {
  std::printf("FAILED: %s: %s\n", step.c_str(), why.c_str());
  std::fflush(stdout);
  return 1;
}

inline void ok(const std::string& what) {
  std::printf("ok: %s\n", what.c_str());
  std::fflush(stdout);
}

// `status`: fennick-check's exit status for `json`, or -1 when not known.
int document_step(const std::wstring& json, const std::wstring& csv, int status);
int device_id_step(const std::wstring& json);

}  // namespace fennick::smoke
