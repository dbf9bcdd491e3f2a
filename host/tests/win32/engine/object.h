#pragma once
// What every object of the engine shares: the program's COM object base over
// the engine's own interfaces (written from the published table, never from
// the shell's declarations), and the registered handlers of an event.
#include <windows.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "log.h"
#include "shell/webview2/com_support.h"
#include "webview2_engine_abi.h"

namespace fennick::wv2::engine {

// Reference counting and QueryInterface as the program's own objects do it,
// and every method of the interface answered by unplayed() until the object
// plays it.
template <class Interface>
using Object = ComObject<Unplayed<Interface>>;

template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// A getter's answer: `value` into `out`, or E_POINTER when there is no out.
template <class T>
HRESULT hand_out(const T& value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// The same for an interface, with a reference of the caller's own.
template <class T, class I>
HRESULT hand_out(const ComPtr<T>& value, I** out) {
  if (out == nullptr) return E_POINTER;
  *out = value.get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}

inline HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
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

}  // namespace fennick::wv2::engine

// The two methods of an event it plays, its handlers kept in the Event `member`.
#define FENNICK_ENGINE_EVENT(Name, Handler, member)                                                \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    return member.add(handler, token, #Name);                                                      \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override { return member.remove(token, #Name); }
