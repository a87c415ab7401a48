#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/draw/DrawList.h"

namespace bt {

// Whether a frame would show anything the last frame shown did not: the quads in drawing order with what
// reaches a pixel (picture, screen corners, colour as the renderers quantise it, stencil and canvas), the
// clear colour and the screen size. Renderers ask it before drawing, so that a still screen costs no fill and
// presents nothing.
class FrameChange {
 public:
  // True when the sorted list differs from the last one shown (or after Invalidate); the list is then
  // remembered as shown.
  bool Changed(const DrawList& list, Color clear, int width, int height);
  // The next frame is drawn whatever it shows (the window was exposed, the context was lost).
  void Invalidate() { valid_ = false; }
  // Frames Changed said yes to.
  uint64_t Shown() const { return shown_; }
  uint64_t Skipped() const { return skipped_; }

  // What of a quad reaches a pixel.
  struct Key {
    const Sprite* sprite;
    const void* canvas;
    float screen[8];
    float alphaCutoff;
    int32_t stencilRef, stencilWrite;
    uint8_t rgba[4];
    uint8_t stencil, writesMask, flips, pad;
    bool operator==(const Key&) const = default;
  };
  static Key KeyOf(const DrawQuad& q);
  // A colour as the renderers quantise it.
  static uint32_t ColorKey(Color c);

 private:
  std::vector<Key> last_, next_;
  std::vector<std::shared_ptr<const Sprite>> held_;  // the pictures shown, so that no address is reused
  uint32_t clear_ = 0;
  int width_ = 0, height_ = 0;
  bool valid_ = false;
  uint64_t shown_ = 0, skipped_ = 0;
};

}  // namespace bt
