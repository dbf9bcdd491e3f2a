// What both programs import when Windows loads them, read from their import
// tables: only libraries Windows always takes from the system folder (its
// KnownDLLs), so none can be planted beside a program lying in Downloads.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "win32_test_support.h"

namespace fennick {
namespace {

// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs of Windows
// 10 and 11, plus the two every process has loaded before it starts.
const std::set<std::string> kKnownDlls = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",      "difxapi.dll",
    "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",    "kernel32.dll",   "msctf.dll",
    "msvcrt.dll",   "normaliz.dll", "nsi.dll",      "ole32.dll",    "oleaut32.dll",   "psapi.dll",
    "rpcrt4.dll",   "sechost.dll",  "setupapi.dll", "shcore.dll",   "shell32.dll",    "shlwapi.dll",
    "user32.dll",   "wldap32.dll",  "ws2_32.dll",   "ntdll.dll",    "kernelbase.dll",
};

// The names in a PE32+ file's import and delay-import tables, lower case;
// nothing when the file is not one.
class ImportTable {
 public:
  static std::optional<std::vector<std::string>> read(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    ImportTable pe{std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    return pe.names();
  }

 private:
  explicit ImportTable(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

  template <typename T>
  std::optional<T> at(std::size_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  // The file offset of a virtual address, through the section that holds it.
  std::optional<std::size_t> offset_of(std::uint32_t rva) const {
    for (const auto& section : sections_) {
      if (rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData) {
        return std::size_t{section.PointerToRawData} + (rva - section.VirtualAddress);
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> name_at(std::uint32_t rva) const {
    const auto offset = offset_of(rva);
    if (!offset) return std::nullopt;
    const auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(*offset);
    const auto end = std::find(start, bytes_.end(), '\0');
    if (end == bytes_.end()) return std::nullopt;
    std::string name(start, end);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }

  std::optional<std::vector<std::string>> names() {
    const auto dos = at<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return std::nullopt;
    const auto nt = at<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      return std::nullopt;
    }
    const std::size_t first_section = static_cast<std::size_t>(dos->e_lfanew) +
                                      offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                      nt->FileHeader.SizeOfOptionalHeader;
    for (std::size_t i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const auto section = at<IMAGE_SECTION_HEADER>(first_section + i * sizeof(IMAGE_SECTION_HEADER));
      if (!section) return std::nullopt;
      sections_.push_back(*section);
    }
    std::vector<std::string> out;
    const auto& directories = nt->OptionalHeader.DataDirectory;
    // Each table is a row of descriptors ending in an empty one.
    if (const auto start = offset_of(directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress)) {
      if (!add_names(*start, &IMAGE_IMPORT_DESCRIPTOR::Name, out)) return std::nullopt;
    }
    if (directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress != 0) {
      const auto start = offset_of(directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress);
      if (!start || !add_names(*start, &IMAGE_DELAYLOAD_DESCRIPTOR::DllNameRVA, out)) return std::nullopt;
    }
    return out;
  }

  // Adds the library names of a table that starts at file offset `start`:
  // a row of descriptors, each naming its library at `name`, ending in one
  // whose `name` is 0. False when the row or a name runs off the file.
  template <typename Descriptor>
  bool add_names(std::size_t start, DWORD Descriptor::*name, std::vector<std::string>& out) const {
    for (std::size_t at_row = start;; at_row += sizeof(Descriptor)) {
      const auto row = at<Descriptor>(at_row);
      if (!row) return false;
      if ((*row).*name == 0) return true;
      const auto library = name_at((*row).*name);
      if (!library) return false;
      out.push_back(*library);
    }
  }

  std::vector<char> bytes_;
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

TEST(Win32Imports, BothProgramsImportOnlyLibrariesWindowsTakesFromTheSystemFolder) {
  for (const wchar_t* program : {L"fennick.exe", L"fennick-check.exe"}) {
    SCOPED_TRACE(narrow(program));
    const auto names = ImportTable::read(testing::test_program_folder() + L"\\..\\" + program);
    ASSERT_TRUE(names.has_value()) << "not a 64-bit program";
    // Every program needs kernel32 at least; none read means a broken reader.
    EXPECT_NE(std::find(names->begin(), names->end(), "kernel32.dll"), names->end());
    for (const auto& name : *names) EXPECT_TRUE(kKnownDlls.contains(name)) << name << " can be planted";
  }
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
