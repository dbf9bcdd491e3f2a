#pragma once
// Windows PowerShell, hidden, with one script: the shared start of the
// processor and presence probes. The output is handed back unjudged.
#include <string_view>

#include "common/result.h"
#include "system/system.h"

namespace fennick {

// Runs "powershell" with "-NoProfile", "-Command" and `script`. Without the
// first, a profile script that prints anything would answer for the query:
// the presence probes count any output as "yes".
Result<ProcessOutput> run_powershell(System& system, std::string_view script);

}  // namespace fennick
