#pragma once
#include "platform/anim/ValueTween.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"

namespace bt {

// Scales its object's local scale from `from` to `to`.
class ScaleTween : public ValueTween<Vec3> {
  BT_COMPONENT(ScaleTween)
 public:
  ScaleTween() {
    from = Vec3(1);
    to = Vec3(1);
  }
  // The object's current value.
  virtual Vec3 CurrentValue() const;

 protected:
  void OnUpdate(float value, bool) override { ApplyValue(ValueAt(value)); }
  virtual void ApplyValue(Vec3 v);
};

}  // namespace bt
