#pragma once
// The engine's log: one JSON object a line, appended to the file that
// FENNICK_TEST_ENGINE_LOG names (no log without it); the tests read it.
#include <windows.h>

#include <string>
#include <string_view>

#include "text.h"

namespace fennick::wv2::engine {

// One log line: {"event":..., more members}, written when it goes.
class Line {
 public:
  explicit Line(std::string_view event) { text_ = "{\"event\":" + json_string(event); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line();

  Line& str(std::string_view key, std::string_view value) { return raw(key, json_string(value)); }
  Line& str(std::string_view key, const wchar_t* value) {
    return value == nullptr ? raw(key, "null") : str(key, narrow(value));
  }
  Line& num(std::string_view key, long long value) { return raw(key, std::to_string(value)); }
  Line& flag(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
  Line& raw(std::string_view key, std::string_view json) {
    text_ += ",";
    text_ += json_string(key);
    text_ += ":";
    text_ += json;
    return *this;
  }

 private:
  std::string text_;
};

// [left, top, right, bottom]
std::string rect_json(const RECT& r);

// The window's title and client size, where it is and what kind it is,
// against the whole virtual screen: "window" and "screen" as [left, top,
// right, bottom], and the DPI the window is drawn at.
void describe_window(Line& line, HWND hwnd);

}  // namespace fennick::wv2::engine
