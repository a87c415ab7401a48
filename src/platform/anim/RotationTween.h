#pragma once
#include "platform/anim/ValueTween.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"

namespace bt {

// Turns its object's local Euler angles (degrees) from `from` to `to`, each axis on its own and without
// wrapping, so that 0 to 360 is a whole turn.
class RotationTween : public ValueTween<Vec3> {
  BT_COMPONENT(RotationTween)
 public:
  RotationTween() = default;
  // The object's current value.
  virtual Vec3 CurrentValue() const;

 protected:
  void OnUpdate(float value, bool) override { ApplyValue(ValueAt(value)); }
  virtual void ApplyValue(Vec3 v);
};

}  // namespace bt
