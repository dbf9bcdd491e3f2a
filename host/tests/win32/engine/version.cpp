// The one thing that tells one built engine from another, apart from the
// entry point that one of them lacks (entry.cpp): the version it reports.
#include "environment.h"

namespace fennick::wv2::engine {

const wchar_t* engine_version() { return L"" FENNICK_ENGINE_VERSION; }

}  // namespace fennick::wv2::engine
