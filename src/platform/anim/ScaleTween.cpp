/*
 * Connects the shared value tween to an object's local scale; without an object, reads give a
 * default Vec3 and writes do nothing.
 */
#include "platform/anim/ScaleTween.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(ScaleTween);

void ScaleTween::Describe(Schema<ScaleTween>& s) { DescribeValueTween(s); }

Vec3 ScaleTween::CurrentValue() const { return GameObject() ? GameObject()->LocalScale() : Vec3(); }

void ScaleTween::ApplyValue(Vec3 v) {
  if (SceneObject* o = GameObject()) o->SetLocalScale(v);
}

}  // namespace bt
