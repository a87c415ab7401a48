/*
 * Paints a draw list into an ARGB8888 surface by inverse mapping: each quad's box of pixels is
 * walked row by row and every pixel centre is turned back into sprite coordinates. Draw fills the
 * target, then hands the quads to DrawQuad in list order, so later ones blend over earlier ones.
 * Mask quads write values into a stencil buffer instead of colour, and quads after them on the
 * same canvas can test against it. The stencil and one converted picture are kept between calls,
 * so an instance carries state and cannot serve two draws at once.
 */
#include "platform/backend/SoftwareRasterizer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace bt {

namespace {

// Divides by 255 without a division, rounding down, for products of two bytes: 254 gives 0, 255
// gives 1, 65025 gives 255.
inline uint32_t Div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// Clamps before scaling, so out-of-range colours saturate; 0.5 becomes 128.
inline int ToByte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The reference is the left operand: Less with ref 1 passes where the stencil holds 2 or more.
inline bool StencilPass(StencilComp c, int ref, int s) {
  switch (c) {
    case StencilComp::Disabled:
    case StencilComp::Always: return true;
    case StencilComp::Never: return false;
    case StencilComp::Less: return ref < s;
    case StencilComp::Equal: return ref == s;
    case StencilComp::LessEqual: return ref <= s;
    case StencilComp::Greater: return ref > s;
    case StencilComp::NotEqual: return ref != s;
    case StencilComp::GreaterEqual: return ref >= s;
  }
  return true;
}

// Half-open range of x where f0 + k x lies in [0, 1).
inline void Clip(float f0, float k, float& lo, float& hi) {
  // A nearly constant coordinate is in or out for the whole row; out makes the range empty, and a
  // later Clip can only narrow it further.
  if (std::fabs(k) < 1e-12f) {
    if (f0 < 0 || f0 >= 1) hi = lo - 1;
    return;
  }
  // With f0 = -0.5 and k = 0.1 the range is 5 to 15. A negative k yields the ends reversed, hence
  // the swap.
  float a = -f0 / k, b = (1 - f0) / k;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, a);
  hi = std::min(hi, b);
}

}  // namespace

SoftwareRasterizer::~SoftwareRasterizer() {
  if (converted_) SDL_FreeSurface(converted_);
}

// The surface returned is borrowed. A converted one lasts only until another sprite needs
// converting.
const SDL_Surface* SoftwareRasterizer::PictureOf(const std::shared_ptr<const Sprite>& sprite) {
  if (!sprite) return nullptr;
  SDL_Surface* pic = sprite->Picture();
  if (!pic || pic->format->format == SDL_PIXELFORMAT_ARGB8888) return pic;
  if (convertedSprite_ != sprite) {
    if (converted_) SDL_FreeSurface(converted_);
    converted_ = SDL_ConvertSurfaceFormat(pic, SDL_PIXELFORMAT_ARGB8888, 0);
    // Remembered even if the conversion failed, so the null result is kept and not retried for
    // each quad.
    convertedSprite_ = sprite;
  }
  return converted_;
}

void SoftwareRasterizer::ClearStencil() {
  // The fill is skipped when no mask was drawn since the last clear.
  if (stencilDirty_) std::fill(stencil_.begin(), stencil_.end(), 0);
  stencilDirty_ = false;
}

void SoftwareRasterizer::Draw(const DrawList& list, SDL_Surface* target, Color clear) {
  if (!target || target->format->format != SDL_PIXELFORMAT_ARGB8888) return;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  const int w = target->w, h = target->h;
  if (w != w_ || h != h_) {
    w_ = w;
    h_ = h;
    stencil_.assign(static_cast<size_t>(w) * h, 0);
    stencilDirty_ = false;
  }
  ClearStencil();
  auto* pixels = static_cast<uint32_t*>(target->pixels);
  // Pitch is in bytes; rows are stepped in 32-bit pixels and may be wider than w.
  const int pitch = target->pitch / 4;
  const uint32_t c = (static_cast<uint32_t>(ToByte(clear.a)) << 24) | (ToByte(clear.r) << 16) | (ToByte(clear.g) << 8) | ToByte(clear.b);
  for (int y = 0; y < h; ++y) std::fill(pixels + static_cast<size_t>(y) * pitch, pixels + static_cast<size_t>(y) * pitch + w, c);

  const void* canvas = nullptr;
  const auto& quads = list.Quads();
  for (int i : list.Order()) {
    const bt::DrawQuad& q = quads[i];
    // The world's masks never reach the UI, and each canvas starts clean.
    if (q.canvas != canvas) {
      ClearStencil();
      canvas = q.canvas;
    }
    DrawQuad(q, pixels, pitch, w, h);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

void SoftwareRasterizer::DrawQuad(const bt::DrawQuad& q, uint32_t* pixels, int pitch, int w, int h) {
  const bool testing = q.stencil != StencilComp::Disabled && q.stencil != StencilComp::Always;
  if (q.stencil == StencilComp::Never) return;
  const int ca = ToByte(q.color.a);
  if (!q.writesMask && ca == 0) return;

  // Surface space: x right, y down, pixel centres at +0.5.
  Vec2 p[4];
  // Quad corners have y up from the bottom, surface rows run down.
  for (int k = 0; k < 4; ++k) p[k] = {q.screen[k].x, static_cast<float>(h) - q.screen[k].y};
  const Vec2 e1 = p[1] - p[0], e2 = p[3] - p[0];
  const float det = e1.x * e2.y - e1.y * e2.x;
  // A quad with no area has no inverse mapping. Either sign of det works, so mirrored quads draw
  // too.
  if (std::fabs(det) < 1e-9f) return;
  float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (int k = 1; k < 4; ++k) {
    minX = std::min(minX, p[k].x); maxX = std::max(maxX, p[k].x);
    minY = std::min(minY, p[k].y); maxY = std::max(maxY, p[k].y);
  }
  const int x0 = std::max(0, static_cast<int>(std::floor(minX))), x1 = std::min(w - 1, static_cast<int>(std::ceil(maxX)));
  const int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(h - 1, static_cast<int>(std::ceil(maxY)));
  if (x0 > x1 || y0 > y1) return;

  // u along e1, v along e2, as linear functions of the pixel centre.
  const float inv = 1.0f / det;
  const float dudx = e2.y * inv, dudy = -e2.x * inv;
  const float dvdx = -e1.y * inv, dvdy = e1.x * inv;

  const SDL_Surface* page = PictureOf(q.sprite);
  const uint32_t* tex = page ? static_cast<const uint32_t*>(page->pixels) : nullptr;
  const int texPitch = page ? page->pitch / 4 : 0;
  const int sx = q.sprite ? q.sprite->x : 0, sy = q.sprite ? q.sprite->y : 0;
  const int sw = q.sprite ? q.sprite->w : 1, sh = q.sprite ? q.sprite->h : 1;
  if (q.sprite && !tex) return;
  const uint32_t cr = static_cast<uint32_t>(ToByte(q.color.r)), cg = static_cast<uint32_t>(ToByte(q.color.g)),
                 cb = static_cast<uint32_t>(ToByte(q.color.b)), cau = static_cast<uint32_t>(ca);
  // Scaled to match the product of two alpha bytes: a cutoff of 0.5 gives 32512, so with full
  // colour alpha a texel alpha of 128 passes and 127 does not.
  const uint32_t cutoff = static_cast<uint32_t>(std::clamp(q.alphaCutoff, 0.0f, 1.0f) * 255.0f * 255.0f);
  const uint8_t write = static_cast<uint8_t>(std::clamp(q.stencilWrite, 0, 255));
  if (q.writesMask) {
    if (q.stencilWrite < 0) return;
    stencilDirty_ = true;
  }

  for (int y = y0; y <= y1; ++y) {
    const float py = y + 0.5f - p[0].y;
    const float px0 = 0.5f - p[0].x;  // centre of column 0, relative to p[0]
    const float u0 = px0 * dudx + py * dudy;
    const float v0 = px0 * dvdx + py * dvdy;
    float lo = static_cast<float>(x0), hi = static_cast<float>(x1) + 1;
    Clip(u0, dudx, lo, hi);
    Clip(v0, dvdx, lo, hi);
    if (!(lo < hi)) continue;
    int xs = std::max(x0, static_cast<int>(std::ceil(lo)));
    // hi is exclusive: a range of 5 to 15 covers columns 5 to 14.
    int xe = std::min(x1, static_cast<int>(std::ceil(hi)) - 1);
    uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
    uint8_t* srow = stencil_.data() + static_cast<size_t>(y) * w_;
    for (int x = xs; x <= xe; ++x) {
      const float u = u0 + dudx * x, v = v0 + dvdx * x;
      // Rounding in Clip can let an edge pixel through; this test decides, and keeps the texel
      // index from going negative.
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      if (testing && !StencilPass(q.stencil, q.stencilRef, srow[x])) continue;
      // Without a sprite the texel is opaque white, which leaves the quad's plain colour.
      uint32_t t = 0xffffffffu;
      if (tex) {
        const int tx = sx + std::min(sw - 1, static_cast<int>(u * sw));
        // v grows upward while picture rows go down. At v = 0 the product equals sh, so the clamp
        // picks the last row.
        const int ty = sy + std::min(sh - 1, static_cast<int>((1 - v) * sh));
        t = tex[static_cast<size_t>(ty) * texPitch + tx];
      }
      const uint32_t ta = t >> 24;
      if (q.writesMask) {
        if (ta * cau > cutoff) srow[x] = write;
        // Mask quads touch the stencil only, never the colour.
        continue;
      }
      const uint32_t a = Div255(ta * cau);
      if (a == 0) continue;
      const uint32_t r = Div255(((t >> 16) & 0xff) * cr), g = Div255(((t >> 8) & 0xff) * cg), b = Div255((t & 0xff) * cb);
      if (a == 255) {
        row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        continue;
      }
      const uint32_t d = row[x], na = 255 - a;
      const uint32_t dr = (d >> 16) & 0xff, dg = (d >> 8) & 0xff, db = d & 0xff, da = d >> 24;
      const uint32_t orr = Div255(r * a + dr * na), og = Div255(g * a + dg * na), ob = Div255(b * a + db * na);
      // Cannot exceed 255, since the second term is at most na.
      const uint32_t oa = a + Div255(da * na);
      row[x] = (oa << 24) | (orr << 16) | (og << 8) | ob;
    }
  }
}

}  // namespace bt
