// Just enough COM for the adapter: an owning interface pointer, and handler objects that forward
// Invoke to a C++ function. The runtime keeps handlers alive by their reference count.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace velk::shell::win32::com {

template <typename T>
class ptr {
 public:
  ptr() = default;
  // Takes over a reference the caller already holds.
  static ptr adopt(T* raw) {
    ptr p;
    p.raw_ = raw;
    return p;
  }
  // Adds a reference of its own.
  static ptr share(T* raw) {
    if (raw != nullptr) {
      raw->AddRef();
    }
    return adopt(raw);
  }
  ptr(const ptr& other) : raw_(other.raw_) {
    if (raw_ != nullptr) {
      raw_->AddRef();
    }
  }
  ptr(ptr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ptr& operator=(ptr other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~ptr() { reset(); }

  void reset() {
    if (T* old = std::exchange(raw_, nullptr)) {
      old->Release();
    }
  }
  [[nodiscard]] T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For out-parameters: releases what is held and gives the slot.
  T** put() {
    reset();
    return &raw_;
  }

  // The same object under another interface, or empty.
  template <typename U>
  [[nodiscard]] ptr<U> as() const {
    ptr<U> other;
    if (raw_ != nullptr &&
        FAILED(raw_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(other.put())))) {
      other.reset();
    }
    return other;
  }

 private:
  T* raw_ = nullptr;
};

// COM interfaces have no virtual destructor by design: objects delete themselves in Release, as
// their own final type.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// A handler object implementing `Interface`, whose Invoke takes `Args`.
template <typename Interface, typename... Args>
class handler final : public Interface {
 public:
  using function = std::function<HRESULT(Args...)>;

  // Starts with one reference, owned by the returned pointer.
  static ptr<Interface> make(function invoke) {
    return ptr<Interface>::adopt(new handler(std::move(invoke)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(Interface))) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  explicit handler(function invoke) : invoke_(std::move(invoke)) {}
  virtual ~handler() = default;

  std::atomic<ULONG> count_{1};
  function invoke_;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// A handler of a `Sender`'s event that hands the event's arguments, when the engine gives any, to
// `answer`, which needs nothing else.
template <typename Interface, typename Sender, typename EventArgs>
ptr<Interface> event_handler(void (*answer)(EventArgs&)) {
  return handler<Interface, Sender*, EventArgs*>::make(
      [answer](Sender* /*sender*/, EventArgs* args) {
        if (args != nullptr) {
          answer(*args);
        }
        return S_OK;
      });
}

// A string the engine allocated for us (CoTaskMemAlloc), released when this goes.
class task_string {
 public:
  task_string() = default;
  task_string(const task_string&) = delete;
  task_string& operator=(const task_string&) = delete;
  ~task_string() { CoTaskMemFree(text_); }

  LPWSTR* put() { return &text_; }
  [[nodiscard]] const wchar_t* get() const { return text_ == nullptr ? L"" : text_; }
  [[nodiscard]] bool empty() const { return text_ == nullptr || *text_ == L'\0'; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace velk::shell::win32::com
