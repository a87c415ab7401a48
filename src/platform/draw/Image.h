#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bt {

// The engine's picture: premultiplied RGBA8, rows top to bottom, `stride` bytes apart. Atlas pages, film
// frames, the software rasterizer's target and screenshots all use it, so no backend's type leaks out.
// Read as a little-endian uint32, a pixel is R | G << 8 | B << 16 | A << 24 (Pack below).
struct Image {
  int width = 0, height = 0;
  int stride = 0;  // bytes per row, at least 4 * width
  std::vector<uint8_t> pixels;

  // A cleared (transparent black) picture; an empty one for sizes below 1, and for sizes whose bytes could not
  // be counted (rows past an int, or the whole past what a 32-bit processor can address).
  static Image Make(int w, int h) {
    Image im;
    if (w <= 0 || h <= 0 || w > INT_MAX / 4) return im;
    if (static_cast<uint64_t>(w) * 4 * static_cast<uint64_t>(h) > static_cast<uint64_t>(PTRDIFF_MAX)) return im;
    im.width = w;
    im.height = h;
    im.stride = w * 4;
    im.pixels.assign(static_cast<size_t>(im.stride) * static_cast<size_t>(h), 0);
    return im;
  }
  bool Empty() const { return pixels.empty(); }
  uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(pixels.data() + static_cast<size_t>(y) * stride); }
  const uint32_t* Row(int y) const {
    return reinterpret_cast<const uint32_t*>(pixels.data() + static_cast<size_t>(y) * stride);
  }
  uint32_t At(int x, int y) const { return Row(y)[x]; }

  static constexpr uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
  }
  static constexpr uint32_t R(uint32_t p) { return p & 0xffu; }
  static constexpr uint32_t G(uint32_t p) { return (p >> 8) & 0xffu; }
  static constexpr uint32_t B(uint32_t p) { return (p >> 16) & 0xffu; }
  static constexpr uint32_t A(uint32_t p) { return p >> 24; }
  // Straight colour to premultiplied, rounded.
  static constexpr uint32_t Premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return Pack((r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255, a);
  }
  // A copy with straight (not premultiplied) colour, for formats and renderers that want that.
  Image Straight() const {
    Image out = Make(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t p = Row(y)[x], a = A(p);
        auto un = [a](uint32_t c) { return a == 0 ? 0u : (c >= a ? 255u : (c * 255 + a / 2) / a); };
        out.Row(y)[x] = Pack(un(R(p)), un(G(p)), un(B(p)), a);
      }
    return out;
  }
  // Fills the rectangle (clipped) with one premultiplied pixel.
  void Fill(int x, int y, int w, int h, uint32_t pixel) {
    for (int yy = y < 0 ? 0 : y; yy < y + h && yy < height; ++yy)
      for (int xx = x < 0 ? 0 : x; xx < x + w && xx < width; ++xx) Row(yy)[xx] = pixel;
  }
};

static_assert(sizeof(uint32_t) == 4);

}  // namespace bt
