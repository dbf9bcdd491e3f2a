// fennick.exe's resources as Windows itself reads them: the version API and
// the icon loader, not a text dump of the resource section.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell/webview2/window_icon.h"
#include "platform/win32/win32_util.h"
#include "version.h"
#include "win32_test_support.h"

namespace fennick {
namespace {

using testing::test_program_folder;

// The build puts the test program one folder below the application.
std::wstring application_path() { return test_program_folder() + L"\\..\\fennick.exe"; }

std::wstring version_string(const std::vector<unsigned char>& info, const wchar_t* name) {
  const std::wstring query = std::wstring(L"\\StringFileInfo\\000004B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) return L"<missing>";
  std::wstring text(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

TEST(Win32Resources, VersionInformation) {
  const std::wstring exe = application_path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<unsigned char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The project's one version, as the build wrote it for the program.
  const DWORD high = (FENNICK_VERSION_MAJOR << 16) | FENNICK_VERSION_MINOR, low = FENNICK_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);

  WORD* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0000);  // language neutral
  EXPECT_EQ(translation[1], 1200);    // Unicode

  EXPECT_EQ(version_string(info, L"ProductName"), L"fennick");
  EXPECT_EQ(version_string(info, L"ProductVersion"), L"" FENNICK_VERSION);
  EXPECT_EQ(version_string(info, L"FileVersion"), L"" FENNICK_VERSION);
}

// Loads the executable as data, so its resources can be read without running it.
class ApplicationImage : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.reset(
        LoadLibraryExW(application_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << GetLastError();
  }
  Module module_;
};

TEST_F(ApplicationImage, IconGroupHoldsSixPngImagesTheLoaderAccepts) {
  HRSRC group = FindResourceW(module_.get(), MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const unsigned char*>(LockResource(LoadResource(module_.get(), group)));
  ASSERT_NE(dir, nullptr);
  const auto word = [dir](std::size_t at) { return static_cast<unsigned>(dir[at] | (dir[at + 1] << 8)); };
  ASSERT_EQ(word(2), 1u);  // icons
  ASSERT_EQ(word(4), 6u);

  const unsigned sizes[] = {16, 24, 32, 48, 64, 256};
  for (std::size_t i = 0; i < 6; ++i) {
    const unsigned char* entry = dir + 6 + 14 * i;  // GRPICONDIRENTRY, packed
    const unsigned width = entry[0] == 0 ? 256u : entry[0];
    EXPECT_EQ(width, sizes[i]);
    EXPECT_EQ(static_cast<unsigned>(entry[4] | (entry[5] << 8)), 1u);   // planes
    EXPECT_EQ(static_cast<unsigned>(entry[6] | (entry[7] << 8)), 32u);  // bits
    const unsigned id = static_cast<unsigned>(entry[12] | (entry[13] << 8));

    HRSRC image = FindResourceW(module_.get(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
    ASSERT_NE(image, nullptr) << id;
    const DWORD bytes = SizeofResource(module_.get(), image);
    auto* data = static_cast<BYTE*>(LockResource(LoadResource(module_.get(), image)));
    ASSERT_GE(bytes, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data) + 1, 3), "PNG") << sizes[i];

    const wv2::Icon icon(CreateIconFromResourceEx(data, bytes, TRUE, 0x00030000, static_cast<int>(sizes[i]),
                                                  static_cast<int>(sizes[i]), LR_DEFAULTCOLOR));
    EXPECT_TRUE(icon) << "size " << sizes[i];
  }
}

TEST_F(ApplicationImage, OneManifestWithCommonControlsSixOnly) {
  HRSRC res = FindResourceW(module_.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(res, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module_.get(), res))),
                             SizeofResource(module_.get(), res));
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
  // One dependency only: nothing but the assembly identity it names.
  std::size_t identities = 0;
  for (auto at = manifest.find("<assemblyIdentity"); at != std::string::npos;
       at = manifest.find("<assemblyIdentity", at + 1)) {
    ++identities;
  }
  EXPECT_EQ(identities, 1u);
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
