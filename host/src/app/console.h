#pragma once
// fennick-check's two output streams. Text is UTF-8 throughout the program;
// a pipe or a file receives it as it is, while a Windows console receives it
// as UTF-16 through WriteConsoleW, since the console would otherwise read the
// bytes in its own code page and show "GerÃ¤te" for "Geräte".
#include <cstddef>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace fennick {

// How many leading bytes of `text` end on a UTF-8 sequence boundary: what can
// be converted now, with the rest kept for the next write.
std::size_t complete_utf8_prefix(std::string_view text);

// Collects what is written and hands it on at each flush, cut at a UTF-8
// boundary, to `sink`.
class Utf8Streambuf final : public std::streambuf {
 public:
  explicit Utf8Streambuf(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}
  ~Utf8Streambuf() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::function<void(std::string_view)> sink_;
  std::string pending_;
};

// The process's standard output (fd 1) or standard error (fd 2).
class ConsoleStream final : public std::ostream {
 public:
  explicit ConsoleStream(int fd);
  // Whether the stream is a terminal (a Windows console, or a tty), which is
  // where a progress line belongs.
  bool is_terminal() const { return terminal_; }

 private:
  bool terminal_;
  Utf8Streambuf buf_;
};

}  // namespace fennick
