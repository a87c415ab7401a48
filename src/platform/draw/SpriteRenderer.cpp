/*
 * Turns a sprite renderer's fields into one quad for the draw list and computes its world bounds.
 * Both place the sprite around its pivot through the object's world matrix, and both do nothing
 * without a sprite.
 */
#include "platform/draw/SpriteRenderer.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(SpriteRenderer);

void SpriteRenderer::Describe(Schema<SpriteRenderer>& s) {
  using Self = SpriteRenderer;
  // The casts are needed because sprite and color are inherited: a pointer to a base's member has
  // the base's type, not this class's.
  s.Field("sprite", static_cast<std::shared_ptr<const Sprite> Self::*>(&Self::sprite));
  s.Field("color", static_cast<Color Self::*>(&Self::color));
  s.Field("material", &Self::material);
  s.Field("maskInteraction", &Self::maskInteraction, 0, 2);
  s.Field("sortingOrder", &Self::sortingOrder);
  s.Field("flipX", &Self::flipX);
  s.Field("flipY", &Self::flipY);
}

// Written by hand to copy the material itself instead of sharing it. A field added to this class
// must be added here too, or copies silently get its default.
SpriteRenderer::SpriteRenderer(const SpriteRenderer& o)
    : Graphic(o),
      material(o.material ? std::make_shared<Material>(*o.material) : nullptr),
      maskInteraction(o.maskInteraction),
      sortingOrder(o.sortingOrder),
      flipX(o.flipX),
      flipY(o.flipY) {}

const std::shared_ptr<Material>& SpriteRenderer::GetMaterial() {
  if (!material) material = std::make_shared<Material>("Sprites-Default");
  return material;
}

bool SpriteRenderer::WorldBounds(Vec3& min, Vec3& max) const {
  if (!sprite) return false;
  const Mat4 m = GameObject()->WorldMatrix();
  const Vec2 size = sprite->WorldSize();
  // The pivot is the local origin: a 200x100 sprite at ppu 100 with a centred pivot spans (-1,
  // -0.5) to (1, 0.5).
  const float x0 = -sprite->pivot.x * size.x, y0 = -sprite->pivot.y * size.y;
  const Vec3 corners[4] = {{x0, y0}, {x0 + size.x, y0}, {x0 + size.x, y0 + size.y}, {x0, y0 + size.y}};
  for (int i = 0; i < 4; ++i) {
    // Flipping negates the local coordinate, which mirrors around the pivot: with the pivot at the
    // left edge, x from 0 to 2 becomes -2 to 0. All four corners are needed because rotation can
    // make any of them the extreme.
    const Vec3 p = m.TransformPoint({flipX ? -corners[i].x : corners[i].x, flipY ? -corners[i].y : corners[i].y});
    if (i == 0) min = max = p;
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  return true;
}

void SpriteRenderer::CollectDraw(DrawList& list) {
  if (!sprite) return;
  DrawQuad q;
  q.sprite = sprite;
  q.transform = GameObject()->WorldMatrix();
  q.size = sprite->WorldSize();
  q.pivot = sprite->pivot;
  q.color = color;
  q.sortingOrder = sortingOrder;
  q.depth = q.transform.at(2, 3);
  q.flipX = flipX;
  q.flipY = flipY;
  q.mask = maskInteraction;
  switch (maskInteraction) {
    // World masks write 1 where they cover; inside means 1 <= stencil, outside 1 > stencil.
    case MaskInteraction::VisibleInsideMask:
      q.stencil = StencilComp::LessEqual;
      q.stencilRef = 1;
      break;
    case MaskInteraction::VisibleOutsideMask:
      q.stencil = StencilComp::Greater;
      q.stencilRef = 1;
      break;
    case MaskInteraction::None:
      // The material's stencil counts only without a mask interaction. The field is read directly,
      // as GetMaterial would create a material just for drawing.
      if (material) {
        q.stencil = material->Comparison();
        q.stencilRef = material->StencilRef();
      }
      break;
  }
  list.Add(std::move(q));
}

}  // namespace bt
