#pragma once
// The view's settings: each one kept, and each change logged.
#include <windows.h>

#include "log.h"
#include "object.h"

namespace fennick::wv2::engine {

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

}  // namespace fennick::wv2::engine
