#pragma once
// One handler registered for an event of the runtime, removed again when the
// registration goes: whoever keeps it listens for as long as it is kept.
#include <functional>
#include <utility>

#include "shell/webview2/com_interfaces.h"
#include "shell/webview2/com_support.h"

namespace fennick::wv2 {

class EventRegistration {
 public:
  EventRegistration() = default;
  // Holds a reference to `source`, which raises the event, for the removal.
  template <class Source>
  EventRegistration(Source* source, HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken),
                    EventRegistrationToken token)
      : remove_([held = ComPtr<Source>::share(source), remove, token] { (held.get()->*remove)(token); }) {}
  EventRegistration(EventRegistration&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
  EventRegistration& operator=(EventRegistration&& other) noexcept {
    if (this != &other) {
      reset();
      remove_ = std::exchange(other.remove_, nullptr);
    }
    return *this;
  }
  EventRegistration(const EventRegistration&) = delete;
  EventRegistration& operator=(const EventRegistration&) = delete;
  ~EventRegistration() { reset(); }

  explicit operator bool() const { return static_cast<bool>(remove_); }
  // Removes the handler now, if it is still registered.
  void reset() {
    if (auto remove = std::exchange(remove_, nullptr)) remove();
  }

 private:
  std::function<void()> remove_;
};

}  // namespace fennick::wv2
