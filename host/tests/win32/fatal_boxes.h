#pragma once
// What fennick.exe's message boxes say, written out as a person reads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "message_box.h"

namespace fennick::testing {

inline const std::wstring kBoxTitle = L"TAVIR - FENNICK";
inline const std::wstring kNoRuntimeBox =
    L"Fennick braucht die Microsoft Edge WebView2 Runtime. Sie fehlt auf diesem Computer oder ist zu alt.\n\n"
    L"Soll das Installationsprogramm von Microsoft jetzt heruntergeladen werden? Der Download beginnt sofort im "
    L"Browser. Öffne danach die heruntergeladene Datei; die Installation braucht keine Administratorrechte. "
    L"Starte Fennick danach neu.";
inline const std::wstring kStartFailedBox =
    L"Fennick konnte nicht starten: Die Anzeige (Microsoft Edge WebView2) ließ sich nicht öffnen.\n\n"
    L"Starte Fennick neu. Hilft das nicht, starte den Computer neu.";
inline const std::wstring kEngineFailedBox =
    L"Die Anzeige von Fennick (Microsoft Edge WebView2) ist ausgefallen.\n\nStarte Fennick neu.";

// Exactly one box was shown, with `text`: Yes and No for the missing
// runtime, OK alone for the rest.
inline void expect_one_box(const std::vector<SeenBox>& boxes, const std::wstring& text) {
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, kBoxTitle);
  EXPECT_EQ(boxes[0].text, text);
  const std::vector<int> buttons = text == kNoRuntimeBox ? std::vector<int>{IDYES, IDNO} : std::vector<int>{IDOK};
  EXPECT_EQ(boxes[0].buttons, buttons);
}

}  // namespace fennick::testing
