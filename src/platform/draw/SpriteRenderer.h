#pragma once
#include <memory>

#include "platform/draw/DrawList.h"
#include "platform/draw/Graphic.h"
#include "platform/draw/Material.h"
#include "platform/engine/Schema.h"

namespace bt {

// Shows a sprite in the world at its object's transform, around the sprite's pivot, sized by its ppu.
class SpriteRenderer : public Graphic {
  BT_COMPONENT(SpriteRenderer)
 public:
  // Per renderer: a copied renderer gets its own copy, so that setting a property changes only this one.
  // Assigning a material shares it, on purpose.
  std::shared_ptr<Material> material;
  MaskInteraction maskInteraction = MaskInteraction::None;
  int sortingOrder = 0;
  bool flipX = false;
  bool flipY = false;

  SpriteRenderer() = default;
  SpriteRenderer(const SpriteRenderer& o);

  // The renderer's material, made on first use when none was given.
  const std::shared_ptr<Material>& GetMaterial();
  void SetMaterial(std::shared_ptr<Material> m) { material = std::move(m); }
  void SetMaskInteraction(MaskInteraction m) { maskInteraction = m; }
  void SetSortingOrder(int order) { sortingOrder = order; }

  // World-space bounds of the sprite (min, max); false without a sprite.
  bool WorldBounds(Vec3& min, Vec3& max) const;
  void CollectDraw(DrawList& list) override;
};

}  // namespace bt
