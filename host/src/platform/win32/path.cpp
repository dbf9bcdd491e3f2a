#include "platform/win32/path.h"

#include <utility>

namespace fennick {
namespace {

template <class String>
String strip_trailing_separators(String folder) {
  while (!folder.empty() && is_path_separator(static_cast<wchar_t>(folder.back()))) folder.pop_back();
  return folder;
}

template <class View>
typename View::size_type last_separator(View path) {
  for (auto i = path.size(); i > 0; --i) {
    if (is_path_separator(static_cast<wchar_t>(path[i - 1]))) return i - 1;
  }
  return View::npos;
}

}  // namespace

bool is_path_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::string without_trailing_separators(std::string folder) { return strip_trailing_separators(std::move(folder)); }

std::wstring without_trailing_separators(std::wstring folder) { return strip_trailing_separators(std::move(folder)); }

std::wstring file_name(std::wstring_view path) {
  const auto separator = last_separator(path);
  return std::wstring(separator == std::wstring_view::npos ? path : path.substr(separator + 1));
}

std::wstring parent_folder(std::wstring_view path) {
  const auto separator = last_separator(path);
  return separator == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, separator));
}

std::string last_component(std::string folder) {
  folder = without_trailing_separators(std::move(folder));
  const auto separator = last_separator(std::string_view(folder));
  return separator == std::string_view::npos ? folder : folder.substr(separator + 1);
}

std::string join_path(std::string folder, std::string_view name) {
  folder = without_trailing_separators(std::move(folder));
  folder += '\\';
  folder += name;
  return folder;
}

std::wstring join_path(std::wstring folder, std::wstring_view name) {
  folder = without_trailing_separators(std::move(folder));
  folder += L'\\';
  folder += name;
  return folder;
}

bool is_drive_absolute(std::wstring_view path) {
  if (path.size() < 3 || path[1] != L':' || !is_path_separator(path[2])) return false;
  const wchar_t drive = path[0];
  return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
}

bool is_full_path(std::wstring_view path) {
  if (is_drive_absolute(path)) return true;
  return path.size() >= 3 && is_path_separator(path[0]) && is_path_separator(path[1]) && !is_path_separator(path[2]);
}

}  // namespace fennick
