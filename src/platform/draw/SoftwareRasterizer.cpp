#include "platform/draw/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace bt {

namespace {

inline uint32_t Div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

inline int ToByte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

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
  if (std::fabs(k) < 1e-12f) {
    if (f0 < 0 || f0 >= 1) hi = lo - 1;
    return;
  }
  float a = -f0 / k, b = (1 - f0) / k;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, a);
  hi = std::min(hi, b);
}

}  // namespace

void SoftwareRasterizer::ClearStencil() {
  if (stencilDirty_) std::fill(stencil_.begin(), stencil_.end(), 0);
  stencilDirty_ = false;
}

void SoftwareRasterizer::KeepLayer(bool on) {
  pipeline_.KeepLayer(on);
  if (!on) picture_ = {};
}

namespace {

// One premultiplied value under the whole sprite (a one-colour overlay stretched over the screen): drawn
// as a plain fill. Most sprites differ in their first texels, so looking costs little.
bool UniformTexel(const Image& page, const Sprite& sp, uint32_t& value) {
  const uint32_t first = page.Row(sp.y)[sp.x];
  for (int y = sp.y; y < sp.y + sp.h; ++y) {
    const uint32_t* row = page.Row(y) + sp.x;
    for (int x = 0; x < sp.w; ++x)
      if (row[x] != first) return false;
  }
  value = first;
  return true;
}

}  // namespace

void SoftwareRasterizer::Draw(const DrawList& list, Image& target, Color clear,
                              const std::vector<FrameChange::Rect>* regions) {
  if (target.Empty()) return;
  Image* saved = target_;
  target_ = &target;
  pipeline_.Draw(list, clear, target.width, target.height, *this, regions);
  target_ = saved;
}

bool SoftwareRasterizer::DrawLayer(const DrawList& list, int count, const FramePlan& plan) {
  const int w = plan.width, h = plan.height;
  // The unchanged bottom, drawn into the kept picture whole or in its patches (no quad of it touches the
  // stencil).
  const bool patch = !plan.layerPatches.empty() && picture_.width == w && picture_.height == h;
  if (!patch && (picture_.width != w || picture_.height != h)) picture_ = Image::Make(w, h);
  if (picture_.Empty()) return false;
  const Color clear = plan.clear;
  const uint32_t c = Image::Premultiplied(ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), ToByte(clear.a));
  UseSize(w, h);
  const auto& quads = list.Quads();
  const auto& order = list.Order();
  const std::vector<FrameChange::Rect> whole{{0, 0, w, h}};
  for (const FrameChange::Rect& r : patch ? plan.layerPatches : whole) {
    const int x0 = std::max(0, r.x), x1 = std::min(w, r.x + r.w), y0 = std::max(0, r.y), y1 = std::min(h, r.y + r.h);
    if (x0 >= x1 || y0 >= y1) continue;
    clipX0_ = x0;
    clipX1_ = x1 - 1;
    clipY0_ = y0;
    clipY1_ = y1 - 1;
    for (int y = y0; y < y1; ++y) std::fill(picture_.Row(y) + x0, picture_.Row(y) + x1, c);
    for (int k = 0; k < count; ++k) {
      const bt::DrawQuad& q = quads[static_cast<size_t>(order[static_cast<size_t>(k)])];
      if (patch && !plan.Touches(q, r)) continue;
      DrawQuad(q, picture_.Row(0), picture_.stride / 4, w, h);
    }
  }
  clipX0_ = clipY0_ = 0;
  clipX1_ = clipY1_ = std::numeric_limits<int>::max();
  return true;
}

void SoftwareRasterizer::UseSize(int w, int h) {
  if (w == w_ && h == h_) return;
  w_ = w;
  h_ = h;
  // Made by the first quad that masks or tests: most frames have none, and it is 2 MB at 1920x1080.
  stencil_ = {};
  stencilDirty_ = false;
}

void SoftwareRasterizer::DrawPlanned(const DrawList& list, const FramePlan& plan) {
  filled_ = 0;
  if (!target_ || target_->Empty()) return;
  Image& target = *target_;
  const int w = target.width, h = target.height;
  UseSize(w, h);
  const auto& quads = list.Quads();
  const auto& order = list.Order();
  const int n = static_cast<int>(order.size());
  const bool fromPicture = plan.base == FramePlan::Base::Layer && picture_.width == w && picture_.height == h;
  const int begin = plan.begin;
  firstDrawn_ = begin;
  const FrameChange::Rect whole{0, 0, w, h};
  const bool partly = !plan.Whole();
  const size_t passes = partly ? plan.regions.size() : 1;
  for (size_t r = 0; r < passes; ++r) {
    const FrameChange::Rect rect = partly ? plan.regions[r] : whole;
    const int rx0 = std::max(0, rect.x), rx1 = std::min(w, rect.x + rect.w);
    const int ry0 = std::max(0, rect.y), ry1 = std::min(h, rect.y + rect.h);
    if (rx0 >= rx1 || ry0 >= ry1) continue;
    clipX0_ = rx0;
    clipX1_ = rx1 - 1;
    clipY0_ = ry0;
    clipY1_ = ry1 - 1;
    ClearStencil();
    if (fromPicture) {
      for (int y = ry0; y < ry1; ++y) std::copy(picture_.Row(y) + rx0, picture_.Row(y) + rx1, target.Row(y) + rx0);
    } else if (plan.base != FramePlan::Base::Cover) {
      const Color clear = plan.clear;
      const uint32_t c = Image::Premultiplied(ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), ToByte(clear.a));
      for (int y = ry0; y < ry1; ++y) std::fill(target.Row(y) + rx0, target.Row(y) + rx1, c);
    }
    const void* canvas = begin > 0 ? quads[static_cast<size_t>(order[static_cast<size_t>(begin - 1)])].canvas : nullptr;
    auto* pixels = target.Row(0);
    const int pitch = target.stride / 4;
    for (int k = begin; k < n; ++k) {
      const bt::DrawQuad& q = quads[static_cast<size_t>(order[static_cast<size_t>(k)])];
      // The world's masks never reach the UI, and each canvas starts clean.
      if (q.canvas != canvas) {
        ClearStencil();
        canvas = q.canvas;
      }
      if (partly && !plan.Touches(q, rect)) continue;
      DrawQuad(q, pixels, pitch, w, h);
    }
  }
  clipX0_ = clipY0_ = 0;
  clipX1_ = clipY1_ = std::numeric_limits<int>::max();
  lastFill_ = static_cast<double>(filled_) / (static_cast<double>(w) * h);
}

namespace {

// Per-channel x / 255 for two channels packed as 0x00XX00YY (each product below 65536).
inline uint32_t Div255Pair(uint32_t x) { return ((x + 0x00800080u + ((x >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu; }

// Premultiplied src of alpha a (1..254) over dst: src + dst (255 - a) / 255, two channels at a time.
inline uint32_t Over(uint32_t src, uint32_t a, uint32_t dst) {
  const uint32_t na = 255 - a;
  return src + Div255Pair((dst & 0x00ff00ffu) * na) + (Div255Pair(((dst >> 8) & 0x00ff00ffu) * na) << 8);
}

template <class F>
inline void With(bool on, F&& f) {
  if (on) f(std::true_type{});
  else f(std::false_type{});
}

struct SpanSetup {
  const uint32_t* tex;
  int texPitch;
  int sx, sy, sw, sh;
  uint32_t cr, cg, cb, ca;  // colour in 0..255
  uint32_t solid;           // solid colour, premultiplied
  // Texel coordinates in 16.16 fixed point at the centre of column 0 of the row, and their steps per column.
  float txRow, tyRow, dtx, dty;
};

template <bool kTex, bool kTint, bool kTest>
void Span(uint32_t* row, const uint8_t* srow, int xs, int xe, const SpanSetup& s, StencilComp comp, int ref) {
  int64_t tx = 0, ty = 0, dtx = 0, dty = 0;
  if constexpr (kTex) {
    tx = static_cast<int64_t>((s.txRow + s.dtx * xs) * 65536.0f);
    ty = static_cast<int64_t>((s.tyRow + s.dty * xs) * 65536.0f);
    dtx = static_cast<int64_t>(s.dtx * 65536.0f);
    dty = static_cast<int64_t>(s.dty * 65536.0f);
  }
  const int maxX = s.sx + s.sw - 1, maxY = s.sy + s.sh - 1;
  for (int x = xs; x <= xe; ++x, tx += dtx, ty += dty) {
    if constexpr (kTest)
      if (!StencilPass(comp, ref, srow[x])) continue;
    uint32_t a, src;
    if constexpr (kTex) {
      const int ix = std::clamp(static_cast<int>(tx >> 16), s.sx, maxX);
      const int iy = std::clamp(static_cast<int>(ty >> 16), s.sy, maxY);
      const uint32_t t = s.tex[static_cast<size_t>(iy) * s.texPitch + ix];
      a = Image::A(t);
      src = t;
      if constexpr (kTint) {
        a = Div255(a * s.ca);
        src = Image::Pack(Div255(Div255(Image::R(t) * s.cr) * s.ca), Div255(Div255(Image::G(t) * s.cg) * s.ca),
                          Div255(Div255(Image::B(t) * s.cb) * s.ca), a);
      }
      if (a == 0) continue;
    } else {
      a = s.ca;
      src = s.solid;
    }
    row[x] = a == 255 ? src : Over(src, a, row[x]);
  }
}

// Magnified sprites: bilinear on the premultiplied texels, so that clear texels leave no dark fringe.
template <bool kTint, bool kTest>
void SpanBilinear(uint32_t* row, const uint8_t* srow, int xs, int xe, const SpanSetup& s, StencilComp comp, int ref) {
  int64_t tx = static_cast<int64_t>((s.txRow + s.dtx * xs - 0.5f) * 65536.0f);
  int64_t ty = static_cast<int64_t>((s.tyRow + s.dty * xs - 0.5f) * 65536.0f);
  const int64_t dtx = static_cast<int64_t>(s.dtx * 65536.0f), dty = static_cast<int64_t>(s.dty * 65536.0f);
  const int maxX = s.sx + s.sw - 1, maxY = s.sy + s.sh - 1;
  for (int x = xs; x <= xe; ++x, tx += dtx, ty += dty) {
    if constexpr (kTest)
      if (!StencilPass(comp, ref, srow[x])) continue;
    const int ix = static_cast<int>(tx >> 16), iy = static_cast<int>(ty >> 16);
    const uint32_t fx = static_cast<uint32_t>(tx >> 8) & 0xffu, fy = static_cast<uint32_t>(ty >> 8) & 0xffu;
    const int x0 = std::clamp(ix, s.sx, maxX), x1 = std::clamp(ix + 1, s.sx, maxX);
    const size_t r0 = static_cast<size_t>(std::clamp(iy, s.sy, maxY)) * s.texPitch;
    const size_t r1 = static_cast<size_t>(std::clamp(iy + 1, s.sy, maxY)) * s.texPitch;
    const uint32_t t[4] = {s.tex[r0 + x0], s.tex[r0 + x1], s.tex[r1 + x0], s.tex[r1 + x1]};
    const uint32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    uint32_t pr = 0, pg = 0, pb = 0, pa = 0;
    for (int k = 0; k < 4; ++k) {
      pa += w[k] * Image::A(t[k]);
      pr += w[k] * Image::R(t[k]);
      pg += w[k] * Image::G(t[k]);
      pb += w[k] * Image::B(t[k]);
    }
    uint32_t a = pa >> 16;
    if (a == 0) continue;
    pr >>= 16;
    pg >>= 16;
    pb >>= 16;
    if constexpr (kTint) {
      pr = Div255(Div255(pr * s.cr) * s.ca);
      pg = Div255(Div255(pg * s.cg) * s.ca);
      pb = Div255(Div255(pb * s.cb) * s.ca);
      a = Div255(a * s.ca);
      if (a == 0) continue;
    }
    const uint32_t d = row[x], na = 255 - a;
    const uint32_t orr = std::min(255u, pr + Div255(Image::R(d) * na));
    const uint32_t og = std::min(255u, pg + Div255(Image::G(d) * na));
    const uint32_t ob = std::min(255u, pb + Div255(Image::B(d) * na));
    const uint32_t oa = std::min(255u, a + Div255(Image::A(d) * na));
    row[x] = Image::Pack(orr, og, ob, oa);
  }
}

// One row of an axis-aligned quad, nearest texel: the columns come from the table.
template <bool kTint>
void RowNearest(uint32_t* row, const uint32_t* texRow, const int32_t* col, int n, const SpanSetup& s) {
  for (int i = 0; i < n; ++i) {
    const uint32_t t = texRow[col[i]];
    uint32_t a = Image::A(t), src = t;
    if constexpr (kTint) {
      a = Div255(a * s.ca);
      src = Image::Pack(Div255(Div255(Image::R(t) * s.cr) * s.ca), Div255(Div255(Image::G(t) * s.cg) * s.ca),
                        Div255(Div255(Image::B(t) * s.cb) * s.ca), a);
    }
    // Premultiplied, so a clear texel leaves the pixel as it is and an opaque one replaces it: no branch.
    row[i] = Over(src, a, row[i]);
  }
}

// The two texel rows of a bilinear row, interpolated once per texel (weights in 1/256, as the general path),
// as four floats a texel (r, g, b, a). Floats hold these sums exactly (below 2^24), so the result is the
// general path's to the bit, and SSE2 or NEON can take four channels at once.
// True when every texel read is opaque: the row then covers what is below and need not read it.
bool RowVertical(const uint32_t* r0, const uint32_t* r1, uint32_t fy, int n, float* v, bool vector) {
  const float wy = static_cast<float>(fy), gy = static_cast<float>(256 - fy);
  uint32_t all = 0xffffffffu;
#if defined(__SSE2__)
  if (vector) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 mg = _mm_set1_ps(gy), mf = _mm_set1_ps(wy);
    for (int k = 0; k < n; ++k) {
      all &= r0[k] & r1[k];
      const __m128i a = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r0[k])), zero), zero);
      const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r1[k])), zero), zero);
      _mm_storeu_ps(v + 4 * k, _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(a), mg), _mm_mul_ps(_mm_cvtepi32_ps(b), mf)));
    }
    return Image::A(all) == 255;
  }
#elif defined(__ARM_NEON)
  if (vector) {
    const float32x4_t mg = vdupq_n_f32(gy), mf = vdupq_n_f32(wy);
    for (int k = 0; k < n; ++k) {
      all &= r0[k] & r1[k];
      // The texel's four bytes widened to four 32-bit lanes, r first (the pixel is little-endian).
      const uint32x4_t a = vmovl_u16(vget_low_u16(vmovl_u8(vcreate_u8(r0[k]))));
      const uint32x4_t b = vmovl_u16(vget_low_u16(vmovl_u8(vcreate_u8(r1[k]))));
      vst1q_f32(v + 4 * k, vaddq_f32(vmulq_f32(vcvtq_f32_u32(a), mg), vmulq_f32(vcvtq_f32_u32(b), mf)));
    }
    return Image::A(all) == 255;
  }
#endif
  (void)vector;
  for (int k = 0; k < n; ++k) {
    const uint32_t t0 = r0[k], t1 = r1[k];
    all &= t0 & t1;
    for (int c = 0; c < 4; ++c)
      v[4 * k + c] =
          static_cast<float>((t0 >> (8 * c)) & 0xffu) * gy + static_cast<float>((t1 >> (8 * c)) & 0xffu) * wy;
  }
  return Image::A(all) == 255;
}

template <bool kTint>
inline uint32_t CompositeBilinear(uint32_t pr, uint32_t pg, uint32_t pb, uint32_t a, uint32_t d, const SpanSetup& s) {
  if constexpr (kTint) {
    pr = Div255(Div255(pr * s.cr) * s.ca);
    pg = Div255(Div255(pg * s.cg) * s.ca);
    pb = Div255(Div255(pb * s.cb) * s.ca);
    a = Div255(a * s.ca);
  }
  const uint32_t na = 255 - a;
  const uint32_t orr = std::min(255u, pr + Div255(Image::R(d) * na));
  const uint32_t og = std::min(255u, pg + Div255(Image::G(d) * na));
  const uint32_t ob = std::min(255u, pb + Div255(Image::B(d) * na));
  const uint32_t oa = std::min(255u, a + Div255(Image::A(d) * na));
  return Image::Pack(orr, og, ob, oa);
}

#if defined(__SSE2__)
// x / 255 rounded, as Div255, on eight 16-bit lanes (x up to 65025).
inline __m128i Div255x8(__m128i x) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}
#elif defined(__ARM_NEON)
inline uint16x8_t Div255x8(uint16x8_t x) {
  return vshrq_n_u16(vaddq_u16(vaddq_u16(x, vdupq_n_u16(1)), vshrq_n_u16(x, 8)), 8);
}
#endif

// kOpaque: untinted over opaque texels, the result replaces the pixel (what the blend gives when alpha is 255).
template <bool kTint, bool kOpaque = false>
void RowBilinear(uint32_t* row, const int32_t* ca, const int32_t* cb, const float* cf, int n, const float* v,
                 const SpanSetup& s, bool vector) {
  int i = 0;
#if defined(__SSE2__)
  // Two pixels a step: interpolate across in floats (exact), then tint and lay over in 16-bit lanes.
  const __m128 scale = _mm_set1_ps(1.0f / 65536.0f);
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
  const __m128i tintRgb =
      _mm_set_epi16(255, static_cast<short>(s.cb), static_cast<short>(s.cg), static_cast<short>(s.cr), 255,
                    static_cast<short>(s.cb), static_cast<short>(s.cg), static_cast<short>(s.cr));
  const __m128i tintA = _mm_set1_epi16(static_cast<short>(s.ca));
  auto across = [&](int j) {
    const __m128 f = _mm_set1_ps(cf[j]), g = _mm_sub_ps(_mm_set1_ps(256.0f), f);
    const __m128 sum =
        _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(v + 4 * ca[j]), g), _mm_mul_ps(_mm_loadu_ps(v + 4 * cb[j]), f));
    return _mm_cvttps_epi32(_mm_mul_ps(sum, scale));
  };
  for (; vector && i + 1 < n; i += 2) {
    __m128i p = _mm_packs_epi32(across(i), across(i + 1));  // r g b a r g b a, each 0..255
    if constexpr (kOpaque) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(p, zero));
      continue;
    }
    if constexpr (kTint) { p = Div255x8(_mm_mullo_epi16(Div255x8(_mm_mullo_epi16(p, tintRgb)), tintA)); }
    // 255 - alpha of each pixel, in all four of its lanes.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i na = _mm_sub_epi16(c255, alpha);
    const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)), zero);
    __m128i o = _mm_add_epi16(p, Div255x8(_mm_mullo_epi16(d, na)));
    o = _mm_min_epi16(o, c255);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(o, zero));
  }
#elif defined(__ARM_NEON)
  // The same steps as SSE2's, lane for lane; bytes are loaded and stored as bytes, so rows need no alignment.
  const float32x4_t scale = vdupq_n_f32(1.0f / 65536.0f), full = vdupq_n_f32(256.0f);
  const uint16x8_t c255 = vdupq_n_u16(255);
  const uint16_t tint[8] = {static_cast<uint16_t>(s.cr), static_cast<uint16_t>(s.cg), static_cast<uint16_t>(s.cb), 255,
                            static_cast<uint16_t>(s.cr), static_cast<uint16_t>(s.cg), static_cast<uint16_t>(s.cb), 255};
  const uint16x8_t tintRgb = vld1q_u16(tint), tintA = vdupq_n_u16(static_cast<uint16_t>(s.ca));
  auto across = [&](int j) {
    const float32x4_t f = vdupq_n_f32(cf[j]), g = vsubq_f32(full, f);
    const float32x4_t sum = vaddq_f32(vmulq_f32(vld1q_f32(v + 4 * ca[j]), g), vmulq_f32(vld1q_f32(v + 4 * cb[j]), f));
    return vmovn_u32(vcvtq_u32_f32(vmulq_f32(sum, scale)));
  };
  for (; vector && i + 1 < n; i += 2) {
    uint16x8_t p = vcombine_u16(across(i), across(i + 1));  // r g b a r g b a, each 0..255
    uint8_t* out = reinterpret_cast<uint8_t*>(row + i);
    if constexpr (kOpaque) {
      vst1_u8(out, vmovn_u16(p));
      continue;
    }
    if constexpr (kTint) { p = Div255x8(vmulq_u16(Div255x8(vmulq_u16(p, tintRgb)), tintA)); }
    // 255 - alpha of each pixel, in all four of its lanes.
    const uint16x8_t alpha = vcombine_u16(vdup_lane_u16(vget_low_u16(p), 3), vdup_lane_u16(vget_high_u16(p), 3));
    const uint16x8_t na = vsubq_u16(c255, alpha);
    const uint16x8_t d = vmovl_u8(vld1_u8(out));
    const uint16x8_t o = vminq_u16(vaddq_u16(p, Div255x8(vmulq_u16(d, na))), c255);
    vst1_u8(out, vmovn_u16(o));
  }
#endif
  (void)vector;
  for (; i < n; ++i) {
    const float fx = cf[i], gx = 256.0f - fx;
    const float* a = v + 4 * ca[i];
    const float* b = v + 4 * cb[i];
    auto ch = [&](int c) { return static_cast<uint32_t>((a[c] * gx + b[c] * fx) * (1.0f / 65536.0f)); };
    row[i] = CompositeBilinear<kTint>(ch(0), ch(1), ch(2), ch(3), row[i], s);
  }
}

}  // namespace

void SoftwareRasterizer::BuildColumns(int xs, int xe, float start, float step, bool bilinear, int sx, int maxX) {
  // The same fixed-point stepping as the general spans, so both paths pick the same texels.
  const int n = xe - xs + 1;
  cols_.xs = xs;
  cols_.xe = xe;
  cols_.a.resize(static_cast<size_t>(n));
  cols_.b.resize(static_cast<size_t>(n));
  cols_.f.resize(static_cast<size_t>(n));
  int64_t tx = static_cast<int64_t>((start + step * xs - (bilinear ? 0.5f : 0.0f)) * 65536.0f);
  const int64_t dtx = static_cast<int64_t>(step * 65536.0f);
  int lo = maxX, hi = sx;
  for (int i = 0; i < n; ++i, tx += dtx) {
    const int ix = static_cast<int>(tx >> 16);
    const int a = std::clamp(ix, sx, maxX), b = bilinear ? std::clamp(ix + 1, sx, maxX) : a;
    cols_.a[i] = a;
    cols_.b[i] = b;
    cols_.f[i] = static_cast<float>(static_cast<uint32_t>(tx >> 8) & 0xffu);
    lo = std::min({lo, a, b});
    hi = std::max({hi, a, b});
  }
  cols_.lo = lo;
  cols_.hi = hi;
  if (bilinear) {
    // Bilinear rows read the interpolated row from its first texel on.
    for (int i = 0; i < n; ++i) {
      cols_.a[i] -= lo;
      cols_.b[i] -= lo;
    }
    vertical_.resize(static_cast<size_t>(hi - lo + 1) * 4);
  }
}

void SoftwareRasterizer::DrawQuad(const bt::DrawQuad& q, uint32_t* pixels, int pitch, int w, int h) {
  const bool testing = q.stencil != StencilComp::Disabled && q.stencil != StencilComp::Always;
  if (q.stencil == StencilComp::Never) return;
  if ((testing || q.writesMask) && stencil_.empty()) stencil_.assign(static_cast<size_t>(w_) * h_, 0);
  const int ca = ToByte(q.color.a);
  if (!q.writesMask && ca == 0) return;

  // Surface space: x right, y down, pixel centres at +0.5.
  Vec2 p[4];
  for (int k = 0; k < 4; ++k) p[k] = {q.screen[k].x, static_cast<float>(h) - q.screen[k].y};
  const Vec2 e1 = p[1] - p[0], e2 = p[3] - p[0];
  const float det = e1.x * e2.y - e1.y * e2.x;
  if (std::fabs(det) < 1e-9f) return;
  float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (int k = 1; k < 4; ++k) {
    minX = std::min(minX, p[k].x);
    maxX = std::max(maxX, p[k].x);
    minY = std::min(minY, p[k].y);
    maxY = std::max(maxY, p[k].y);
  }
  if (!(maxX > 0 && maxY > 0 && minX < w && minY < h)) return;
  const int x0 = std::max(0, static_cast<int>(std::floor(minX))),
            x1 = std::min(w - 1, static_cast<int>(std::ceil(maxX)));
  const int y0 = std::max({0, clipY0_, static_cast<int>(std::floor(minY))}),
            y1 = std::min({h - 1, clipY1_, static_cast<int>(std::ceil(maxY))});
  if (x0 > x1 || y0 > y1 || x1 < clipX0_ || x0 > clipX1_) return;

  // u along e1, v along e2, as linear functions of the pixel centre.
  const float inv = 1.0f / det;
  const float dudx = e2.y * inv, dudy = -e2.x * inv;
  const float dvdx = -e1.y * inv, dvdy = e1.x * inv;

  const Image* page = q.sprite ? q.sprite->Picture() : nullptr;
  if (q.sprite && (!page || page->Empty())) return;
  SpanSetup s{};
  s.tex = page ? page->Row(0) : nullptr;
  s.texPitch = page ? page->stride / 4 : 0;
  s.sx = q.sprite ? q.sprite->x : 0;
  s.sy = q.sprite ? q.sprite->y : 0;
  s.sw = q.sprite ? q.sprite->w : 1;
  s.sh = q.sprite ? q.sprite->h : 1;
  if (page && (s.sx + s.sw > page->width || s.sy + s.sh > page->height)) return;
  s.cr = static_cast<uint32_t>(ToByte(q.color.r));
  s.cg = static_cast<uint32_t>(ToByte(q.color.g));
  s.cb = static_cast<uint32_t>(ToByte(q.color.b));
  s.ca = static_cast<uint32_t>(ca);
  s.solid = Image::Premultiplied(s.cr, s.cg, s.cb, s.ca);
  // Texel x = sx + u sw, texel y = sy + (1 - v) sh.
  s.dtx = dudx * s.sw;
  s.dty = -dvdx * s.sh;
  const bool tint = s.cr != 255 || s.cg != 255 || s.cb != 255 || s.ca != 255;
  // Texels per pixel along the screen's x and y; below one in both the sprite is magnified.
  const float stepX = std::hypot(s.dtx, s.dty), stepY = std::hypot(dudy * s.sw, -dvdy * s.sh);
  const bool smooth = stepX < 0.999f && stepY < 0.999f;

  const uint32_t cutoff = static_cast<uint32_t>(std::clamp(q.alphaCutoff, 0.0f, 1.0f) * 255.0f * 255.0f);
  const uint8_t write = static_cast<uint8_t>(std::clamp(q.stencilWrite, 0, 255));
  if (q.writesMask) {
    if (q.stencilWrite < 0) return;
    stencilDirty_ = true;
  }
  // Not rotated or sheared (scaled and mirrored is fine), and no stencil: the fast rows.
  const bool fast = fastPaths_ && !q.writesMask && !testing && dudy == 0 && dvdx == 0;
  bool columnsReady = false;
  // A sprite of one colour: the value every pixel would sample, tinted as the rows below would tint it.
  uint32_t plain = 0, plainA = 0;
  const bool uniform = fast && s.tex && UniformTexel(*page, *q.sprite, plain);
  if (uniform) {
    plainA = Image::A(plain);
    if (tint) {
      const uint32_t t = plain;
      plainA = Div255(Image::A(t) * s.ca);
      plain = Image::Pack(Div255(Div255(Image::R(t) * s.cr) * s.ca), Div255(Div255(Image::G(t) * s.cg) * s.ca),
                          Div255(Div255(Image::B(t) * s.cb) * s.ca), plainA);
    }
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
    const int xs = std::max(x0, static_cast<int>(std::ceil(lo)));
    const int xe = std::min(x1, static_cast<int>(std::ceil(hi)) - 1);
    if (xs > xe) continue;
    uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
    uint8_t* srow = stencil_.empty() ? nullptr : stencil_.data() + static_cast<size_t>(y) * w_;
    s.txRow = s.sx + u0 * s.sw;
    s.tyRow = s.sy + (1 - v0) * s.sh;
    if (q.writesMask) {
      int64_t tx = static_cast<int64_t>((s.txRow + s.dtx * xs) * 65536.0f),
              ty = static_cast<int64_t>((s.tyRow + s.dty * xs) * 65536.0f);
      const int64_t dtx = static_cast<int64_t>(s.dtx * 65536.0f), dty = static_cast<int64_t>(s.dty * 65536.0f);
      for (int x = xs; x <= xe; ++x, tx += dtx, ty += dty) {
        if (testing && !StencilPass(q.stencil, q.stencilRef, srow[x])) continue;
        uint32_t ta = 255;
        if (s.tex) {
          const int ix = std::clamp(static_cast<int>(tx >> 16), s.sx, s.sx + s.sw - 1);
          const int iy = std::clamp(static_cast<int>(ty >> 16), s.sy, s.sy + s.sh - 1);
          ta = Image::A(s.tex[static_cast<size_t>(iy) * s.texPitch + ix]);
        }
        if (ta * s.ca > cutoff) srow[x] = write;
      }
      continue;
    }
    // Inside the region being drawn again; texels are still stepped from the span's own start, so every
    // pixel is the one a whole frame draws.
    const int cxs = std::max(xs, clipX0_), cxe = std::min(xe, clipX1_);
    if (cxs > cxe) continue;
    filled_ += static_cast<uint64_t>(cxe - cxs + 1);
    if (uniform) {
      // Laid over as the sampling rows lay over a texel of that value, so the picture is the same to the bit.
      if (!smooth) {
        for (int x = cxs; x <= cxe; ++x) row[x] = Over(plain, plainA, row[x]);
      } else {
        const uint32_t na = 255 - plainA, pr = Image::R(plain), pg = Image::G(plain), pb = Image::B(plain);
        for (int x = cxs; x <= cxe; ++x) {
          const uint32_t d = row[x];
          row[x] = Image::Pack(
              std::min(255u, pr + Div255(Image::R(d) * na)), std::min(255u, pg + Div255(Image::G(d) * na)),
              std::min(255u, pb + Div255(Image::B(d) * na)), std::min(255u, plainA + Div255(Image::A(d) * na)));
        }
      }
      continue;
    }
    if (fast) {
      if (!s.tex) {
        // A plain colour: filled, nothing sampled.
        if (s.ca == 255) std::fill(row + cxs, row + cxe + 1, s.solid);
        else
          for (int x = cxs; x <= cxe; ++x) row[x] = Over(s.solid, s.ca, row[x]);
        continue;
      }
      const int maxX = s.sx + s.sw - 1, maxY = s.sy + s.sh - 1;
      if (!columnsReady || cols_.xs != xs || cols_.xe != xe) {
        BuildColumns(xs, xe, s.txRow, s.dtx, smooth, s.sx, maxX);
        columnsReady = true;
      }
      const int n = cxe - cxs + 1, off = cxs - xs;
      if (!smooth) {
        const int64_t ty = static_cast<int64_t>((s.tyRow + s.dty * xs) * 65536.0f);
        const uint32_t* texRow =
            s.tex + static_cast<size_t>(std::clamp(static_cast<int>(ty >> 16), s.sy, maxY)) * s.texPitch;
        if (tint) RowNearest<true>(row + cxs, texRow, cols_.a.data() + off, n, s);
        else RowNearest<false>(row + cxs, texRow, cols_.a.data() + off, n, s);
        continue;
      }
      const int64_t ty = static_cast<int64_t>((s.tyRow + s.dty * xs - 0.5f) * 65536.0f);
      const int iy = static_cast<int>(ty >> 16);
      const uint32_t fy = static_cast<uint32_t>(ty >> 8) & 0xffu;
      const uint32_t* r0 = s.tex + static_cast<size_t>(std::clamp(iy, s.sy, maxY)) * s.texPitch + cols_.lo;
      const uint32_t* r1 = s.tex + static_cast<size_t>(std::clamp(iy + 1, s.sy, maxY)) * s.texPitch + cols_.lo;
      const bool opaque = RowVertical(r0, r1, fy, cols_.hi - cols_.lo + 1, vertical_.data(), vectorRows_);
      const int32_t* ca = cols_.a.data() + off;
      const int32_t* cb = cols_.b.data() + off;
      const float* cf = cols_.f.data() + off;
      if (opaque && !tint) RowBilinear<false, true>(row + cxs, ca, cb, cf, n, vertical_.data(), s, vectorRows_);
      else if (tint) RowBilinear<true>(row + cxs, ca, cb, cf, n, vertical_.data(), s, vectorRows_);
      else RowBilinear<false>(row + cxs, ca, cb, cf, n, vertical_.data(), s, vectorRows_);
      continue;
    }
    const StencilComp comp = q.stencil;
    const int ref = q.stencilRef;
    // The general rows step their texels along the span: drawn whole, and what lies outside the region put back.
    const bool cut = cxs > xs || cxe < xe;
    if (cut) { outside_.assign(row + xs, row + xe + 1); }
    auto putBack = [&] {
      if (!cut) return;
      std::copy(outside_.begin(), outside_.begin() + (cxs - xs), row + xs);
      std::copy(outside_.begin() + (cxe + 1 - xs), outside_.end(), row + cxe + 1);
    };
    if (!s.tex) {
      With(testing, [&](auto kTest) { Span<false, false, decltype(kTest)::value>(row, srow, xs, xe, s, comp, ref); });
      putBack();
      continue;
    }
    With(tint, [&](auto kTint) {
      With(testing, [&](auto kTest) {
        constexpr bool t = decltype(kTint)::value, st = decltype(kTest)::value;
        if (smooth) SpanBilinear<t, st>(row, srow, xs, xe, s, comp, ref);
        else Span<true, t, st>(row, srow, xs, xe, s, comp, ref);
      });
    });
    putBack();
  }
}

}  // namespace bt
