#pragma once
#include <string>
#include <string_view>

namespace fennick {

// The type by extension: the text after the last "." of the whole path.
std::string mime_from_extension(std::string_view path);

// The type a response is served with: ".svg" paths by extension alone,
// otherwise the type the file's leading bytes gave it when the table was made
// (`type_of_bytes`), and without one the extension.
std::string choose_mime(std::string_view requested_path, const char* type_of_bytes);

}  // namespace fennick
