#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>

namespace bt {

// Shared by an engine object and every handle to it; cleared the moment the object is destroyed.
struct LifeToken {
  bool alive = true;
};

// Base of everything a handle can point at (scene objects and components).
class EngineObject {
 public:
  EngineObject() : life_(std::make_shared<LifeToken>()) {}
  EngineObject(const EngineObject&) : life_(std::make_shared<LifeToken>()) {}
  EngineObject& operator=(const EngineObject&) { return *this; }
  virtual ~EngineObject() { life_->alive = false; }

  bool IsAlive() const { return life_->alive; }
  const std::shared_ptr<LifeToken>& Life() const { return life_; }

 protected:
  void MarkDead() { life_->alive = false; }

 private:
  std::shared_ptr<LifeToken> life_;
};

// A checked handle: reads as empty once its target has been destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->Life() : nullptr) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& o) : Ref(o.Get()) {}

  T* Get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> life_;
};

}  // namespace bt
