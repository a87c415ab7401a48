/*
 * Connects the shared value tween to an object's local position; without an object, reading gives
 * a default vector and writing does nothing.
 */
#include "platform/anim/PositionTween.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(PositionTween);

void PositionTween::Describe(Schema<PositionTween>& s) { DescribeValueTween(s); }

Vec3 PositionTween::CurrentValue() const { return GameObject() ? GameObject()->LocalPosition() : Vec3(); }

void PositionTween::ApplyValue(Vec3 v) {
  if (SceneObject* o = GameObject()) o->SetLocalPosition(v);
}

}  // namespace bt
