#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/draw/DrawList.h"

namespace bt {

// Whether a frame would show anything the last frame shown did not: the quads in drawing order with what
// reaches a pixel (picture, screen corners, colour as the renderers quantise it, stencil and canvas), the
// clear colour and the screen size. Renderers ask it before drawing, so that a still screen costs no fill and
// presents nothing, and a frame that changed in places is drawn again only there (Damage()).
class FrameChange {
 public:
  // A rectangle of screen pixels, x right and y down from the top left.
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
  };
  // True when the sorted list differs from the last one remembered (or after Invalidate); the list is then
  // remembered as the one shown.
  bool CompareAndRemember(const DrawList& list, Color clear, int width, int height);
  // The next frame is drawn whatever it shows (the window was exposed, the context was lost).
  void Invalidate() { valid_ = false; }
  // Where the frame CompareAndRemember said yes to differs from the one before: a few rectangles around the quads that
  // changed, where they were and where they are now; empty when the whole screen is to be drawn (the first
  // frame, a new size or clear colour, or changes all over).
  const std::vector<Rect>& Damage() const { return damage_; }
  // The damage was empty because the frame changed all over (not for a first frame or a new size).
  bool AllOver() const { return allOver_; }

  // What of a quad reaches a pixel. A quad that draws nothing (clear, and marking no mask) has one key
  // whatever its place, so that moving it is no change.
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
  // Drawing position of the last quad that covers the whole screen opaquely, with no mask made under it
  // (0 when none does): nothing under it shows. Sprites count once their page has been decoded.
  static int CoverIndex(const DrawList& list, int width, int height);
  // A colour as the renderers quantise it.
  static uint32_t ColorKey(Color c);
  // Adds the box a key reaches (a pixel more all round) to a few rectangles, joining those that touch and,
  // past a few, the two whose join grows least.
  static void AddBox(std::vector<Rect>& rects, const Key& k, int width, int height);
  // The box a key reaches on screen, a pixel more all round; empty when it draws nothing there.
  static Rect BoxOf(const Key& k, int width, int height);
  static long long Area(const std::vector<Rect>& rects);

 private:
  std::vector<Key> last_, next_;
  std::vector<Rect> damage_;
  std::vector<std::shared_ptr<const Sprite>> held_;  // the pictures shown, so that no address is reused
  uint32_t clear_ = 0;
  int width_ = 0, height_ = 0;
  bool valid_ = false;
  bool allOver_ = false;
};

}  // namespace bt
