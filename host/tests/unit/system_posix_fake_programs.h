#pragma once
// A temporary folder of small shell scripts standing in for the Windows tools,
// put at the front of PATH for the length of one test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scoped_environment.h"

namespace fennick::testing {

class FakePrograms {
 public:
  // With `keep_system_path`, /usr/bin and /bin follow the folder so scripts
  // can use ordinary tools; without, only the folder is searched.
  explicit FakePrograms(bool keep_system_path = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fennick-fakes-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    path_.set("PATH", dir_.string() + (keep_system_path ? ":/usr/bin:/bin" : ""));
  }
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;
  ~FakePrograms() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::filesystem::path& dir() const { return dir_; }

  // Writes `dir()/name` as a /bin/sh script with `body`.
  std::filesystem::path add(const std::string& name, const std::string& body, mode_t mode = 0755) const {
    return write(dir_ / name, body, mode);
  }

  static std::filesystem::path write(const std::filesystem::path& file, const std::string& body, mode_t mode = 0755) {
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << "#!/bin/sh\n" << body << "\n";
    }
    ::chmod(file.c_str(), mode);
    return file;
  }

 private:
  std::filesystem::path dir_;
  ScopedEnvironment path_;
};

}  // namespace fennick::testing
