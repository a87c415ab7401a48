#pragma once
#include <cstdint>
#include <vector>

#include "platform/draw/DrawList.h"
#include "platform/draw/Image.h"

namespace bt {

// Draws a sorted draw list on the CPU into a premultiplied RGBA picture, with an 8-bit stencil for the masks:
// nearest texel (bilinear where a sprite is magnified), colour modulation, alpha blending. Headless screenshots and
// renderers without blend-mode support use it.
class SoftwareRasterizer {
 public:
  // Clears the target to `clear`, then draws the list in its order.
  void Draw(const DrawList& list, Image& target, Color clear);
  // The axis-aligned fast rows can be turned off, to check them against the general ones.
  void UseFastPaths(bool on) { fastPaths_ = on; }
  // Their SSE2 or NEON rows too, to check the portable rows on a processor that has either.
  void UseVectorRows(bool on) { vectorRows_ = on; }

 private:
  void DrawQuad(const bt::DrawQuad& q, uint32_t* pixels, int pitch, int w, int h);
  void ClearStencil();
  // Axis-aligned quads: the texel column of every pixel column is the same on every row, so it is worked
  // out once a quad; bilinear rows interpolate the two texel rows once per texel, then across.
  struct Columns {
    int xs = 0, xe = -1;
    int lo = 0, hi = -1;        // texel columns the span reads
    std::vector<int32_t> a, b;  // texel column (and its right neighbour, bilinear) of each pixel
    std::vector<float> f;       // bilinear: weight of b in 1/256
  };
  void BuildColumns(int xs, int xe, float start, float step, bool bilinear, int sx, int maxX);
  Columns cols_;
  bool fastPaths_ = true;
  bool vectorRows_ = true;
  std::vector<float> vertical_;  // one bilinear row between its two texel rows, r g b a a texel
  std::vector<uint8_t> stencil_;
  int w_ = 0, h_ = 0;
  bool stencilDirty_ = false;
};

}  // namespace bt
