#pragma once
// What every POSIX part of the program shares: the owner of a descriptor and
// the one shape of an operating-system error's text.
#include <unistd.h>

#include <string>

#include "common/result.h"
#include "common/unique_handle.h"

namespace fennick {

// A file descriptor, closed with its owner.
using Fd = UniqueHandle<HandleTraits<int, &::close, -1>>;

// "Permission denied (os error 13)": the system's text for errno `code`
// followed by the number, the shape every operating-system failure takes.
std::string os_error_text(int code);

// The failure for errno `code`: its text and the number itself.
Failure os_failure(int code);

}  // namespace fennick
