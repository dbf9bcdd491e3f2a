// The box of a window that has to stop, shown while a quit is already
// waiting in the thread's queue (the window was closed as the engine failed):
// a pending WM_QUIT would end the box's own loop before anyone could read it.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "../win32/message_box.h"
#include "shell/fatal_notice.h"

namespace fennick {
namespace {

TEST(FatalNoticeBox, AQuitAlreadyPostedDoesNotCloseTheBox) {
  std::atomic<bool> seen{false};
  testing::SeenBox box;
  // A person at the screen: finds the box, reads it and presses OK.
  std::thread person([&] {
    for (int tries = 0; tries < 400 && !seen; ++tries) {
      if (HWND dialog = testing::find_dialog(GetCurrentProcessId())) {
        box = testing::read_box(dialog);
        seen = true;
        testing::press(dialog, IDOK);
        return;
      }
      Sleep(50);
    }
  });
  PostQuitMessage(3);
  show_fatal_notice(FatalCause::kEngineFailed, "TAVIR - FENNICK");
  person.join();
  ASSERT_TRUE(seen) << "the box closed before it could be read";
  EXPECT_EQ(box.title, L"TAVIR - FENNICK");
  EXPECT_EQ(box.text, L"Die Anzeige von Fennick (Microsoft Edge WebView2) ist ausgefallen.\n\nStarte Fennick neu.");
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
}

}  // namespace
}  // namespace fennick

#endif
