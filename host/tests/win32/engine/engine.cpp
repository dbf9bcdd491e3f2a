// A stand-in for the WebView2 runtime's engine DLL (EmbeddedBrowserWebView.dll)
// for the Windows tests under Wine. It exports the engine's entry and
// implements the environment, controller, web view, settings, request,
// response and event-argument objects; in place of a browser it plays a
// scenario once the shell has navigated: it asks for pages through the
// shell's request handler, posts messages as a page would, fires events, and
// closes the window. Everything the shell does to it is written to a log, one
// JSON object a line, which the tests read.
//
// FENNICK_TEST_ENGINE_LOG      the log file (appended to); no log without it
// FENNICK_TEST_ENGINE_SCENARIO a scenario file; without it the default below
//
// A scenario is a text file, one step a line, blank lines and lines starting
// with "#" ignored. Set-up lines (anywhere in the file):
//   entry-result <hresult>        the entry returns this at once (hex)
//   environment-result <hresult>  the environment's completion reports this
//   controller-result <hresult>   the controller's completion reports this
//   close-during-creation         WM_CLOSE reaches the window while the controller is being made,
//                                 which then never comes
//   no-controller4                the controller does not offer ICoreWebView2Controller4
//   filter-result <hresult>       AddWebResourceRequestedFilter refuses with this (hex)
// Page steps, run in order after the shell's first navigation, each from the
// message loop:
//   request <url>                 a request through the registered filters and handlers
//   post <source-url> <text>      a string message (the rest of the line, exactly)
//   post-json <source-url> <json> a message that is not a string
//   script-result <json>          what later ExecuteScript calls report (default null)
//   script-result-when <text> <json>
//                                 queues an answer for the scripts that contain <text> (no spaces),
//                                 ahead of script-result: each such script with a completion takes
//                                 the first answer queued, the last one stays until more are queued
//                                 (page states in sequence: start, running, then the result)
//   process-failed <kind>         raises ProcessFailed with that kind (0, 1, 2)
//   close                         posts WM_CLOSE to the window
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_interfaces.h"
#include "shell/webview2/com_interfaces.h"
#include "shell/webview2/com_support.h"

namespace fennick::wv2::engine {
namespace {

HINSTANCE g_module = nullptr;

// --- text -------------------------------------------------------------------

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::wstring environment(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  value.resize(n < value.size() ? n : 0);
  return value;
}

// --- the log ----------------------------------------------------------------

std::string rect_json(const RECT& r) {
  // Appended piece by piece: GCC 12's restrict check misfires on "x" + string at -O3.
  std::string out = "[";
  for (const LONG v : {r.left, r.top, r.right, r.bottom}) {
    if (out.size() > 1) out += ',';
    out += std::to_string(v);
  }
  return out += ']';
}

FILE* log_file() {
  static FILE* file = [] {
    const std::wstring path = environment(L"FENNICK_TEST_ENGINE_LOG");
    return path.empty() ? nullptr : _wfopen(path.c_str(), L"ab");
  }();
  return file;
}

// One log line: {"event":..., more members}.
class Line {
 public:
  explicit Line(std::string_view event) { text_ = "{\"event\":" + json_string(event); }
  Line& str(std::string_view key, std::string_view value) { return raw(key, json_string(value)); }
  Line& str(std::string_view key, const wchar_t* value) {
    return value == nullptr ? raw(key, "null") : str(key, utf8(value));
  }
  Line& num(std::string_view key, long long value) { return raw(key, std::to_string(value)); }
  Line& flag(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
  Line& raw(std::string_view key, std::string_view json) {
    text_ += ",";
    text_ += json_string(key);
    text_ += ":";
    text_ += json;
    return *this;
  }
  ~Line() {
    FILE* f = log_file();
    if (f == nullptr) return;
    std::fputs(text_.c_str(), f);
    std::fputs("}\n", f);
    std::fflush(f);
  }

 private:
  std::string text_;
};

// Where the window is and what kind it is, against the whole virtual screen:
// "window" and "screen" as [left, top, right, bottom].
void describe_window(Line& line, HWND hwnd) {
  RECT window{};
  GetWindowRect(hwnd, &window);
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const RECT screen{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  line.flag("window_visible", IsWindowVisible(hwnd) != FALSE)
      .raw("window", rect_json(window))
      .raw("screen", rect_json(screen))
      .num("ex_style", static_cast<long long>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)))
      .flag("foreground", GetForegroundWindow() == hwnd);
}

std::string hresult_hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// --- the scenario -----------------------------------------------------------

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
  std::vector<Step> page;
};

constexpr std::string_view kCommands[] = {
    "check_cpu",  "get_memory_info",         "get_disk_info", "check_wifi_adapter", "check_safe_exam_browser",
    "check_vmrc", "get_unique_hardware_hash"};

// The page as the default: its root, the bridge's first message, each command
// from the page's own origin and from another one, a message that is not a
// string, then the window closes.
std::string default_scenario() {
  std::string s = "request https://fennick.localhost/\n";
  s += "post https://fennick.localhost/ "
       "{\"cmd\":\"__initialized\",\"callback\":0,\"error\":0,\"url\":\"https://fennick.localhost/\"}\n";
  for (const char* source : {"https://fennick.localhost/", "https://elsewhere.example/"}) {
    int id = 1;
    for (std::string_view cmd : kCommands) {
      s += std::string("post ") + source + " {\"cmd\":\"" + std::string(cmd) +
           "\",\"callback\":" + std::to_string(100 + id) + ",\"error\":" + std::to_string(200 + id) + "}\n";
      ++id;
    }
  }
  s += "post-json https://fennick.localhost/ {\"a\":1}\nclose\n";
  return s;
}

// What AddWebResourceRequestedFilter answers, for the whole run.
HRESULT g_filter_result = S_OK;

HRESULT parse_hresult(const std::string& text) { return static_cast<HRESULT>(std::strtoul(text.c_str(), nullptr, 16)); }

Scenario parse_scenario(const std::string& text) {
  Scenario scenario;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    Step step;
    const std::size_t space = line.find(' ');
    step.verb = line.substr(0, space);
    if (space != std::string::npos) {
      const std::string args = line.substr(space + 1);
      const std::size_t second = args.find(' ');
      step.first = args.substr(0, second);
      if (second != std::string::npos) step.rest = args.substr(second + 1);
    }
    if (step.verb == "entry-result") {
      scenario.entry_result = parse_hresult(step.first);
    } else if (step.verb == "environment-result") {
      scenario.environment_result = parse_hresult(step.first);
    } else if (step.verb == "controller-result") {
      scenario.controller_result = parse_hresult(step.first);
    } else if (step.verb == "close-during-creation") {
      scenario.close_during_creation = true;
    } else if (step.verb == "no-controller4") {
      scenario.controller4 = false;
    } else if (step.verb == "filter-result") {
      g_filter_result = parse_hresult(step.first);
    } else {
      scenario.page.push_back(std::move(step));
    }
  }
  return scenario;
}

[[maybe_unused]] Scenario load_scenario() {
  const std::wstring path = environment(L"FENNICK_TEST_ENGINE_SCENARIO");
  if (path.empty()) return parse_scenario(default_scenario());
  std::string text;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  } else {
    Line("scenario-missing").str("path", path.c_str());
  }
  return parse_scenario(text);
}

// --- work for later, from the message loop, as the runtime answers ----------

std::deque<std::function<void()>> g_tasks;
HWND g_pump = nullptr;

LRESULT CALLBACK pump_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP && !g_tasks.empty()) {
    auto task = std::move(g_tasks.front());
    g_tasks.pop_front();
    task();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void later(std::function<void()> task) {
  if (g_pump == nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = pump_proc;
    wc.hInstance = g_module;
    wc.lpszClassName = L"FennickTestEnginePump";
    RegisterClassW(&wc);
    g_pump = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
  }
  g_tasks.push_back(std::move(task));
  PostMessageW(g_pump, WM_APP, 0, 0);
}

// --- COM objects ------------------------------------------------------------

template <class Interface>
class Object : public Interface {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || answers(riid)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;
  virtual bool answers(REFIID riid) const = 0;

 private:
  ULONG refs_ = 1;
};

template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = co_task_copy(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Registered handlers of one event.
template <class Handler>
class Event {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token, std::string_view name) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = ++next_;
    handlers_.emplace_back(token->value, ComPtr<Handler>::share(handler));
    Line("add-handler").str("name", name);
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token, std::string_view name) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->first == token.value) {
        handlers_.erase(it);
        Line("remove-handler").str("name", name);
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }
  // A copy: a handler may remove itself while it runs.
  std::vector<ComPtr<Handler>> handlers() const {
    std::vector<ComPtr<Handler>> out;
    for (const auto& h : handlers_) out.push_back(h.second);
    return out;
  }

 private:
  std::int64_t next_ = 0;
  std::vector<std::pair<std::int64_t, ComPtr<Handler>>> handlers_;
};

class HeaderIterator final : public Object<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
    HRESULT hr = copy_out(headers_[at_].first, name);
    if (SUCCEEDED(hr)) hr = copy_out(headers_[at_].second, value);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
    if (has_next == nullptr) return E_POINTER;
    if (at_ < headers_.size()) ++at_;
    *has_next = at_ < headers_.size();
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidHttpHeadersCollectionIterator; }
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  std::size_t at_ = 0;
};

class ResponseHeaders final : public Object<ICoreWebView2HttpResponseHeaders> {
 public:
  // "Name: value" lines separated by CRLF, as the runtime takes them.
  explicit ResponseHeaders(std::wstring_view block) {
    while (!block.empty()) {
      std::size_t end = block.find(L"\r\n");
      std::wstring_view line = block.substr(0, end);
      block = end == std::wstring_view::npos ? std::wstring_view() : block.substr(end + 2);
      const std::size_t colon = line.find(L':');
      if (colon == std::wstring_view::npos) continue;
      std::wstring_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
      headers_.emplace_back(std::wstring(line.substr(0, colon)), std::wstring(value));
    }
  }
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    if (name == nullptr || value == nullptr) return E_INVALIDARG;
    headers_.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    if (name == nullptr || contains == nullptr) return E_POINTER;
    *contains = FALSE;
    for (const auto& h : headers_) *contains |= _wcsicmp(h.first.c_str(), name) == 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    if (name == nullptr) return E_POINTER;
    for (const auto& h : headers_) {
      if (_wcsicmp(h.first.c_str(), name) == 0) return copy_out(h.second, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
    if (iterator == nullptr) return E_POINTER;
    *iterator = new HeaderIterator(headers_);
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidHttpResponseHeaders; }
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

class Response final : public Object<FullWebResourceResponse> {
 public:
  Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
      : content_(ComPtr<IStream>::share(content)),
        status_(status),
        reason_(reason != nullptr ? reason : L""),
        headers_(make<ResponseHeaders>(headers != nullptr ? headers : L"")) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (content == nullptr) return E_POINTER;
    *content = content_.get();
    if (*content != nullptr) (*content)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = ComPtr<IStream>::share(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    if (headers == nullptr) return E_POINTER;
    *headers = headers_.get();
    (*headers)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    if (status == nullptr) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return copy_out(reason_, reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    reason_ = reason != nullptr ? reason : L"";
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidWebResourceResponse; }
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_;
  ComPtr<ResponseHeaders> headers_;
};

class Request final : public Object<FullWebResourceRequest> {
 public:
  explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
    uri_ = uri != nullptr ? uri : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return copy_out(L"GET", method); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (content == nullptr) return E_POINTER;
    *content = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) override { return E_NOTIMPL; }

 private:
  bool answers(REFIID riid) const override { return riid == kIidWebResourceRequest; }
  std::wstring uri_;
};

class ResourceRequestedArgs final : public Object<FullWebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequestedArgs(std::wstring uri) : request_(make<Request>(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (request == nullptr) return E_POINTER;
    *request = request_.get();
    (*request)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    if (response == nullptr) return E_POINTER;
    *response = response_.get();
    if (*response != nullptr) (*response)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext*) override { return E_NOTIMPL; }
  const ComPtr<ICoreWebView2WebResourceResponse>& response() const { return response_; }

 private:
  bool answers(REFIID riid) const override { return riid == kIidWebResourceRequestedEventArgs; }
  ComPtr<Request> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
      : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return copy_out(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return copy_out(json_, json); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (text == nullptr) return E_POINTER;
    if (!text_) {
      *text = nullptr;
      return E_INVALIDARG;
    }
    return copy_out(*text_, text);
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidWebMessageReceivedEventArgs; }
  std::wstring source_;
  std::wstring json_;
  std::optional<std::wstring> text_;
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(ProcessFailedKind kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidProcessFailedEventArgs; }
  ProcessFailedKind kind_;
};

class Settings final : public Object<ICoreWebView2Settings> {
 public:
#define FENNICK_ENGINE_SETTING(Name, initial)                         \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {        \
    if (value == nullptr) return E_POINTER;                           \
    *value = Name##_;                                                 \
    return S_OK;                                                      \
  }                                                                   \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {         \
    Name##_ = value;                                                  \
    Line("setting").str("name", #Name).flag("value", value != FALSE); \
    return S_OK;                                                      \
  }                                                                   \
                                                                      \
 private:                                                             \
  BOOL Name##_ = initial;                                             \
                                                                      \
 public:
  FENNICK_ENGINE_SETTING(IsScriptEnabled, TRUE)
  FENNICK_ENGINE_SETTING(IsWebMessageEnabled, TRUE)
  FENNICK_ENGINE_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
  FENNICK_ENGINE_SETTING(IsStatusBarEnabled, TRUE)
  FENNICK_ENGINE_SETTING(AreDevToolsEnabled, TRUE)
  FENNICK_ENGINE_SETTING(AreDefaultContextMenusEnabled, TRUE)
#undef FENNICK_ENGINE_SETTING

 private:
  bool answers(REFIID riid) const override { return riid == kIidSettings; }
};

bool wildcard_match(std::wstring_view pattern, std::wstring_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == L'*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (wildcard_match(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && wildcard_match(pattern.substr(1), text.substr(1));
}

class WebView;

class Controller final : public Object<ICoreWebView2Controller4> {
 public:
  Controller(HWND parent, ComPtr<WebView> webview, bool offer4)
      : parent_(parent), webview_(std::move(webview)), offer4_(offer4) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    if (visible == nullptr) return E_POINTER;
    *visible = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    visible_ = visible;
    Line("controller-visible").flag("value", visible != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    if (bounds == nullptr) return E_POINTER;
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    bounds_ = bounds;
    Line("bounds")
        .num("left", bounds.left)
        .num("top", bounds.top)
        .num("right", bounds.right)
        .num("bottom", bounds.bottom);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override {
    if (zoom == nullptr) return E_POINTER;
    *zoom = 1.0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) override {
    Line("move-focus").num("reason", reason);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    parent_ = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    Line("parent-moved");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override;

  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(IUnknown*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BoundsMode(BoundsMode*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_BoundsMode(BoundsMode) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = allow_drop_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
    allow_drop_ = value;
    Line("allow-external-drop").flag("value", value != FALSE);
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override {
    if (riid == kIidController || riid == kIidController2 || riid == kIidController3) return true;
    return offer4_ && riid == kIidController4;
  }
  HWND parent_;
  ComPtr<WebView> webview_;
  bool offer4_;
  BOOL visible_ = TRUE;
  BOOL allow_drop_ = TRUE;
  RECT bounds_{};
};

class WebView final : public Object<ICoreWebView2> {
 public:
  WebView(HWND parent, std::vector<Step> page) : parent_(parent), settings_(make<Settings>()), page_(std::move(page)) {}

  void closed() { closed_ = true; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (settings == nullptr) return E_POINTER;
    *settings = settings_.get();
    (*settings)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return copy_out(source_, uri); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (uri == nullptr) return E_INVALIDARG;
    source_ = uri;
    {
      Line line("navigate");
      line.str("uri", uri);
      describe_window(line, parent_);
    }
    if (!navigated_) {
      navigated_ = true;
      ComPtr<WebView> self = ComPtr<WebView>::share(this);
      later([self] { self->play(0); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
#define FENNICK_ENGINE_NO_EVENT(Name)                                                                     \
  HRESULT STDMETHODCALLTYPE add_##Name(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; } \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(NavigationStarting)
  FENNICK_ENGINE_NO_EVENT(ContentLoading)
  FENNICK_ENGINE_NO_EVENT(SourceChanged)
  FENNICK_ENGINE_NO_EVENT(HistoryChanged)
  FENNICK_ENGINE_NO_EVENT(NavigationCompleted)
  FENNICK_ENGINE_NO_EVENT(FrameNavigationStarting)
  FENNICK_ENGINE_NO_EVENT(FrameNavigationCompleted)
  FENNICK_ENGINE_NO_EVENT(ScriptDialogOpening)
  FENNICK_ENGINE_NO_EVENT(PermissionRequested)
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return process_failed_.add(handler, token, "ProcessFailed");
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    return process_failed_.remove(token, "ProcessFailed");
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    const std::wstring id = std::to_wstring(++scripts_);
    Line("add-script").str("id", utf8(id)).str("script", script);
    if (handler != nullptr) {
      auto done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
      later([done, id] { done->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    Line("execute-script").str("script", script).flag("window_alive", IsWindow(parent_) != FALSE);
    if (handler != nullptr) {
      auto done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
      std::wstring result = answer_for(script);
      later([done, result] { done->Invoke(S_OK, result.c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return messages_.add(handler, token, "WebMessageReceived");
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    return messages_.remove(token, "WebMessageReceived");
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    if (id == nullptr) return E_POINTER;
    *id = GetCurrentProcessId();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(NewWindowRequested)
  FENNICK_ENGINE_NO_EVENT(DocumentTitleChanged)
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(ContainsFullScreenElementChanged)
#undef FENNICK_ENGINE_NO_EVENT
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return resources_.add(handler, token, "WebResourceRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    return resources_.remove(token, "WebResourceRequested");
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) override {
    if (uri == nullptr) return E_INVALIDARG;
    if (FAILED(g_filter_result)) {
      Line("filter-refused").str("uri", uri).str("result", hresult_hex(g_filter_result));
      return g_filter_result;
    }
    filters_.emplace_back(uri);
    Line("filter").str("uri", uri).num("context", context);
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidCoreWebView2; }

  // One page step, then the next one from the loop, as long as the view lives.
  void play(std::size_t index) {
    if (closed_ || index >= page_.size()) return;
    if (index == 0) {
      wchar_t title[256] = {};
      GetWindowTextW(parent_, title, 256);
      RECT client{};
      GetClientRect(parent_, &client);
      Line line("page");
      line.str("title", title)
          .num("client_width", client.right - client.left)
          .num("client_height", client.bottom - client.top);
      describe_window(line, parent_);
    }
    run(page_[index]);
    ComPtr<WebView> self = ComPtr<WebView>::share(this);
    later([self, index] { self->play(index + 1); });
  }

  void run(const Step& step) {
    if (step.verb == "request") {
      request(wide(step.first));
    } else if (step.verb == "post") {
      post(wide(step.first), wide(json_string(step.rest)), wide(step.rest));
    } else if (step.verb == "post-json") {
      post(wide(step.first), wide(step.rest), std::nullopt);
    } else if (step.verb == "script-result") {
      script_result_ = wide(step.first + (step.rest.empty() ? "" : " " + step.rest));
    } else if (step.verb == "script-result-when") {
      const std::wstring text = wide(step.first);
      auto rule = std::find_if(answers_.begin(), answers_.end(), [&](const auto& r) { return r.first == text; });
      if (rule == answers_.end()) rule = answers_.insert(answers_.end(), {text, {}});
      rule->second.push_back(wide(step.rest));
    } else if (step.verb == "process-failed") {
      const int kind = std::atoi(step.first.c_str());
      auto handlers = process_failed_.handlers();
      Line("process-failed").num("kind", kind).num("handlers", static_cast<long long>(handlers.size()));
      auto args = make<ProcessFailedArgs>(kind);
      for (auto& h : handlers) h->Invoke(this, args.get());
    } else if (step.verb == "close") {
      Line("close");
      PostMessageW(parent_, WM_CLOSE, 0, 0);
    } else {
      Line("unknown-step").str("verb", step.verb);
    }
  }

  void request(const std::wstring& uri);

  std::wstring answer_for(const wchar_t* script) {
    const std::wstring_view text(script);
    for (auto& [part, queued] : answers_) {
      if (queued.empty() || text.find(part) == std::wstring_view::npos) continue;
      std::wstring answer = queued.front();
      if (queued.size() > 1) queued.pop_front();
      return answer;
    }
    return script_result_;
  }

  void post(const std::wstring& source, const std::wstring& json, const std::optional<std::wstring>& text) {
    auto handlers = messages_.handlers();
    {
      // Written before the handlers run, so that what they do follows it.
      Line line("post");
      line.str("source", utf8(source));
      if (text) {
        line.str("text", utf8(*text));
      } else {
        line.str("json", utf8(json));
      }
      line.num("handlers", static_cast<long long>(handlers.size()));
    }
    auto args = make<MessageArgs>(source, json, text);
    for (auto& h : handlers) h->Invoke(this, args.get());
  }

  HWND parent_;
  ComPtr<Settings> settings_;
  std::vector<Step> page_;
  std::vector<std::wstring> filters_;
  Event<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  Event<ICoreWebView2WebResourceRequestedEventHandler> resources_;
  Event<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  std::wstring source_ = L"about:blank";
  std::wstring script_result_ = L"null";
  std::vector<std::pair<std::wstring, std::deque<std::wstring>>> answers_;
  int scripts_ = 0;
  bool navigated_ = false;
  bool closed_ = false;
};

HRESULT STDMETHODCALLTYPE Controller::Close() {
  Line("close-controller");
  if (webview_) webview_->closed();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_CoreWebView2(ICoreWebView2** webview) {
  if (webview == nullptr) return E_POINTER;
  *webview = webview_.get();
  if (*webview != nullptr) (*webview)->AddRef();
  return S_OK;
}

class Environment final : public Object<FullEnvironment> {
 public:
  explicit Environment(Scenario scenario) : scenario_(std::move(scenario)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (handler == nullptr) return E_POINTER;
    wchar_t title[256] = {};
    GetWindowTextW(parent, title, 256);
    RECT client{};
    GetClientRect(parent, &client);
    {
      Line line("create-controller");
      line.str("title", title)
          .num("client_width", client.right - client.left)
          .num("client_height", client.bottom - client.top);
      describe_window(line, parent);
    }
    auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    if (scenario_.close_during_creation) {
      // The browser is still starting when the window goes: the completion
      // is held (for the process's lifetime) and never comes.
      PostMessageW(parent, WM_CLOSE, 0, 0);
      static std::vector<ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>> held;
      held.push_back(done);
      return S_OK;
    }
    const HRESULT result = scenario_.controller_result;
    ComPtr<Controller> controller;
    if (SUCCEEDED(result)) {
      controller = make<Controller>(parent, make<WebView>(parent, scenario_.page), scenario_.controller4);
    }
    later([done, result, controller] {
      Line("controller-created").str("result", hresult_hex(result));
      done->Invoke(result, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    if (response == nullptr) return E_POINTER;
    *response = new Response(content, status, reason, headers);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return copy_out(L"" FENNICK_ENGINE_VERSION, version);
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidEnvironment; }
  Scenario scenario_;
};

void WebView::request(const std::wstring& uri) {
  bool filtered = false;
  for (const auto& filter : filters_) filtered |= wildcard_match(filter, uri);
  if (!filtered) {
    Line("unfiltered-request").str("uri", utf8(uri));
    return;
  }
  auto args = make<ResourceRequestedArgs>(uri);
  for (auto& h : resources_.handlers()) h->Invoke(this, args.get());
  ComPtr<FullWebResourceResponse> response;
  if (!args->response() ||
      FAILED(args->response()->QueryInterface(kIidWebResourceResponse, reinterpret_cast<void**>(response.put())))) {
    Line("no-response").str("uri", utf8(uri));
    return;
  }
  int status = 0;
  response->get_StatusCode(&status);
  CoTaskString reason;
  response->get_ReasonPhrase(reason.put());

  std::string headers = "[";
  ComPtr<ICoreWebView2HttpResponseHeaders> header_list;
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (SUCCEEDED(response->get_Headers(header_list.put())) && SUCCEEDED(header_list->GetIterator(it.put()))) {
    BOOL has = FALSE;
    for (it->get_HasCurrentHeader(&has); has; it->MoveNext(&has)) {
      CoTaskString name, value;
      it->GetCurrentHeader(name.put(), value.put());
      if (headers.size() > 1) headers += ",";
      headers += '[';
      headers += json_string(utf8(name.str()));
      headers += ',';
      headers += json_string(utf8(value.str()));
      headers += ']';
    }
  }
  headers += "]";

  std::string body;
  ComPtr<IStream> content;
  if (SUCCEEDED(response->get_Content(content.put())) && content) {
    char buf[16384];
    ULONG got = 0;
    while (SUCCEEDED(content->Read(buf, sizeof buf, &got)) && got > 0) body.append(buf, got);
  }
  Line("response")
      .str("uri", utf8(uri))
      .num("status", status)
      .str("reason", utf8(reason.str()))
      .raw("headers", headers)
      .str("body", hex(body));
}

}  // namespace
}  // namespace fennick::wv2::engine

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) fennick::wv2::engine::g_module = instance;
  return TRUE;
}

#ifndef FENNICK_ENGINE_WITHOUT_ENTRY
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checked, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    fennick::wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace fennick::wv2;
  using namespace fennick::wv2::engine;
  Scenario scenario = load_scenario();
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(g_module, self, MAX_PATH);
  {
    Line line("entry");
    line.str("engine", self)
        .flag("first_argument", checked)
        .num("runtime_type", runtime_type)
        .str("user_data_folder", user_data_folder);
    ComPtr<ICoreWebView2EnvironmentOptions> opts;
    if (options != nullptr &&
        SUCCEEDED(options->QueryInterface(kIidEnvironmentOptions, reinterpret_cast<void**>(opts.put())))) {
      CoTaskString arguments, language, target;
      BOOL sso = TRUE;
      line.str("options_arguments_result", hresult_hex(opts->get_AdditionalBrowserArguments(arguments.put())))
          .str("browser_arguments", arguments.get())
          .str("options_language_result", hresult_hex(opts->get_Language(language.put())))
          .str("language", language.get())
          .str("options_target_result", hresult_hex(opts->get_TargetCompatibleBrowserVersion(target.put())))
          .str("target_version", target.get());
      opts->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso);
      line.flag("single_sign_on", sso != FALSE);
    } else {
      line.raw("options", "null");
    }
  }
  if (FAILED(scenario.entry_result)) {
    Line("entry-refused").str("result", hresult_hex(scenario.entry_result));
    return scenario.entry_result;
  }
  if (handler == nullptr) return E_POINTER;
  auto done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  const HRESULT result = scenario.environment_result;
  ComPtr<Environment> environment;
  if (SUCCEEDED(result)) environment = make<Environment>(std::move(scenario));
  later([done, result, environment] {
    Line("environment-created").str("result", hresult_hex(result));
    done->Invoke(result, environment.get());
  });
  return S_OK;
}
#endif
