// The text rules of a Windows path: separators, components, joining and
// what counts as a full path.
#ifdef _WIN32

#include "platform/win32/path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/win32/wide.h"

namespace fennick {
namespace {

TEST(WindowsPath, ComponentsOfAPath) {
  const struct {
    std::wstring_view path;
    std::wstring_view without_trailing;  // either separator, any number of them
    std::wstring_view name;
    std::wstring_view parent;
    std::wstring_view last;  // the last component, trailing separators aside
  } cases[] = {
      {L"C:\\Program Files\\fennick.exe", L"C:\\Program Files\\fennick.exe", L"fennick.exe", L"C:\\Program Files",
       L"fennick.exe"},
      {L"C:/a/b.exe", L"C:/a/b.exe", L"b.exe", L"C:/a", L"b.exe"},
      {L"C:\\rt/131.0.2903.70\\", L"C:\\rt/131.0.2903.70", L"", L"C:\\rt/131.0.2903.70", L"131.0.2903.70"},
      {L"C:\\rt\\131.0\\/\\", L"C:\\rt\\131.0", L"", L"C:\\rt\\131.0\\/", L"131.0"},
      {L"fennick.exe", L"fennick.exe", L"fennick.exe", L"", L"fennick.exe"},
      {L"C:\\fennick.exe", L"C:\\fennick.exe", L"fennick.exe", L"C:", L"fennick.exe"},
      {L"\\\\", L"", L"", L"\\", L""},
      {L"", L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    const std::string path = narrow(c.path);
    EXPECT_EQ(without_trailing_separators(std::wstring(c.path)), c.without_trailing) << path;
    EXPECT_EQ(without_trailing_separators(path), narrow(c.without_trailing)) << path;
    EXPECT_EQ(file_name(c.path), c.name) << path;
    EXPECT_EQ(parent_folder(c.path), c.parent) << path;
    EXPECT_EQ(last_component(path), narrow(c.last)) << path;
  }
}

TEST(WindowsPath, JoinsWithOneBackslash) {
  const struct {
    std::wstring_view folder;
    std::wstring_view name;
    std::wstring_view expected;
  } cases[] = {
      {L"C:\\Users\\Ana\\AppData\\Local", L"fennick", L"C:\\Users\\Ana\\AppData\\Local\\fennick"},
      {L"C:\\Users\\Ana\\AppData\\Local\\", L"fennick", L"C:\\Users\\Ana\\AppData\\Local\\fennick"},
      {L"C:\\Windows\\System32/", L"cmd.exe", L"C:\\Windows\\System32\\cmd.exe"},
      {L"C:\\rt\\\\", L"EBWebView\\x64", L"C:\\rt\\EBWebView\\x64"},
      {L"C:\\", L"x", L"C:\\x"},
      {L"\\\\server\\share", L"rt", L"\\\\server\\share\\rt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_path(std::wstring(c.folder), c.name), c.expected) << narrow(c.folder);
    EXPECT_EQ(join_path(narrow(c.folder), narrow(c.name)), narrow(c.expected)) << narrow(c.folder);
  }
}

TEST(WindowsPath, AFullPathNeedsNoCurrentFolder) {
  const struct {
    std::wstring_view path;
    bool drive_absolute;
    bool full;
  } cases[] = {
      {L"C:\\Program Files\\x", true, true},
      {L"z:/runtime", true, true},
      {L"\\\\server\\share\\rt", false, true},
      {L"//server/share/rt", false, true},
      {L"\\\\?\\C:\\x", false, true},
      {L"runtime", false, false},
      {L".\\runtime", false, false},
      {L"..\\runtime", false, false},
      {L"C:runtime", false, false},
      {L"C:", false, false},
      {L"\\runtime", false, false},
      {L"\\\\", false, false},
      {L"\\\\\\x", false, false},
      {L"1:\\x", false, false},
      {L"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_drive_absolute(c.path), c.drive_absolute) << narrow(c.path);
    EXPECT_EQ(is_full_path(c.path), c.full) << narrow(c.path);
  }
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
