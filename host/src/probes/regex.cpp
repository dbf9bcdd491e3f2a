#include "probes/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <string>

namespace fennick {

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

namespace {

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

Regex::Regex(std::unique_ptr<Code> code) : code_(std::move(code)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::compile(std::string_view pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  auto code = std::make_unique<Code>();
  code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                             &error_code, &error_offset, nullptr);
  if (code->code == nullptr) {
    std::array<PCRE2_UCHAR, 256> text{};
    pcre2_get_error_message(error_code, text.data(), text.size());
    return Failure{"invalid pattern at offset " + std::to_string(error_offset) + ": " +
                   reinterpret_cast<const char*>(text.data())};
  }
  return Regex(std::move(code));
}

std::optional<RegexMatch> Regex::find(std::string_view subject) const {
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code_->code, nullptr));
  if (!data) return std::nullopt;
  // An empty view may carry a null pointer, which the engine refuses.
  const char* bytes = subject.data() != nullptr ? subject.data() : "";
  const int rc =
      pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(bytes), subject.size(), 0, 0, data.get(), nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  return RegexMatch{ovector[0], ovector[1] - ovector[0]};
}

}  // namespace fennick
