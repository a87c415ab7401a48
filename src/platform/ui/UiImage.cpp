/*
 * Draws a UI image as one quad and chooses the material whose stencil values decide how masks
 * affect it. CollectDraw takes the rectangle and mask depth from the draw context, asks
 * MaterialForRendering for a material and copies its stencil settings into the quad.
 */
#include "platform/engine/Schema.h"
#include "platform/ui/UiImage.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/UiRect.h"

namespace bt {

BT_REGISTER_COMPONENT(UiImage);

void UiImage::Describe(Schema<UiImage>& s) { DescribeImage(s); }

// The mask depth and the two materials made on demand are not copied; the new image starts without
// them and builds its own, so no stencil state is shared between copies.
UiImage::UiImage(const UiImage& o)
    : Graphic(o),
      raycastTarget(o.raycastTarget),
      material(o.material ? std::make_shared<Material>(*o.material) : nullptr) {}

void UiImage::SetNativeSize() {
  if (!sprite) return;
  // Going through SetSize makes the result right for stretched anchors too. An object without a
  // UiRect is left alone.
  if (auto* r = GameObject()->GetComponent<UiRect>())
    r->SetSize({static_cast<float>(sprite->w), static_cast<float>(sprite->h)});
}

std::shared_ptr<Material> UiImage::MaterialForRendering() {
  if (!material && !defaultMaterial_) {
    defaultMaterial_ = std::make_shared<Material>("UI-Default");
    defaultMaterial_->SetInt("_StencilComp", static_cast<int>(StencilComp::Always));
    defaultMaterial_->SetInt("_Stencil", 0);
  }
  const std::shared_ptr<Material>& base = material ? material : defaultMaterial_;
  if (maskDepth_ <= 0) return base;
  // The stencil values go onto a copy, so the image's own material keeps its settings for when it
  // is no longer under a mask.
  if (!stencilMaterial_) stencilMaterial_ = std::make_shared<Material>(*base);
  stencilMaterial_->SetInt("_StencilComp", static_cast<int>(StencilComp::Equal));
  stencilMaterial_->SetInt("_Stencil", maskDepth_);
  return stencilMaterial_;
}

void UiImage::CollectDraw(DrawList& list) {
  const DrawContext& ctx = list.Context();
  if (!ctx.canvas || ctx.rectSize.x == 0 || ctx.rectSize.y == 0) return;
  // Must be set before the call below, which reads it to choose between the plain and the stencil
  // material.
  maskDepth_ = ctx.maskDepth;
  const std::shared_ptr<Material> m = MaterialForRendering();
  DrawQuad q;
  q.sprite = sprite;
  q.transform = ctx.uiMatrix;
  q.space = DrawQuad::Space::Canvas;
  q.size = ctx.rectSize;
  // Recovers the pivot as a fraction of the rectangle: a left edge at -30 with a width of 120
  // gives 0.25. The early return for a zero size keeps this division valid.
  q.pivot = {-ctx.rectMin.x / ctx.rectSize.x, -ctx.rectMin.y / ctx.rectSize.y};
  q.color = color;
  q.raycastTarget = raycastTarget;
  if (m) {
    q.stencil = m->Comparison(StencilComp::Always);
    q.stencilRef = m->StencilRef();
  }
  list.Add(std::move(q));
}

}  // namespace bt
