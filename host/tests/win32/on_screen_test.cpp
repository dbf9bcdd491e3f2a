// fennick.exe's window on the screen it has, at the display scales students
// use (LogPixels 96, 120 and 144): all of it inside the monitor's work area
// and centred there, with the 1920 x 1080 logical pixels of its page where
// the work area holds them, else as large as the work area allows.
// scripts/test-windows runs this on Wine's headless screen (1024 x 768) and
// again on X servers of 1366 x 768, 1920 x 1080 and 2560 x 1440.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_run.h"

namespace fennick {
namespace {

using json = nlohmann::json;
using engine_run::Started;

class OnScreen : public engine_run::ProgramFolderTest {
 protected:
  OnScreen() : ProgramFolderTest("fennick-on-screen", FENNICK_EXE, "fennick.exe") {}
};

struct Box {
  long left, top, right, bottom;
  long width() const { return right - left; }
  long height() const { return bottom - top; }
};

Box box(const json& rect) { return {rect[0], rect[1], rect[2], rect[3]}; }

TEST_F(OnScreen, TheWholeWindowLiesInTheWorkAreaAtEveryScale) {
  HKEY desktop = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &desktop, nullptr),
            ERROR_SUCCESS);
  for (const DWORD dpi : {96u, 120u, 144u}) {
    SCOPED_TRACE(dpi);
    ASSERT_EQ(RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi),
              ERROR_SUCCESS);
    const Started r =
        engine_run::run_with_engine(folder_, program(), {}, "close\n", engine_run::engine_folder("131.0.2903.70"));
    EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
    const auto pages = r.events("page");
    ASSERT_EQ(pages.size(), 1u);
    const json& shown = pages[0];
    EXPECT_EQ(shown["dpi"], dpi);
    const Box window = box(shown["window"]), work = box(shown["work"]);
    const long client_width = shown["client_width"], client_height = shown["client_height"];
    SCOPED_TRACE(shown.dump());
    // Inside the work area, frame and all.
    EXPECT_GE(window.left, work.left);
    EXPECT_GE(window.top, work.top);
    EXPECT_LE(window.right, work.right);
    EXPECT_LE(window.bottom, work.bottom);
    // Centred (to the pixel the halving leaves).
    EXPECT_LE(std::abs((window.left - work.left) - (work.right - window.right)), 1);
    EXPECT_LE(std::abs((window.top - work.top) - (work.bottom - window.bottom)), 1);
    // The page's size where it fits, else the work area's.
    const long wanted_width = std::lround(1920.0 * dpi / 96), wanted_height = std::lround(1080.0 * dpi / 96);
    const long frame_width = window.width() - client_width, frame_height = window.height() - client_height;
    EXPECT_EQ(client_width, std::min(wanted_width, work.width() - frame_width));
    EXPECT_EQ(client_height, std::min(wanted_height, work.height() - frame_height));
    // The view covers what the window offers.
    const auto bounds = r.events("bounds");
    ASSERT_FALSE(bounds.empty());
    EXPECT_EQ(bounds.back()["right"], client_width);
    EXPECT_EQ(bounds.back()["bottom"], client_height);
  }
  RegDeleteValueW(desktop, L"LogPixels");
  RegCloseKey(desktop);
}

}  // namespace
}  // namespace fennick
