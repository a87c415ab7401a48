#pragma once
#include <memory>

#include "platform/draw/Drawable.h"
#include "platform/draw/Sprite.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace bt {

// A component that shows a sprite in a colour: the sprite renderer and the UI image. Tweens and clip
// animations change `color` and `sprite` through this base.
class Graphic : public Component, public Drawable {
 public:
  Color color{1, 1, 1, 1};
  std::shared_ptr<const Sprite> sprite;

  virtual void SetColor(Color c) { color = c; }
  Color GetColor() const { return color; }
  virtual void SetSprite(std::shared_ptr<const Sprite> s) { sprite = std::move(s); }
  const std::shared_ptr<const Sprite>& GetSprite() const { return sprite; }
};

}  // namespace bt
