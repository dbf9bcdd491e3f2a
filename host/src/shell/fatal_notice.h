#pragma once
// What the person at the screen is told when the window has to stop: a GUI
// program's standard error is read by nobody, so the line written there is
// also said in a box, in plain words.
#include <cstdint>
#include <string>

namespace fennick {

// The code a failed start carries when no engine this program can use was
// found (missing, too old or broken): Microsoft's loader answers the same,
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), when it finds no runtime.
inline constexpr std::uint32_t kNoEngineCode = 0x80070002u;

enum class FatalCause {
  kNoEngine,      // the engine is missing or too old: it can be installed
  kStartFailed,   // the window or its engine could not be made
  kEngineFailed,  // the engine failed once the window stood
  kFault,         // a fault of the program itself
};

// Windows: a message box titled `title` that says why the program stops and,
// for kNoEngine, asks whether to download Microsoft's installer of the
// WebView2 Runtime, which the default browser then downloads at once. Returns once
// the person has answered. Linux: nothing, as the program is started from a
// terminal or a desktop that logs its standard error.
void show_fatal_notice(FatalCause cause, const std::string& title);

}  // namespace fennick
