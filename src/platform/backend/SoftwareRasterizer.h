#pragma once
#include <cstdint>
#include <vector>

#include "platform/draw/DrawList.h"

struct SDL_Surface;

namespace bt {

// Draws a sorted draw list on the CPU into an ARGB8888 surface, with an 8-bit stencil for the masks:
// nearest texel (bilinear where a sprite is magnified), colour modulation, alpha blending. Headless screenshots and renderers without
// blend-mode support use it.
class SoftwareRasterizer {
 public:
  // Clears the surface to `clear`, then draws the list in its order. The surface must be ARGB8888.
  void Draw(const DrawList& list, SDL_Surface* target, Color clear);

 private:
  void DrawQuad(const bt::DrawQuad& q, uint32_t* pixels, int pitch, int w, int h);
  void ClearStencil();
  const SDL_Surface* PictureOf(const std::shared_ptr<const Sprite>& sprite);
  std::vector<uint8_t> stencil_;
  int w_ = 0, h_ = 0;
  bool stencilDirty_ = false;
  // Pictures of their own in another format (film frames), converted once while they are shown.
  std::shared_ptr<const Sprite> convertedSprite_;
  SDL_Surface* converted_ = nullptr;

 public:
  SoftwareRasterizer() = default;
  ~SoftwareRasterizer();
  SoftwareRasterizer(const SoftwareRasterizer&) = delete;
  SoftwareRasterizer& operator=(const SoftwareRasterizer&) = delete;
};

}  // namespace bt
