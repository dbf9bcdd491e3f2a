// The temporary profile the terminal check takes while the window holds the
// real one: open to its user alone, and removed without following a link
// that something placed inside it to a folder elsewhere.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <optional>
#include <string>

#include "shell/webview2/profile.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick::wv2 {
namespace {

std::wstring temp_folder() {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  return temp;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Where Wine keeps a Windows path on the Unix side; nothing on Windows.
std::optional<std::string> unix_path_of(const std::wstring& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::nullopt;
  char* unix_path = convert(path.c_str());
  if (unix_path == nullptr) return std::nullopt;
  std::string out = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

// A link at `link` to the folder `target`: a symbolic link where the system
// makes one; under Wine, whose call does nothing, the Unix link that Wine
// reports as a reparse point, made by the host's own ln.
bool make_folder_link(const std::wstring& link, const std::wstring& target) {
  const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  const auto is_link = [&] {
    const DWORD a = GetFileAttributesW(link.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  };
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && is_link()) return true;
  const auto unix_target = unix_path_of(target);
  const auto unix_link = unix_path_of(link);
  if (!unix_target || !unix_link) return false;
  std::wstring line = L"ln -s " + widen(*unix_target) + L" " + widen(*unix_link);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return false;
  }
  const Handle process(pi.hProcess);
  const Handle thread(pi.hThread);
  WaitForSingleObject(process.get(), 10000);
  // Wine cannot always wait for a Unix process: its handle may be signalled
  // before `ln` has run, so the link itself is what is waited for.
  for (int round = 0; round < 200 && !is_link(); ++round) Sleep(50);
  return is_link();
}

void write_file(const std::wstring& path) { std::ofstream(path.c_str(), std::ios::binary) << "data"; }

class TemporaryProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    wanted_ = temp_folder() + L"fennick-wanted-" + tag;
    outside_ = temp_folder() + L"fennick-outside-" + tag;
    auto held = Profile::take(wanted_, false);
    ASSERT_TRUE(held.ok()) << held.error();
    holder_.emplace(std::move(held).value());
    auto own = Profile::take(wanted_, true);
    ASSERT_TRUE(own.ok()) << own.error();
    own_.emplace(std::move(own).value());
    ASSERT_NE(own_->dir(), wanted_);
  }
  void TearDown() override {
    own_.reset();
    holder_.reset();
    remove_folder_tree(wanted_);
    remove_folder_tree(outside_);
  }

  std::wstring wanted_, outside_;
  std::optional<Profile> holder_, own_;
};

// A folder set by an administrator may lie several missing folders deep: all
// of them are made, and the profile is taken there.
TEST(Profile, MakesTheFoldersAboveTheWantedOne) {
  const std::wstring top = temp_folder() + L"fennick-nested-" + std::to_wstring(GetCurrentProcessId());
  remove_folder_tree(top);
  const std::wstring wanted = top + L"\\a/b\\profile";
  {
    auto taken = Profile::take(wanted, false);
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_EQ(taken.value().dir(), wanted);
    EXPECT_FALSE(taken.value().temporary());
    const DWORD attributes = GetFileAttributesW(wanted.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Held: another view that needs a folder of its own gets a temporary one.
    auto other = Profile::take(wanted, true);
    ASSERT_TRUE(other.ok()) << other.error();
    EXPECT_TRUE(other.value().temporary());
  }
  remove_folder_tree(top);
}

TEST_F(TemporaryProfile, IsOpenToItsUserAlone) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(own_->dir().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, &raw),
            static_cast<DWORD>(ERROR_SUCCESS));
  const LocalMemory<void> descriptor(raw);
  ASSERT_NE(dacl, nullptr);

  HANDLE raw_token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token));
  const Handle token(raw_token);
  unsigned char user[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size));
  const PSID self = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
  unsigned char system_sid[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system_sid;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size));

  // Windows keeps the one entry given; Wine maps it to the folder's Unix mode
  // and reports the system account beside the owner. Nobody else is let in.
  bool user_allowed = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(sid, &text);
    const LocalMemory<wchar_t> named(text);
    EXPECT_TRUE(EqualSid(sid, self) || EqualSid(sid, system_sid)) << "also allowed: " << narrow(named.get());
    user_allowed |= EqualSid(sid, self) != FALSE;
  }
  EXPECT_TRUE(user_allowed);
}

TEST_F(TemporaryProfile, IsRemovedWithoutFollowingALinkInside) {
  ASSERT_TRUE(CreateDirectoryW(outside_.c_str(), nullptr));
  write_file(outside_ + L"\\keep.txt");
  const std::wstring dir = own_->dir();
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\Default").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\Default\\Cache").c_str(), nullptr));
  write_file(dir + L"\\Default\\Cache\\data_0");
  write_file(dir + L"\\Local State");
  SetFileAttributesW((dir + L"\\Local State").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(make_folder_link(dir + L"\\Default\\Cache\\link", outside_));

  own_.reset();
  EXPECT_TRUE(exists(outside_ + L"\\keep.txt")) << "the removal followed the link";
  EXPECT_FALSE(exists(dir + L"\\Default\\Cache\\data_0"));
  EXPECT_FALSE(exists(dir + L"\\Local State"));
  // Windows removes the link as a link. Wine 8 cannot remove a link to a
  // folder through the system's calls at all, so there it stays behind.
  if (unix_path_of(dir)) {
    EXPECT_TRUE(!exists(dir) || exists(dir + L"\\Default\\Cache\\link"));
  } else {
    EXPECT_FALSE(exists(dir));
  }
}

}  // namespace
}  // namespace fennick::wv2

#endif  // _WIN32
