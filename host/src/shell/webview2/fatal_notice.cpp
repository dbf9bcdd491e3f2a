// The message box of a window that has to stop. Its texts are German, like
// the page; the technical detail stays on standard error.
#include "shell/fatal_notice.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "common/note.h"
#include "platform/win32/wide.h"

namespace fennick {
namespace {

// The Evergreen bootstrapper, downloaded at once from this address: it
// installs the runtime for the user alone, without administrator rights.
constexpr wchar_t kRuntimeDownload[] = L"https://go.microsoft.com/fwlink/p/?LinkId=2124703";

const wchar_t* text_for(FatalCause cause) {
  switch (cause) {
    case FatalCause::kNoEngine:
      return L"Fennick braucht die Microsoft Edge WebView2 Runtime. Sie fehlt auf diesem Computer oder ist zu "
             L"alt.\n\nSoll das Installationsprogramm von Microsoft jetzt heruntergeladen werden? Der Download "
             L"beginnt sofort im Browser. Öffne danach die heruntergeladene Datei; die Installation braucht keine "
             L"Administratorrechte. Starte Fennick danach neu.";
    case FatalCause::kStartFailed:
      return L"Fennick konnte nicht starten: Die Anzeige (Microsoft Edge WebView2) ließ sich nicht öffnen.\n\n"
             L"Starte Fennick neu. Hilft das nicht, starte den Computer neu.";
    case FatalCause::kEngineFailed:
      return L"Die Anzeige von Fennick (Microsoft Edge WebView2) ist ausgefallen.\n\nStarte Fennick neu.";
    case FatalCause::kFault:
      break;
  }
  return L"Fennick ist auf einen unerwarteten Fehler gestoßen und wurde beendet.\n\nStarte Fennick neu.";
}

}  // namespace

void show_fatal_notice(FatalCause cause, const std::string& title) {
  // A quit still waiting in the queue would end the box's own loop at once.
  MSG pending{};
  while (PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  const std::wstring caption = widen(title);
  const bool offer = cause == FatalCause::kNoEngine;
  const UINT style = (offer ? MB_YESNO | MB_ICONWARNING : MB_OK | MB_ICONERROR) | MB_SETFOREGROUND | MB_TASKMODAL;
  const int answer = MessageBoxW(nullptr, text_for(cause), caption.c_str(), style);
  if (offer && answer == IDYES) {
    // The shell may hand the address to a COM handler of the browser.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // ShellExecute's own return: above 32 when it could hand the address on.
    const auto handed =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", kRuntimeDownload, nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) CoUninitialize();
    if (handed <= 32) {
      note("the WebView2 Runtime's installer (" + narrow(kRuntimeDownload) +
           ") could not be opened in the default browser: ShellExecute answered " +
           std::to_string(static_cast<int>(handed)));
    }
  }
}

}  // namespace fennick
