#pragma once
// Owning references to GObject-style handles, so every ref taken is dropped exactly once.
#include <glib-object.h>

#include <utility>

namespace qm::shell {

// One strong reference to a GObject (or a type with its own ref/unref pair).
template <class T, void (*Unref)(T*) = nullptr>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already owns ("transfer full").
  static Ref adopt(T* p) { return Ref(p); }
  // Adds a reference of its own ("transfer none").
  static Ref retain(T* p) {
    if (p) g_object_ref(p);
    return Ref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) {
      if constexpr (Unref != nullptr) {
        Unref(p);
      } else {
        g_object_unref(p);
      }
    }
  }
  T* get() const { return p_; }
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(T* p) : p_(p) {}
  T* p_ = nullptr;
};

// A GError* out-parameter that frees itself.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }

 private:
  GError* error_ = nullptr;
};

// A g_malloc'ed string.
class GChars {
 public:
  explicit GChars(char* s) : s_(s) {}
  GChars(const GChars&) = delete;
  GChars& operator=(const GChars&) = delete;
  ~GChars() { g_free(s_); }
  const char* get() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  char* s_;
};

}  // namespace qm::shell
