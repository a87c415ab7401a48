#pragma once
#include "platform/engine/Math.h"

namespace bt {

class Camera;

// What a component tells the draw collector about the objects beneath it, so that the draw layer knows no
// UI type: a canvas (its own space drawn over the world), a rectangle laid out in its parent's, or a mask
// that clips what is beneath it to its object's image. Each role answers its own questions.
class DrawLayout {
 public:
  enum class Role { Canvas, Rect, Mask };
  virtual ~DrawLayout() = default;
  virtual Role LayoutRole() const = 0;

  // A canvas: placed before drawing, in screen pixels per unit, of a size in its units, drawn in its order
  // over the world, seen by a camera of the world (or none).
  virtual void PlaceInWorld() {}
  virtual float ScaleFactor() const { return 1; }
  virtual Vec2 Size() const { return {}; }
  virtual int CanvasOrder() const { return 0; }
  virtual Camera* CanvasCamera() const { return nullptr; }
  // Canvas units from the canvas centre to screen pixels.
  virtual Vec2 CanvasToScreen(Vec2 p) const { return p; }

  // A rectangle: placed within its parent's, and its own within the parent's size.
  virtual void Layout(Vec2 parentMin, Vec2 parentSize) {
    (void)parentMin;
    (void)parentSize;
  }
  virtual void LocalRectIn(Vec2 parentSize, Vec2& min, Vec2& size) const {
    (void)parentSize;
    min = size = {};
  }

  // A mask: whether its image shows as well as clipping.
  virtual bool ShowsMaskGraphic() const { return true; }
};

}  // namespace bt
