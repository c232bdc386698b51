// Events: lists of (object, member function) callbacks that a component raises and others
// subscribe to; a subscriber destroyed in the meantime is skipped.
//
// Thread safety: main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include "platform/ref.h"

namespace br {

/// A list of callbacks raised in subscription order. Subscribers are (object, member function)
/// pairs; a subscriber whose object has been destroyed is skipped and dropped.
template <class... Args>
class Event {
 public:
  template <class C>
  void Subscribe(C* obj, void (C::*fn)(Args...)) {
    Sub s;
    if constexpr (std::is_base_of_v<Tracked, C>) {
      s.life = obj->LifeToken();
      s.tracked = true;
    }
    s.obj = obj;
    s.key = Key(fn);
    s.call = [obj, fn](Args... a) { (obj->*fn)(a...); };
    subs_.push_back(std::move(s));
  }
  template <class C>
  void Unsubscribe(C* obj, void (C::*fn)(Args...)) {
    std::string k = Key(fn);
    for (auto it = subs_.begin(); it != subs_.end(); ++it)
      if (it->obj == obj && it->key == k) {
        subs_.erase(it);
        return;
      }
  }
  /// Calls every live subscriber in order; callbacks added during the raise wait for the next one.
  void Raise(Args... args) {
    if (subs_.empty()) return;
    auto snapshot = subs_;
    for (auto& s : snapshot) {
      if (s.tracked && s.life.expired()) continue;
      if (!Contains(s)) continue;  // unsubscribed by an earlier callback
      s.call(args...);
    }
    std::erase_if(subs_, [](const Sub& s) { return s.tracked && s.life.expired(); });
  }
  bool HasSubscribers() const {
    for (auto& s : subs_)
      if (!s.tracked || !s.life.expired()) return true;
    return false;
  }
  int Count() const {
    int n = 0;
    for (auto& s : subs_)
      if (!s.tracked || !s.life.expired()) ++n;
    return n;
  }
  void Clear() { subs_.clear(); }

 private:
  struct Sub {
    std::weak_ptr<char> life;
    bool tracked = false;
    const void* obj = nullptr;
    std::string key;
    std::function<void(Args...)> call;
  };
  template <class F>
  static std::string Key(F fn) {
    return std::string(reinterpret_cast<const char*>(&fn), sizeof(fn));
  }
  bool Contains(const Sub& s) const {
    for (auto& x : subs_)
      if (x.obj == s.obj && x.key == s.key) return true;
    return false;
  }
  std::vector<Sub> subs_;
};

}  // namespace br
