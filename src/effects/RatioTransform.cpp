/*
 * Start picks one position and one scale by screen class, then applies each only if its own flag
 * is set, so an object can adapt one and keep the other.
 */
#include "effects/RatioTransform.h"

#include "core/GameEnvironment.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiRect.h"

namespace bt {

BT_REGISTER_COMPONENT(RatioTransform);

void RatioTransform::Describe(Schema<RatioTransform>& s) {
  s.Field("isPosition", &RatioTransform::isPosition);
  s.Field("defaultPosition", &RatioTransform::defaultPosition);
  s.Field("iPadPosition", &RatioTransform::iPadPosition);
  s.Field("iPhoneXPosition", &RatioTransform::iPhoneXPosition);
  s.Field("galaxyNotePosition", &RatioTransform::galaxyNotePosition);
  s.Field("isScale", &RatioTransform::isScale);
  s.Field("defaultScale", &RatioTransform::defaultScale);
  s.Field("iPadScale", &RatioTransform::iPadScale);
  s.Field("iPhoneXScale", &RatioTransform::iPhoneXScale);
  s.Field("galaxyNoteScale", &RatioTransform::galaxyNoteScale);
}

void RatioTransform::Start() {
  using Ratio = GameEnvironment::ScreenRatio;
  // These stay in force for a screen class that has no case below.
  Vec3 position = defaultPosition, scale = defaultScale;
  switch (GameEnvironment::Instance().GetScreenRatio()) {
    case Ratio::Pad:
      position = iPadPosition;
      scale = iPadScale;
      break;
    case Ratio::IPhoneX:
      position = iPhoneXPosition;
      scale = iPhoneXScale;
      break;
    case Ratio::GalaxyNote:
      position = galaxyNotePosition;
      scale = galaxyNoteScale;
      break;
    default: break;
  }
  SceneObject* self = GameObject();
  if (isPosition) {
    // A UI rectangle takes the value relative to its anchors, any other object relative to its
    // parent, so the same numbers can mean different places.
    if (UiRect* rect = self->GetComponent<UiRect>()) rect->SetAnchoredPosition3D(position);
    else self->SetLocalPosition(position);
  }
  // Unlike the position, the scale is set the same way for both kinds of object.
  if (isScale) self->SetLocalScale(scale);
}

}  // namespace bt
