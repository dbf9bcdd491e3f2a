#include "shell/fatal_notice.h"

namespace fennick {

void show_fatal_notice(FatalCause, const std::string&) {}

}  // namespace fennick
