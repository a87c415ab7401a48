/*
 * Reduces each quad to a key of plain values and compares the keys of two frames position by
 * position in drawing order. CompareAndRemember builds the new keys from the last opaque cover
 * upwards, and where a pair differs it hands both keys to AddBox, which turns them into pixel
 * boxes through BoxOf and merges them into a short list. The state left behind (keys, held
 * sprites, clear colour, size) is what the next call compares against, so it is replaced only when
 * the call returns true. The list must already be sorted, since only quads named in its order are
 * read.
 */
#include "platform/draw/FrameChange.h"

#include <algorithm>
#include <cmath>

namespace bt {

namespace {
// Rounds to the nearest step, so 0.5 gives 128 and an alpha of 0.001 gives 0, which counts as
// clear.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

FrameChange::Key FrameChange::KeyOf(const DrawQuad& q) {
  // Value-initialised so that `pad` is zero too: the defaulted comparison reads it.
  Key k{};
  k.canvas = q.canvas;
  // The key stays blank but for its canvas, and BoxOf recognises exactly that form as drawing
  // nothing.
  if (!q.writesMask && Byte(q.color.a) == 0) return k;
  k.sprite = q.sprite.get();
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

int FrameChange::CoverIndex(const DrawList& list, int width, int height) {
  const auto& quads = list.Quads();
  const auto& order = list.Order();
  int cover = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const DrawQuad& q = quads[static_cast<size_t>(order[k])];
    // A mask below the cover still affects quads above it through the stencil, so the search
    // cannot go past one.
    if (q.writesMask) break;
    if ((q.stencil != StencilComp::Disabled && q.stencil != StencilComp::Always) || Byte(q.color.a) != 255) continue;
    if (q.sprite && !q.sprite->opaqueFill) continue;
    const Vec2* p = q.screen;
    // Corners are compared exactly: the first form is an upright or mirrored rectangle, the second
    // one turned by a quarter. Any other angle is not taken as a cover.
    const bool square = (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
                        (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
    if (square && std::min(p[0].x, p[2].x) <= 0 && std::min(p[0].y, p[2].y) <= 0 &&
        std::max(p[0].x, p[2].x) >= static_cast<float>(width) && std::max(p[0].y, p[2].y) >= static_cast<float>(height))
      cover = static_cast<int>(k);
  }
  return cover;
}

bool FrameChange::CompareAndRemember(const DrawList& list, Color clear, int width, int height) {
  const auto& quads = list.Quads();
  next_.clear();
  // What lies under an opaque cover of the whole screen never shows (the room after the night's end).
  const auto& order = list.Order();
  for (size_t k = static_cast<size_t>(CoverIndex(list, width, height)); k < order.size(); ++k)
    next_.push_back(KeyOf(quads[static_cast<size_t>(order[k])]));
  const uint32_t c = ColorKey(clear);
  if (valid_ && c == clear_ && width == width_ && height == height_ && next_ == last_) return false;
  damage_.clear();
  allOver_ = false;
  // Without a comparable last frame the damage stays empty, which callers read as the whole
  // screen.
  if (valid_ && c == clear_ && width == width_ && height == height_) {
    const size_t n = std::max(last_.size(), next_.size());
    for (size_t k = 0; k < n; ++k) {
      const bool inLast = k < last_.size(), inNext = k < next_.size();
      // Keys pair up by position, so a quad inserted low in the order shifts those above it and
      // they count as changed too.
      if (inLast && inNext && last_[k] == next_[k]) continue;
      if (inLast) AddBox(damage_, last_[k], width_, height_);
      if (inNext) AddBox(damage_, next_[k], width_, height_);
    }
    // Changes all over: one whole frame is cheaper than many pieces of it.
    if (Area(damage_) * 10 > static_cast<long long>(width) * height * 7) {
      // The limit is 70% of the screen: at 100 by 100, an area of 7000 keeps its pieces and 7001
      // drops them.
      damage_.clear();
      allOver_ = true;
    }
  }
  std::swap(last_, next_);
  // Keys hold bare sprite pointers. Owning the sprites until the next remembered frame stops a new
  // sprite at a freed address from matching an old key.
  held_.clear();
  for (int i : order)
    if (const auto& s = quads[static_cast<size_t>(i)].sprite) held_.push_back(s);
  clear_ = c;
  width_ = width;
  height_ = height;
  valid_ = true;
  return true;
}

namespace {
constexpr size_t kMaxRects = 6;

FrameChange::Rect Union(const FrameChange::Rect& a, const FrameChange::Rect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}
long long RectArea(const FrameChange::Rect& r) { return static_cast<long long>(r.w) * r.h; }
// Inclusive, so boxes that merely share an edge are joined as well.
bool Touch(const FrameChange::Rect& a, const FrameChange::Rect& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}
}  // namespace

long long FrameChange::Area(const std::vector<Rect>& rects) {
  long long area = 0;
  for (const Rect& r : rects) area += RectArea(r);
  return area;
}

FrameChange::Rect FrameChange::BoxOf(const Key& k, int width, int height) {
  Key blank{};
  blank.canvas = k.canvas;
  if (k == blank) return {};  // draws nothing
  float minX = k.screen[0], maxX = k.screen[0], minY = k.screen[1], maxY = k.screen[1];
  for (int c = 1; c < 4; ++c) {
    minX = std::min(minX, k.screen[2 * c]);
    maxX = std::max(maxX, k.screen[2 * c]);
    minY = std::min(minY, k.screen[2 * c + 1]);
    maxY = std::max(maxY, k.screen[2 * c + 1]);
  }
  // Written as a negation so that a NaN bound also ends here, before the casts to int.
  if (!(maxX > 0 && maxY > 0 && minX < width && minY < height)) return {};
  // A pixel more all round: what a pixel's centre and a magnified texel's neighbour reach.
  const int x0 = std::max(0, static_cast<int>(std::floor(minX)) - 1);
  const int x1 = std::min(width, static_cast<int>(std::ceil(maxX)) + 1);
  // Corners count y up from the bottom, rectangles down from the top. With height 100 and y from
  // 10 to 20, top is 79 and bottom 91.
  const int top = std::max(0, static_cast<int>(std::floor(static_cast<float>(height) - maxY)) - 1);
  const int bottom = std::min(height, static_cast<int>(std::ceil(static_cast<float>(height) - minY)) + 1);
  if (x0 >= x1 || top >= bottom) return {};
  return {x0, top, x1 - x0, bottom - top};
}

void FrameChange::AddBox(std::vector<Rect>& rects, const Key& k, int width, int height) {
  Rect r = BoxOf(k, width, height);
  if (r.w <= 0 || r.h <= 0) return;
  // Overlapping pieces are joined; past a few, the two whose join grows least.
  for (bool merged = true; merged;) {
    // The search starts over after each join, because the grown box may reach rectangles already
    // passed.
    merged = false;
    for (size_t i = 0; i < rects.size(); ++i)
      if (Touch(rects[i], r)) {
        r = Union(rects[i], r);
        rects.erase(rects.begin() + static_cast<long>(i));
        merged = true;
        break;
      }
  }
  rects.push_back(r);
  while (rects.size() > kMaxRects) {
    size_t bi = 0, bj = 1;
    long long best = -1;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const long long grow = RectArea(Union(rects[i], rects[j])) - RectArea(rects[i]) - RectArea(rects[j]);
        if (best < 0 || grow < best) best = grow, bi = i, bj = j;
      }
    rects[bi] = Union(rects[bi], rects[bj]);
    // `bj` is always greater than `bi`, so erasing it leaves the joined rectangle in place.
    rects.erase(rects.begin() + static_cast<long>(bj));
  }
}

}  // namespace bt
