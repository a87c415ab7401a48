#pragma once
#include <memory>

#include "platform/draw/DrawList.h"
#include "platform/draw/Drawable.h"
#include "platform/engine/Schema.h"

namespace bt {

// Marks the world where its sprite is opaque (texel alpha above alphaCutoff). Sprite renderers whose mask
// interaction is "inside" show only there, "outside" only elsewhere. All masks of a frame act together.
class SpriteMask : public Component, public Drawable {
  BT_COMPONENT(SpriteMask)
 public:
  std::shared_ptr<const Sprite> sprite;
  float alphaCutoff = 0.2f;
  void CollectDraw(DrawList& list) override;
};

}  // namespace bt
