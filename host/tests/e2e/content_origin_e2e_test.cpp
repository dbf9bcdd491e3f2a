// The content origin fails closed in the real engine: a request under a
// routed origin whose handler cannot answer gets our own error at once, as
// on Windows. Left unanswered, it would wait for ever here, and on Windows go
// to the network.
#include <gtest/gtest.h>

#include <stdexcept>

#include "e2e/harness.h"

namespace fennick::e2e {
namespace {

TEST(ContentOriginE2E, ARequestTheHandlerCannotAnswerGetsAnErrorAtOnce) {
  Host host;
  host.view().route_origin("https://unanswered.localhost",
                           [](std::string_view) -> Result<ContentResponse> { return Failure{"no entry page"}; });
  host.view().route_origin("https://throwing.localhost", [](std::string_view) -> Result<ContentResponse> {
    throw std::runtime_error("the handler broke");
  });
  for (const char* url : {"https://unanswered.localhost/index.html", "https://throwing.localhost/"}) {
    SCOPED_TRACE(url);
    // Another origin: the answer is opaque to the page, but an answer it is
    // (our own 500, as the unit tests show), where a failed request rejects.
    const Json outcome =
        host.eval(std::string("fetch('") + url +
                  "', {mode: 'no-cors'}).then((r) => 'answered ' + r.type, (e) => 'failed: ' + e.name)");
    EXPECT_EQ(outcome, "answered opaque");
  }
  // The page's own origin still answers.
  EXPECT_EQ(host.eval("fetch('/index.html').then((r) => r.status)"), 200);
}

}  // namespace
}  // namespace fennick::e2e
