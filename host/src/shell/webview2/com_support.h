#pragma once
// Ownership helpers for COM: a reference-counted pointer, a string the callee
// allocated with CoTaskMemAlloc, and the small objects through which the
// runtime calls back into us.
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace fennick::wv2 {

// Holds one reference; releases it when replaced or destroyed.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static ComPtr adopt(T* raw) {
    ComPtr p;
    p.ptr_ = raw;
    return p;
  }
  // Adds a reference of its own.
  static ComPtr share(T* raw) {
    if (raw != nullptr) raw->AddRef();
    return adopt(raw);
  }
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
    if (ptr_ != nullptr) ptr_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For out-parameters: drops what was held and hands out the slot.
  T** put() {
    reset();
    return &ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

// A string returned by the runtime, freed with CoTaskMemFree.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(text_); }
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  const wchar_t* get() const { return text_; }
  std::wstring str() const { return text_ == nullptr ? std::wstring() : std::wstring(text_); }

 private:
  LPWSTR text_ = nullptr;
};

// This thread in a single-threaded COM apartment, as WebView2 requires, for
// the object's lifetime.
class ComApartment {
 public:
  ComApartment() = default;
  // S_OK and S_FALSE (already in one) both need a matching CoUninitialize.
  static ComApartment enter(HRESULT* result) {
    ComApartment a;
    *result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    a.entered_ = SUCCEEDED(*result);
    return a;
  }
  ComApartment(ComApartment&& other) noexcept : entered_(std::exchange(other.entered_, false)) {}
  ComApartment& operator=(ComApartment&& other) noexcept {
    std::swap(entered_, other.entered_);
    return *this;
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (entered_) CoUninitialize();
  }
  bool entered() const { return entered_; }

 private:
  bool entered_ = false;
};

// A copy of `text` in CoTaskMemAlloc memory, as out-parameters of COM
// methods require; null when out of memory.
inline LPWSTR co_task_copy(std::wstring_view text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (out == nullptr) return nullptr;
  text.copy(out, text.size());
  out[text.size()] = L'\0';
  return out;
}

// The IUnknown part of every COM object of ours, in the program and in the
// test engine alike: reference counting, deletion with the last reference,
// and QueryInterface for IUnknown and for the ids that answers() accepts.
// Each object implements one interface; one that extends others (Controller4
// extends Controller) answers their ids as well.
template <class Interface>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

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
  ComObject() = default;
  virtual ~ComObject() = default;
  virtual bool answers(REFIID riid) const = 0;

 private:
  std::atomic<ULONG> refs_{1};  // the creator's
};

// A COM object answering one handler interface by calling a function;
// exceptions never cross back into the runtime.
template <class Interface, class... Args>
class Handler final : public ComObject<Interface> {
 public:
  using InterfaceType = Interface;
  using Function = std::function<HRESULT(Args...)>;
  Handler(const GUID& iid, Function fn) : iid_(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return fn_ ? fn_(args...) : S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  ~Handler() override = default;
  bool answers(REFIID riid) const override { return riid == iid_; }
  const GUID iid_;
  Function fn_;
};

// A new handler of type H holding one reference, the caller's.
template <class H, class Fn>
ComPtr<typename H::InterfaceType> make_handler(const GUID& iid, Fn&& fn) {
  return ComPtr<typename H::InterfaceType>::adopt(new H(iid, typename H::Function(std::forward<Fn>(fn))));
}

}  // namespace fennick::wv2
