// Owning references to GObjects, so that every exit path gives its references back.
#pragma once

#include <glib-object.h>

#include <utility>

namespace velk::shell::gtk {

template <typename T>
class gobject_ptr {
 public:
  gobject_ptr() = default;
  gobject_ptr(const gobject_ptr& other) : ptr_(other.ptr_) {
    if (ptr_ != nullptr) {
      g_object_ref(ptr_);
    }
  }
  gobject_ptr(gobject_ptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  gobject_ptr& operator=(gobject_ptr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~gobject_ptr() { reset(); }

  // Takes over a reference the caller owns (a "transfer full" return value). A floating reference
  // is sunk first, so the wrapper always holds a plain one.
  static gobject_ptr adopt(T* ptr) {
    gobject_ptr owned;
    if (ptr != nullptr && g_object_is_floating(ptr)) {
      g_object_ref_sink(ptr);
    }
    owned.ptr_ = ptr;
    return owned;
  }
  // Adds a reference of its own to an object owned elsewhere ("transfer none").
  static gobject_ptr retain(T* ptr) {
    gobject_ptr owned;
    if (ptr != nullptr) {
      owned.ptr_ = static_cast<T*>(g_object_ref_sink(ptr));
    }
    return owned;
  }

  [[nodiscard]] T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() {
    if (ptr_ != nullptr) {
      g_object_unref(std::exchange(ptr_, nullptr));
    }
  }

 private:
  T* ptr_ = nullptr;
};

// Owns memory that GLib allocated (g_free).
struct gfree_deleter {
  void operator()(void* ptr) const { g_free(ptr); }
};

}  // namespace velk::shell::gtk
