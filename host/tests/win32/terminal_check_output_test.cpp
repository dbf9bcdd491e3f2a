// fennick-check.exe --output into a class's share under Wine, where the file
// code is Windows' own: the temporary files that killed runs left are swept
// unless a running check holds one open, a folder is refused before the
// check starts, and a rename that fails takes its temporary file along.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_output.h"
#include "platform/win32/wide.h"
#include "terminal_check.h"

namespace fennick {
namespace {

using namespace terminal_check;

std::vector<std::wstring> names_in(const fs::path& dir) {
  std::vector<std::wstring> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().wstring());
  std::sort(out.begin(), out.end());
  return out;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// As a running check holds its temporary file: open, with no delete sharing.
HANDLE hold(const fs::path& path, DWORD disposition) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

const std::string kPassed =
    check_scenario(page_state("passed", "Dein Ger\u00e4t erf\u00fcllt die Anforderungen", true));

TEST_F(TerminalCheck, SweepsTheTemporaryFilesNobodyHoldsOpen) {
  const fs::path share = folder_ / L"Klasse 3\u00e4";
  fs::create_directories(share);
  for (const wchar_t* name : {L"PC-01.json.fennick-a1b2c3.tmp", L"notes.tmp", L"PC-03.json.fennick-abc.tmp"}) {
    std::ofstream(share / name) << "";
  }
  const HANDLE held = hold(share / L"PC-02.json.fennick-held00.tmp", CREATE_NEW);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Started r = check({"--output", narrow((share / L"PC.json").wstring())}, kPassed);
  CloseHandle(held);
  EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
  EXPECT_EQ(names_in(share), (std::vector<std::wstring>{L"PC-02.json.fennick-held00.tmp", L"PC-03.json.fennick-abc.tmp",
                                                        L"PC.json", L"notes.tmp"}));
  EXPECT_EQ(json::parse(file_text(share / L"PC.json"))["passed"], true);
}

TEST_F(TerminalCheck, RefusesAFolderBeforeTheCheckStarts) {
  const fs::path share = folder_ / L"share";
  fs::create_directories(share);
  // (A trailing backslash would escape the quote around the argument.)
  for (const fs::path& target : {share, fs::path(share.wstring() + L"/")}) {
    const std::string named = narrow(target.wstring());
    const Started r = check({"--output", named}, kPassed);
    EXPECT_EQ(r.output.exit_code, 2u);
    EXPECT_EQ(r.output.out, "");
    EXPECT_EQ(r.output.err, "fennick-check: could not run: cannot write " + named + ": it is a folder, not a file\n");
    EXPECT_TRUE(r.events("create-controller").empty()) << "the check started";
    EXPECT_EQ(names_in(share), std::vector<std::wstring>{});
  }
}

// A collector has yesterday's document open (a spreadsheet, say), so it
// cannot be replaced: the rename fails, says so, and leaves no temporary file.
TEST_F(TerminalCheck, AFailedRenameSaysSoAndLeavesNoTemporaryFile) {
  const fs::path share = folder_ / L"share";
  fs::create_directories(share);
  const fs::path file = share / L"PC.json";
  std::ofstream(file, std::ios::binary) << "yesterday";
  const HANDLE open_elsewhere = hold(file, OPEN_EXISTING);
  ASSERT_NE(open_elsewhere, INVALID_HANDLE_VALUE);
  const Started r = check({"--output", narrow(file.wstring())}, kPassed);
  CloseHandle(open_elsewhere);
  EXPECT_EQ(r.output.exit_code, 2u);
  EXPECT_EQ(r.output.out, "");
  const std::string prefix =
      "fennick-check: the report could not be written: cannot rename " + narrow(file.wstring()) + ".fennick-";
  EXPECT_TRUE(r.output.err.starts_with(prefix)) << r.output.err;
  EXPECT_NE(r.output.err.find(".tmp to " + narrow(file.wstring()) + ": "), std::string::npos) << r.output.err;
  EXPECT_EQ(names_in(share), std::vector<std::wstring>{L"PC.json"});
  EXPECT_EQ(file_text(file), "yesterday");
}

}  // namespace
}  // namespace fennick
