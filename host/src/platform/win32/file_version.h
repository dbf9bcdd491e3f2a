#pragma once
// The version a file's version resource gives.
#include <string>

#include "common/result.h"

namespace fennick {

// The "ProductVersion" string of a file's version resource, else the version
// in its fixed part. The failure names the file and the system's reason.
Result<std::string> product_version(const std::wstring& path);

}  // namespace fennick
