/*
 * Pairs a raw pointer with a shared life token, which outlives the target and tells whether the
 * pointer may still be used.
 */
#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/engine/EngineObject.h"

namespace bt {

// A checked handle: reads as empty once its target has been destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->Life() : nullptr) {}
  // Goes through Get(), so a dead source gives an empty handle.
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : Ref(o.Get()) {}

  T* Get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // Handles whose targets have died equal each other and null.
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> life_;
};

}  // namespace bt
