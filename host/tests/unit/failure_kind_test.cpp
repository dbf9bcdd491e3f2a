// A failed start is judged by its kind, never by its words: the engine's
// message may be worded anew, and a message that merely sounds like another
// kind changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "app/terminal_check.h"
#include "common/result.h"
#include "shell/fatal_notice.h"

namespace fennick {
namespace {

#ifdef _WIN32
constexpr char kNotInstalled[] = "the Microsoft Edge WebView2 Runtime, which the check runs in, is not installed";
#else
constexpr char kNotInstalled[] = "Chromium, the web engine the check runs in, is not installed";
#endif
constexpr char kCannotBeUsed[] = "the WebView2 Runtime on this computer cannot be used";
constexpr char kNotStarted[] = "the web engine could not be started";

TEST(FailureKind, DecidesWhatAFailedStartIsCalled) {
  struct Case {
    const char* message;
    FailureKind kind;
    const char* plain;  // fennick-check's document
    FatalCause cause;   // fennick's box
  };
  const Case cases[] = {
      {"no Chromium browser found on PATH (looked for chromium)", FailureKind::kEngineMissing, kNotInstalled,
       FatalCause::kNoEngine},
      {"the engine is nowhere to be found", FailureKind::kEngineMissing, kNotInstalled, FatalCause::kNoEngine},
      {"the WebView2 runtime is too old: it lacks ICoreWebView2_18", FailureKind::kEngineUnusable, kCannotBeUsed,
       FatalCause::kNoEngine},
      {"too old", FailureKind::kEngineUnusable, kCannotBeUsed, FatalCause::kNoEngine},
      {"C:\\rt\\EmbeddedBrowserWebView.dll has no entry", FailureKind::kEngineBroken, kNotStarted,
       FatalCause::kNoEngine},
      {"no display to open the window on", FailureKind::kNoDisplay, kNotStarted, FatalCause::kStartFailed},
      // The words of another kind, without that kind.
      {"no Chromium browser found on PATH", FailureKind::kOther, kNotStarted, FatalCause::kStartFailed},
      {"no WebView2 runtime found: nothing registered", FailureKind::kOther, kNotStarted, FatalCause::kStartFailed},
      {"the WebView2 runtime is too old", FailureKind::kOther, kNotStarted, FatalCause::kStartFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Failure failure{c.message, c.kind};
    EXPECT_EQ(plain_engine_failure(failure), c.plain);
    EXPECT_EQ(cause_of_failed_start(failure), c.cause);
  }
}

}  // namespace
}  // namespace fennick
