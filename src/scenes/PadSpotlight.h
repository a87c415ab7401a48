#pragma once
#include "core/GameEnvironment.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiRect.h"

namespace bt {

// The lobby's and the play room's spotlight is drawn for phones; on a pad's squarer screen it takes this size.
inline constexpr Vec2 kPadSpotlightSize{933, 1100};

inline void FitSpotlightToScreen(Component* spotlight) {
  if (!spotlight || GameEnvironment::Instance().GetScreenRatio() != GameEnvironment::ScreenRatio::Pad) return;
  if (auto* rect = spotlight->GameObject()->GetComponent<UiRect>()) rect->SetSize(kPadSpotlightSize);
}

}  // namespace bt
