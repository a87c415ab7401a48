#pragma once
#include <memory>

#include "platform/draw/DrawList.h"
#include "platform/draw/Graphic.h"
#include "platform/draw/Material.h"
#include "platform/engine/Schema.h"

namespace bt {

// A UI image: fills its object's UI rectangle with a sprite (or white without one) in its colour. As a touch
// target (raycastTarget) it takes the pointer: the topmost touch target under the pointer receives it, so a
// touch target above a button blocks that button.
class UiImage : public Graphic {
  BT_COMPONENT(UiImage)
 public:
  bool raycastTarget = true;
  // Per image: a copied image gets its own copy. Null: the UI's default material (made on first use).
  std::shared_ptr<Material> material;

  UiImage() = default;
  UiImage(const UiImage& o);

  // The UI rectangle takes the sprite's size in pixels (one canvas unit a pixel).
  void SetNativeSize();
  bool RaycastTarget() const { return raycastTarget; }
  void SetRaycastTarget(bool on) { raycastTarget = on; }
  void SetMaterial(std::shared_ptr<Material> m) { material = std::move(m); }

  // The material the image is drawn with, asked each time it is drawn. Under a UI mask it is the stencil
  // material the mask made for this image ("_StencilComp" 3 equal, "_Stencil" the mask's depth); otherwise
  // the image's own material. A subclass may change it (an image drawn only outside its mask sets 6).
  virtual std::shared_ptr<Material> MaterialForRendering();
  // How many UI masks enclose the image while it is drawn.
  int MaskDepth() const { return maskDepth_; }

  void CollectDraw(DrawList& list) override;

  // The fields of an image, for the Describe of a subclass.
  template <class T>
  static void DescribeImage(Schema<T>& s) {
    s.Field("sprite", static_cast<std::shared_ptr<const Sprite> T::*>(&T::sprite));
    s.Field("color", static_cast<Color T::*>(&T::color));
    s.Field("raycastTarget", static_cast<bool T::*>(&T::raycastTarget));
    s.Field("material", static_cast<std::shared_ptr<Material> T::*>(&T::material));
    s.Message("SetNativeSize", static_cast<void (T::*)()>(&T::SetNativeSize));
  }

 private:
  int maskDepth_ = 0;
  std::shared_ptr<Material> defaultMaterial_;
  std::shared_ptr<Material> stencilMaterial_;
};

}  // namespace bt
