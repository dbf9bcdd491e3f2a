#pragma once
// Markup a test puts on the page, in a box of its own (#probe) above
// everything else, and clicks with the mouse as a person does: for the tests
// that try the window's ways out from the page.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace fennick::e2e {

// Puts `markup` (links, say) on the page in place of the last probe.
inline void place_probe(Host& host, const std::string& markup) {
  ASSERT_EQ(host.eval("(() => { const d = document.createElement('div'); d.id = 'probe'; "
                      "d.style = 'position:fixed;left:0;top:0;z-index:99999;background:#fff;font-size:40px'; "
                      "d.innerHTML = " +
                      Json(markup).dump() +
                      "; document.getElementById('probe')?.remove(); document.body.append(d); return true; })()"),
            true);
}

// The middle of each element of the probe.
inline Json probe_boxes(Host& host) {
  return host.eval(
      "[...document.querySelectorAll('#probe > *')].map((e) => { const r = e.getBoundingClientRect(); "
      "return [r.x + r.width / 2, r.y + r.height / 2]; })");
}

// The left button's event of `type` (mousePressed, mouseReleased) at `box`.
inline Json mouse_event(const char* type, const Json& box) {
  return {{"type", type}, {"x", box[0]}, {"y", box[1]}, {"button", "left"}, {"clickCount", 1}};
}

// Clicks at `box`: the button pressed and released, each taken by the engine
// before the test goes on.
inline void click_at(DevToolsTap& devtools, const Json& box) {
  for (const char* type : {"mousePressed", "mouseReleased"}) {
    auto done = devtools.call("Input.dispatchMouseEvent", mouse_event(type, box));
    ASSERT_TRUE(done.ok()) << done.error();
  }
}

}  // namespace fennick::e2e
