#pragma once
// A value or a Failure: a message for people, a kind for callers that must
// tell one failure from another, and the operating system's code where one
// caused it. Module borders hand errors over as values, never as exceptions,
// so the event loop cannot be unwound by a failing probe or request. A Result
// is never dropped unread: every function that returns one is nodiscard
// through the type, and a caller that really has no use for a failure says so
// with a cast to void.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace fennick {

// What a caller may have to tell apart, for it never reads the message to
// decide: the message is for people and may be worded anew.
enum class FailureKind {
  kOther,           // nothing a caller treats apart
  kNoDisplay,       // no display to open a window on
  kEngineMissing,   // no web engine is installed
  kEngineUnusable,  // the engine found cannot be used: named wrongly or too old
  kEngineBroken,    // the engine found could not be loaded or entered
};

struct Failure {
  std::string message;
  FailureKind kind = FailureKind::kOther;
  // The operating system's number for the error, where one caused it, for a
  // caller that must tell one reason from another without reading the text.
  std::optional<std::uint32_t> code = std::nullopt;

  // The same failure, its message led by what was being done: kind and code
  // stay as they were.
  Failure after(std::string_view context) const { return Failure{std::string(context) + message, kind, code}; }
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).message; }
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// "It worked" or why not, for the steps that have nothing to hand back:
// `return {};` is the success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }

  const std::string& error() const { return failure_.value().message; }
  const Failure& failure() const { return failure_.value(); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace fennick
