/*
 * Start chooses a scale and a position by screen class and applies each one that is not zero;
 * objects without a UI rectangle are left alone.
 */
#include "effects/ScreenRatioResize.h"

#include "core/GameEnvironment.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(ScreenRatioResize);

void ScreenRatioResize::Describe(Schema<ScreenRatioResize>& s) {
  s.Field("changeScaleInNoteScreen", &ScreenRatioResize::changeScaleInNoteScreen);
  s.Field("changeScaleInPadScreen", &ScreenRatioResize::changeScaleInPadScreen);
  s.Field("changePosInNoteScreen", &ScreenRatioResize::changePosInNoteScreen);
  s.Field("changePosInPadScreen", &ScreenRatioResize::changePosInPadScreen);
}

namespace {
// Compares the squared length, so vectors shorter than 0.00001 count as zero.
bool IsZero(Vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z < 1e-10f; }
}  // namespace

void ScreenRatioResize::Start() {
  using Ratio = GameEnvironment::ScreenRatio;
  rt = GameObject()->GetComponent<UiRect>();
  if (!rt) return;
  Vec3 scale, pos;
  switch (GameEnvironment::Instance().GetScreenRatio()) {
    case Ratio::Pad:
      scale = changeScaleInPadScreen;
      pos = changePosInPadScreen;
      break;
    case Ratio::IPhoneX:
    case Ratio::GalaxyNote:
      scale = changeScaleInNoteScreen;
      pos = changePosInNoteScreen;
      break;
    // Other screen classes keep the scene's layout.
    default: return;
  }
  if (!IsZero(scale)) rt->GameObject()->SetLocalScale(scale);
  // Only x and y are used, yet z counts in the test: (0, 0, 5) moves the rectangle to (0, 0).
  if (!IsZero(pos)) rt->SetAnchoredPosition(Vec2(pos.x, pos.y));
}

}  // namespace bt
