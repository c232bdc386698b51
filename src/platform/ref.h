// References that outlive nothing: `Tracked` gives an object or component a life token, and a
// `Ref` to it reads null once the engine has really destroyed it (at the end of the frame in which
// `Destroy` was called).
//
// Thread safety: main loop only.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace br {

/// Gives a thing an identity that handles can watch: the token dies when the engine really destroys it.
class Tracked {
 public:
  Tracked() : life_(std::make_shared<char>(0)) {}
  Tracked(const Tracked&) : life_(std::make_shared<char>(0)) {}
  Tracked& operator=(const Tracked&) { return *this; }
  virtual ~Tracked() = default;
  /// The token a `Ref` watches; empty once the thing is gone.
  const std::shared_ptr<char>& LifeToken() const { return life_; }

 protected:
  /// Called by the engine when destruction takes effect.
  void EndLife() { life_.reset(); }

 private:
  std::shared_ptr<char> life_;
};

/// A non-owning handle to a scene object or component. It reads false (and compares equal to
/// an empty handle) once its target has been destroyed at the end of a frame.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) life_ = p->LifeToken();
  }
  Ref(T& p) : Ref(&p) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& o) : ptr_(o.Get()) {
    if (ptr_) life_ = ptr_->LifeToken();
  }

  /// The target, or null when there is none or it has been destroyed.
  T* Get() const { return life_.expired() ? nullptr : ptr_; }
  explicit operator bool() const { return Get() != nullptr; }
  /// Access the target; using a handle whose target is gone throws `std::logic_error`.
  T* operator->() const { return Checked(); }
  T& operator*() const { return *Checked(); }
  void Reset() { *this = Ref(); }

  /// A handle of another type to the same target, empty when the target is not one.
  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(Get()));
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  T* Checked() const;
  T* ptr_ = nullptr;
  std::weak_ptr<char> life_;
};

[[noreturn]] void ThrowDeadRef(const char* what);

template <class T>
T* Ref<T>::Checked() const {
  T* p = Get();
  if (!p) ThrowDeadRef(ptr_ ? "a destroyed object" : "an empty reference");
  return p;
}

}  // namespace br
