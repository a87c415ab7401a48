#pragma once

#include "platform/engine/EngineObject.h"

namespace bt {

class SceneObject;
struct TypeInfo;

// Engine systems that advance components each frame, in this order (after the due timed waits).
enum class TickPhase { None = -1, Tween = 0, ClipAnimation, Animator, Particles, Video, Audio, Count };

class Component : public EngineObject {
 public:
  Component() = default;
  Component(const Component& o) : EngineObject(o), enabled_(o.enabled_) {}
  ~Component() override = default;

  SceneObject* GameObject() const { return owner_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled and on an object that is active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // The registered type of this component (name, fields, messages); null for unregistered types.
  virtual const TypeInfo* Type() const { return nullptr; }

  // Engine systems override these; game behaviours use Behaviour's hooks instead.
  virtual TickPhase Phase() const { return TickPhase::None; }
  virtual void Tick(float /*dt*/) {}
  // Called when the component becomes enabled and active, and when it stops being so.
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  // After a copy (instantiate): lets the component fix what it derived from its old owner.
  virtual void OnCloned() {}

 protected:
  friend class SceneObject;
  friend class Engine;
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool destroyed_ = false;
};

}  // namespace bt
