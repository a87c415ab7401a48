#pragma once
#include "platform/anim/ValueTween.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"

namespace bt {

// Moves its object's local position from `from` to `to`. UI objects that keep an anchored position can
// derive and override ApplyValue / CurrentValue.
class PositionTween : public ValueTween<Vec3> {
  BT_COMPONENT(PositionTween)
 public:
  PositionTween() = default;
  // The object's current value.
  virtual Vec3 CurrentValue() const;

 protected:
  void OnUpdate(float value, bool) override { ApplyValue(ValueAt(value)); }
  virtual void ApplyValue(Vec3 v);
};

}  // namespace bt
