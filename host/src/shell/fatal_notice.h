#pragma once
// What the person at the screen is told when the window has to stop: a GUI
// program's standard error is read by nobody, so the line written there is
// also said in a box, in plain words.
#include <string>

#include "common/result.h"

namespace fennick {

enum class FatalCause {
  kNoEngine,      // the engine is missing or too old: it can be installed
  kStartFailed,   // the window or its engine could not be made
  kEngineFailed,  // the engine failed once the window stood
  kFault,         // a fault of the program itself
};

// Why the window could not be made: with no engine this program can use
// (missing, too old or broken), installing it anew helps.
inline FatalCause cause_of_failed_start(const Failure& failure) {
  const FailureKind kind = failure.kind;
  const bool no_engine =
      kind == FailureKind::kEngineMissing || kind == FailureKind::kEngineUnusable || kind == FailureKind::kEngineBroken;
  return no_engine ? FatalCause::kNoEngine : FatalCause::kStartFailed;
}

// Windows: a message box titled `title` that says why the program stops and,
// for kNoEngine, asks whether to download Microsoft's installer of the
// WebView2 Runtime, which the default browser then downloads at once. Returns once
// the person has answered. Linux: nothing, as the program is started from a
// terminal or a desktop that logs its standard error.
void show_fatal_notice(FatalCause cause, const std::string& title);

}  // namespace fennick
