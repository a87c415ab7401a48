#pragma once
#include <cstdint>
#include <vector>

#include "platform/draw/DrawList.h"
#include "platform/draw/Image.h"

namespace bt {

// Draws a sorted draw list on the CPU into a premultiplied RGBA picture, with an 8-bit stencil for the masks:
// nearest texel (bilinear where a sprite is magnified), colour modulation, alpha blending. Headless screenshots and renderers without
// blend-mode support use it.
class SoftwareRasterizer {
 public:
  // Clears the target to `clear`, then draws the list in its order.
  void Draw(const DrawList& list, Image& target, Color clear);

 private:
  void DrawQuad(const bt::DrawQuad& q, uint32_t* pixels, int pitch, int w, int h);
  void ClearStencil();
  std::vector<uint8_t> stencil_;
  int w_ = 0, h_ = 0;
  bool stencilDirty_ = false;
};

}  // namespace bt
