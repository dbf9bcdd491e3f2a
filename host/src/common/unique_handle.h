#pragma once
// The one owner of an operating-system resource: a descriptor, a process, a
// kernel or registry handle, a loaded module. Each kind is described by a
// traits type, so the owner itself stays free of any platform header:
//
//   struct Traits {
//     using type = ...;                  // the raw handle
//     static type empty();               // what "owns nothing" holds
//     static void release(type value);   // gives the resource back
//     static bool valid(type value);     // optional: when a kind has more than
//                                        // one "nothing" (Win32's null and
//                                        // INVALID_HANDLE_VALUE)
//   };
//
// A function may hand out INVALID_HANDLE_VALUE, and that is no constant
// expression, so the empty value is a function rather than a template argument.
#include <utility>

namespace fennick {

template <class Traits>
class UniqueHandle {
 public:
  using type = typename Traits::type;

  UniqueHandle() noexcept : value_(Traits::empty()) {}
  explicit UniqueHandle(type value) noexcept : value_(value) {}
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  type get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return owns(value_); }

  // Hands the resource over: this object no longer gives it back.
  [[nodiscard]] type release() noexcept { return std::exchange(value_, Traits::empty()); }

  // Gives back what is held, then holds `value`.
  void reset(type value = Traits::empty()) noexcept {
    const type old = std::exchange(value_, value);
    if (owns(old)) Traits::release(old);
  }

  // For the calls that return a new handle through a pointer: what was held
  // is given back first, so nothing leaks when the object is reused.
  type* put() noexcept {
    reset();
    return &value_;
  }

 private:
  static bool owns(type value) noexcept {
    if constexpr (requires { Traits::valid(value); }) {
      return Traits::valid(value);
    } else {
      return value != Traits::empty();
    }
  }

  type value_;
};

// Traits for a kind whose empty value and release function are constants,
// such as a descriptor: HandleTraits<int, &::close, -1>.
template <class T, auto Release, T Empty>
struct HandleTraits {
  using type = T;
  static constexpr T empty() noexcept { return Empty; }
  static void release(T value) noexcept { static_cast<void>(Release(value)); }
};

// Traits for what is owned by its path and removed with its owner, such as a
// temporary folder: OwnedPathTraits<std::string, &remove_folder_tree>. The
// empty path owns nothing.
template <class Path, auto Remove>
struct OwnedPathTraits {
  using type = Path;
  static type empty() noexcept { return {}; }
  static void release(const type& path) noexcept { Remove(path); }
};

}  // namespace fennick
