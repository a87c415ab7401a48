#pragma once
#include <memory>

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

}  // namespace bt
