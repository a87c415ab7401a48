/*
 * Connects the shared value tween to an object's local Euler angles; without an object, reading
 * gives a default vector and writing does nothing.
 */
#include "platform/anim/RotationTween.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(RotationTween);

void RotationTween::Describe(Schema<RotationTween>& s) { DescribeValueTween(s); }

Vec3 RotationTween::CurrentValue() const { return GameObject() ? GameObject()->LocalEulerAngles() : Vec3(); }

void RotationTween::ApplyValue(Vec3 v) {
  if (SceneObject* o = GameObject()) o->SetLocalEulerAngles(v);
}

}  // namespace bt
