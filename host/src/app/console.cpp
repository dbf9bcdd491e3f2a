#include "app/console.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <string>

namespace fennick {
namespace {

// Everything goes out, or the rest is dropped when the reader is gone.
void write_bytes(int fd, std::string_view bytes) {
#ifdef _WIN32
  const HANDLE out = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
#else
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
#endif
}

#ifdef _WIN32
HANDLE console_handle(int fd) {
  const HANDLE h = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) ? h : nullptr;
}

void write_console(HANDLE console, std::string_view text) {
  if (text.empty()) return;
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  const wchar_t* at = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(console, at, left, &written, nullptr) || written == 0) return;
    at += written;
    left -= written;
  }
}
#endif

bool terminal(int fd) {
#ifdef _WIN32
  // _isatty also says yes for NUL, which is a character device but no console.
  return console_handle(fd) != nullptr;
#else
  return ::isatty(fd) == 1;
#endif
}

std::function<void(std::string_view)> sink_for(int fd) {
#ifdef _WIN32
  if (const HANDLE console = console_handle(fd)) {
    return [console](std::string_view text) { write_console(console, text); };
  }
#endif
  return [fd](std::string_view bytes) { write_bytes(fd, bytes); };
}

}  // namespace

std::size_t complete_utf8_prefix(std::string_view text) {
  // Only the last three bytes can belong to a sequence that is still open.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t needed = byte >= 0xF8 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? size - back : size;
  }
  return size;
}

Utf8Streambuf::~Utf8Streambuf() {
  if (!pending_.empty()) sink_(pending_);
}

Utf8Streambuf::int_type Utf8Streambuf::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) pending_.push_back(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

std::streamsize Utf8Streambuf::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  return n;
}

int Utf8Streambuf::sync() {
  const std::size_t ready = complete_utf8_prefix(pending_);
  sink_(std::string_view(pending_).substr(0, ready));
  pending_.erase(0, ready);
  return 0;
}

ConsoleStream::ConsoleStream(int fd) : std::ostream(nullptr), terminal_(terminal(fd)), buf_(sink_for(fd)) {
  rdbuf(&buf_);
}

}  // namespace fennick
