#include "platform/draw/FrameChange.h"

#include <algorithm>
#include <cmath>

namespace bt {

namespace {
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

FrameChange::Key FrameChange::KeyOf(const DrawQuad& q) {
  Key k{};
  k.sprite = q.sprite.get();
  k.canvas = q.canvas;
  for (int c = 0; c < 4; ++c) {
    k.screen[2 * c] = q.screen[c].x;
    k.screen[2 * c + 1] = q.screen[c].y;
  }
  k.alphaCutoff = q.alphaCutoff;
  k.stencilRef = q.stencilRef;
  k.stencilWrite = q.stencilWrite;
  k.rgba[0] = Byte(q.color.r);
  k.rgba[1] = Byte(q.color.g);
  k.rgba[2] = Byte(q.color.b);
  k.rgba[3] = Byte(q.color.a);
  k.stencil = static_cast<uint8_t>(q.stencil);
  k.writesMask = q.writesMask;
  k.flips = static_cast<uint8_t>((q.flipX ? 1 : 0) | (q.flipY ? 2 : 0));
  return k;
}

uint32_t FrameChange::ColorKey(Color c) {
  return static_cast<uint32_t>(Byte(c.r)) | static_cast<uint32_t>(Byte(c.g)) << 8 |
         static_cast<uint32_t>(Byte(c.b)) << 16 | static_cast<uint32_t>(Byte(c.a)) << 24;
}

bool FrameChange::Changed(const DrawList& list, Color clear, int width, int height) {
  const auto& quads = list.Quads();
  next_.clear();
  for (int i : list.Order()) next_.push_back(KeyOf(quads[static_cast<size_t>(i)]));
  const uint32_t c = ColorKey(clear);
  if (valid_ && c == clear_ && width == width_ && height == height_ && next_ == last_) {
    ++skipped_;
    return false;
  }
  std::swap(last_, next_);
  held_.clear();
  for (int i : list.Order())
    if (const auto& s = quads[static_cast<size_t>(i)].sprite) held_.push_back(s);
  clear_ = c;
  width_ = width;
  height_ = height;
  valid_ = true;
  ++shown_;
  return true;
}

}  // namespace bt
