#pragma once
// The text rules of a Windows path, in one place: either slash separates, a
// folder's trailing separators say nothing, and a program joins with one
// backslash. Text alone: nothing here asks the file system.
#include <string>
#include <string_view>

namespace fennick {

// '\' or '/': Windows takes either.
bool is_path_separator(wchar_t c);

// `folder` without the separators at its end ("C:\a\\" is "C:\a").
std::string without_trailing_separators(std::string folder);
std::wstring without_trailing_separators(std::wstring folder);

// What follows the last separator of `path` ("C:\a\b.exe": "b.exe"); all of
// it when it has none, empty when it ends in one.
std::wstring file_name(std::wstring_view path);

// What precedes the last separator of `path` ("C:\a\b.exe": "C:\a"); empty
// when it has none.
std::wstring parent_folder(std::wstring_view path);

// The last component of a folder, its trailing separators aside
// ("C:\rt\131.0\": "131.0").
std::string last_component(std::string folder);

// `folder`, its trailing separators removed, one backslash and `name`.
std::string join_path(std::string folder, std::string_view name);
std::wstring join_path(std::wstring folder, std::wstring_view name);

// "C:\x" or "C:/x": a drive letter, a colon and a separator. "C:x" is
// relative to that drive's current folder.
bool is_drive_absolute(std::wstring_view path);

// A path that names itself without the current folder's help: drive-absolute,
// or a network share ("\\server\share").
bool is_full_path(std::wstring_view path);

}  // namespace fennick
