#pragma once
// The scenario the engine plays, read from the file FENNICK_TEST_ENGINE_SCENARIO
// names; without one the engine creates what it is asked for and plays nothing.
//
// One step a line, blank lines and lines starting with "#" ignored. Set-up
// lines (anywhere in the file):
//   entry-result <hresult>        the entry returns this at once (hex)
//   environment-result <hresult>  the environment's completion reports this
//   controller-result <hresult>   the controller's completion reports this
//   close-during-creation         WM_CLOSE reaches the window while the controller is being made,
//                                 which then never comes
//   no-controller4                the controller does not offer ICoreWebView2Controller4
//   filter-result <hresult>       AddWebResourceRequestedFilter refuses with this (hex)
//   add-script-result <hresult>   AddScriptToExecuteOnDocumentCreated's completion reports this
//   navigate-result <hresult>     Navigate refuses with this
//   unresponsive-every <ms>       how often a stalled renderer is reported (default 2000, as the
//                                 runtime's "every few seconds")
//   environment-never-answers     the environment's completion never comes
//   redirect <url>                the shell's own navigation is redirected there: NavigationStarting
//                                 once more, with IsRedirected
//   browser-exited-first          when the browser process exits, BrowserProcessExited comes before
//                                 ProcessFailed (by default after it)
//   webview-versions <n>          the web view offers ICoreWebView2 up to ICoreWebView2_<n> (default
//                                 18), as an older runtime would
//   browser-exit-after <ms>       how long after the last controller's Close() the browser holds
//                                 the profile before it raises BrowserProcessExited (default 500)
// The shell's own Navigate raises NavigationStarting ("own-navigation" in the
// log), and once more for the redirect, as the runtime does. Page steps, run
// in order after the shell's first navigation, each from the message loop:
//   request <url>                 a request through the registered filters and handlers
//   post <source-url> <text>      a string message (the rest of the line, exactly)
//   post-json <source-url> <json> a message that is not a string
//   script-result <json>          what later ExecuteScript calls report (default null)
//   script-result-when <text> <json>
//                                 queues an answer for the scripts that contain <text> (no spaces),
//                                 ahead of script-result: each such script with a completion takes
//                                 the first answer queued, the last one stays until more are queued
//                                 (page states in sequence: start, running, then the result)
//   process-failed <kind>         raises ProcessFailed with that kind (0, 1, 2); for 0 the browser
//                                 holds the profile browser-exit-after ms longer, refuses a new
//                                 environment on it meanwhile, and then raises BrowserProcessExited
//   stall <ms>                    the renderer hangs for that long: ProcessFailed kind 2 every
//                                 unresponsive-every ms meanwhile, the next step after it
//   dpi-changed <dpi> <l> <t> <r> <b>
//                                 sends WM_DPICHANGED with that DPI and suggested rectangle
//   navigation <url> [user] [redirected]
//                                 raises NavigationStarting (a click when "user" follows, a
//                                 redirect when "redirected" does) and logs whether it was cancelled
//   frame-navigation <url>        the same with FrameNavigationStarting
//   new-window <url> [user]       raises NewWindowRequested; logs whether a window would open
//   permission <kind>             raises PermissionRequested; logs the state the shell set
//   download <url>                raises DownloadStarting; logs whether it was cancelled
//   external-uri <url> [user]     raises NavigationStarting for it and, when that was let through,
//                                 LaunchingExternalUriScheme; logs whether either was cancelled
//   close                         posts WM_CLOSE to the window
//   signal <name>                 sets the named event (made if need be), for another process
//   wait <name>                   the page goes on once the named event is set
//   until-script <text>           the page goes on once the view has run a script containing
//                                 <text> (no spaces): the shell answers calls in its own time
//   quiet <ms>                    the page goes on after that long, and nothing of the engine's
//                                 comes to the window's thread meanwhile
// A browser process that exits (process-failed 0) ends its page; a view
// made afterwards plays on from the next step. While a browser runs on a
// user data folder, an environment on it with other browser arguments is
// refused, as the runtime refuses it: its completion reports
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
#include <windows.h>

#include <string>
#include <vector>

namespace fennick::wv2::engine {

struct Step {
  std::string verb;
  std::string first;  // the first argument
  std::string rest;   // everything after it, exactly
};

struct Scenario {
  HRESULT entry_result = S_OK;
  HRESULT environment_result = S_OK;
  HRESULT controller_result = S_OK;
  bool close_during_creation = false;
  bool controller4 = true;
  unsigned unresponsive_every_ms = 2000;
  unsigned browser_exit_after_ms = 500;
  bool browser_exited_first = false;
  bool environment_never_answers = false;
  std::string redirect;  // where the shell's own navigation is redirected; empty: nowhere
  std::vector<Step> page;
};

// What AddWebResourceRequestedFilter answers, for the whole run; likewise
// AddScriptToExecuteOnDocumentCreated's completion and Navigate.
inline HRESULT g_filter_result = S_OK;
inline HRESULT g_add_script_result = S_OK;
inline HRESULT g_navigate_result = S_OK;
// How many versions of the web view the runtime offers: 18 is ICoreWebView2
// up to ICoreWebView2_18.
inline unsigned g_webview_versions = 18;

Scenario parse_scenario(const std::string& text);
Scenario load_scenario();

}  // namespace fennick::wv2::engine
