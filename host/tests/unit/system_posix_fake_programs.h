#pragma once
// A temporary folder of small shell scripts standing in for the Windows tools,
// put at the front of PATH for the length of one test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <variant>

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

// A fake program's script and what a run of it gives back: the exit status
// and both outputs, each spelled out or, where it is too long to spell, as
// its length in bytes.
struct ScriptedRun {
  using Bytes = std::variant<std::string, std::size_t>;
  std::string body;
  std::uint32_t exit_code;
  Bytes out;
  Bytes err;
};

inline void expect_bytes(const char* stream, const std::string& got, const ScriptedRun::Bytes& wanted) {
  if (const auto* text = std::get_if<std::string>(&wanted)) {
    EXPECT_EQ(got, *text) << stream;
  } else {
    EXPECT_EQ(got.size(), std::get<std::size_t>(wanted)) << stream;
  }
}

// Each case's script written as the fake program `name` and run through
// `run` (the name in, a Result<ProcessOutput> out); what came back is
// compared with the case.
template <typename Run>
void expect_runs(const FakePrograms& fakes, const std::string& name, Run run, std::span<const ScriptedRun> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    fakes.add(name, c.body);
    const auto done = run(name);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(done.value().exit_code, c.exit_code);
    expect_bytes("standard output", done.value().out, c.out);
    expect_bytes("standard error", done.value().err, c.err);
  }
}

}  // namespace fennick::testing
