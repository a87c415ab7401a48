#include "platform/draw/FramePipeline.h"

#include <algorithm>
#include <cmath>

namespace bt {

namespace {
// A quad's box in screen pixels from the top left, a pixel more all round; empty when it is off screen.
FrameChange::Rect Box(const DrawQuad& q, int width, int height) {
  float minX = q.screen[0].x, maxX = minX, minY = q.screen[0].y, maxY = minY;
  for (int c = 1; c < 4; ++c) {
    minX = std::min(minX, q.screen[c].x);
    maxX = std::max(maxX, q.screen[c].x);
    minY = std::min(minY, q.screen[c].y);
    maxY = std::max(maxY, q.screen[c].y);
  }
  if (!(maxX > 0 && maxY > 0 && minX < width && minY < height)) return {};
  const int x0 = std::max(0, static_cast<int>(std::floor(minX)) - 1);
  const int x1 = std::min(width, static_cast<int>(std::ceil(maxX)) + 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(static_cast<float>(height) - maxY)) - 1);
  const int y1 = std::min(height, static_cast<int>(std::ceil(static_cast<float>(height) - minY)) + 1);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

long long Overlap(const FrameChange::Rect& a, const FrameChange::Rect& b) {
  const int w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}

bool DrawsNothing(const DrawQuad& q) { return !q.writesMask && q.color.a <= 0; }

// Whether a sprite's texels that pixels of `r` sample (a texel more all round, for filtering) may show: the
// rectangle's corners taken into the quad's texture space as the rasterizer maps it.
bool ShowsIn(const DrawQuad& q, const FrameChange::Rect& r, int height) {
  const Sprite& sp = *q.sprite;
  const auto at = [&](int k) { return Vec2(q.screen[k].x, static_cast<float>(height) - q.screen[k].y); };
  const Vec2 p0 = at(0), e1 = at(1) - p0, e2 = at(3) - p0;
  const float det = e1.x * e2.y - e1.y * e2.x;
  if (std::fabs(det) < 1e-6f) return true;
  float u0 = 2, u1 = -1, v0 = 2, v1 = -1;
  for (const Vec2 c : {Vec2(static_cast<float>(r.x), static_cast<float>(r.y)),
                       Vec2(static_cast<float>(r.x + r.w), static_cast<float>(r.y)),
                       Vec2(static_cast<float>(r.x), static_cast<float>(r.y + r.h)),
                       Vec2(static_cast<float>(r.x + r.w), static_cast<float>(r.y + r.h))}) {
    const Vec2 d = c - p0;
    const float u = (d.x * e2.y - d.y * e2.x) / det, v = (d.y * e1.x - d.x * e1.y) / det;
    u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
  }
  if (u1 < 0 || u0 > 1 || v1 < 0 || v0 > 1) return false;
  u0 = std::max(u0, 0.0f), u1 = std::min(u1, 1.0f), v0 = std::max(v0, 0.0f), v1 = std::min(v1, 1.0f);
  // Texel x = x + u w, texel y = y + (1 - v) h.
  const auto texel = [](float t) { return static_cast<int>(std::floor(t)); };
  return sp.ShowsIn(texel(static_cast<float>(sp.x) + u0 * static_cast<float>(sp.w)) - 1,
                    texel(static_cast<float>(sp.y) + (1 - v1) * static_cast<float>(sp.h)) - 1,
                    texel(static_cast<float>(sp.x) + u1 * static_cast<float>(sp.w)) + 1,
                    texel(static_cast<float>(sp.y) + (1 - v0) * static_cast<float>(sp.h)) + 1);
}
}  // namespace

bool FramePlan::Touches(const DrawQuad& q, const FrameChange::Rect& r) const {
  if (Overlap(Box(q, width, height), r) <= 0) return false;
  // Where a sprite is clear it draws nothing (a mask's shape is drawn whatever it shows).
  return q.writesMask || !q.sprite || q.sprite->picture || ShowsIn(q, r, height);
}

void FramePipeline::Invalidate() {
  change_.Invalidate();
  planner_.Invalidate();
  last_ = nullptr;
}

void FramePipeline::KeepLayer(bool on) {
  keepLayer_ = on;
  planner_.Invalidate();
}

bool FramePipeline::DrawIfChanged(const DrawList& list, Color clear, int width, int height, FrameDevice& device) {
  if (!change_.CompareAndRemember(list, clear, width, height)) return false;
  Run(list, clear, width, height, device, &change_.Damage(), change_.AllOver());
  return true;
}

void FramePipeline::Draw(const DrawList& list, Color clear, int width, int height, FrameDevice& device,
                         const std::vector<FrameChange::Rect>* regions) {
  Run(list, clear, width, height, device, regions, false);
}

void FramePipeline::Run(const DrawList& list, Color clear, int width, int height, FrameDevice& device,
                        const std::vector<FrameChange::Rect>* regions, bool allOver) {
  // Drawing in places needs the last frame drawn on this same device under it, and its layer.
  if (&device != last_) {
    planner_.Invalidate();
    regions = nullptr;
    last_ = &device;
  }
  plan_.width = width;
  plan_.height = height;
  plan_.clear = clear;
  plan_.regions.clear();
  plan_.keepAt = -1;
  plan_.layerPatches.clear();
  const auto& quads = list.Quads();
  const auto& order = list.Order();
  const long long screen = static_cast<long long>(width) * height;
  fill_ = 0;

  // Nothing under an opaque cover of the whole screen shows; the kept layer is what lies above it.
  const int cover = CoverIndex(list, width, height);
  const FrameDevice::Costs costs = device.DrawCosts();
  // Whether starting from a layer of `count` quads costs less than drawing them over the clear colour (or
  // the cover): where a copy of the layer is dear, a layer of a few quads does not pay (the lobby on GL).
  auto pays = [&](int count) {
    if (costs.perLayer <= 0) return true;
    double spared = cover > 0 ? 0 : static_cast<double>(screen);
    for (int k = cover; k < count; ++k) {
      const DrawQuad& q = quads[static_cast<size_t>(order[static_cast<size_t>(k)])];
      if (const FrameChange::Rect b = DrawsNothing(q) ? FrameChange::Rect{} : Box(q, width, height); b.w > 0)
        spared += static_cast<double>(b.w) * b.h + costs.perQuad;
    }
    return spared > static_cast<double>(screen) + costs.perLayer;
  };
  LayerPlanner::Plan lp;
  if (keepLayer_) lp = planner_.Next(list, clear, width, height);
  int reuse = lp.reuse;
  if (reuse > cover && !pays(reuse)) reuse = 0;
  if (lp.keepAt > cover && !pays(lp.keepAt)) lp.keepAt = -1;
  // Whole, or patched where quads of it changed a little: then the patches are drawn again in it.
  const bool patch = lp.keepAt <= cover && reuse > cover && !lp.patches.empty();
  if (lp.keepAt > cover || patch) {
    plan_.keepAt = patch ? reuse : lp.keepAt;
    if (patch) plan_.layerPatches = std::move(lp.patches);
    if (device.DrawLayer(list, plan_.keepAt, plan_)) {
      planner_.Kept();
      reuse = plan_.keepAt;
      const std::vector<FrameChange::Rect> whole{{0, 0, width, height}};
      double layer = 0;
      for (const FrameChange::Rect& r : patch ? plan_.layerPatches : whole) {
        layer += static_cast<double>(r.w) * r.h;
        for (int k = 0; k < plan_.keepAt; ++k) {
          const DrawQuad& q = quads[static_cast<size_t>(order[static_cast<size_t>(k)])];
          if (!DrawsNothing(q) && plan_.Touches(q, r)) layer += static_cast<double>(Overlap(Box(q, width, height), r));
        }
      }
      fill_ += layer;
    } else {
      planner_.Invalidate();
      plan_.keepAt = -1;
      reuse = 0;
    }
  }
  if (reuse > cover) {
    plan_.base = FramePlan::Base::Layer;
    plan_.begin = reuse;
  } else {
    plan_.base = cover > 0 ? FramePlan::Base::Cover : FramePlan::Base::Clear;
    plan_.begin = cover;
  }

  // Regions or the whole frame, whichever costs less: a pass draws its base and every quad that reaches it.
  const int n = static_cast<int>(order.size());
  double wholePixels = plan_.base == FramePlan::Base::Cover ? 0 : static_cast<double>(screen), wholeQuads = 0;
  boxes_.clear();
  for (int k = plan_.begin; k < n; ++k) {
    const DrawQuad& q = quads[static_cast<size_t>(order[static_cast<size_t>(k)])];
    const FrameChange::Rect b = DrawsNothing(q) ? FrameChange::Rect{} : Box(q, width, height);
    boxes_.push_back(b);
    if (b.w > 0) {
      wholePixels += static_cast<double>(b.w) * b.h;
      wholeQuads += 1;
    }
  }
  bool partly = regions && !regions->empty();
  double regionPixels = 0, regionQuads = 0;
  if (partly) {
    for (const FrameChange::Rect& r : *regions) {
      if (plan_.base != FramePlan::Base::Cover) regionPixels += static_cast<double>(r.w) * r.h;
      for (size_t i = 0; i < boxes_.size(); ++i)
        if (const long long o = Overlap(boxes_[i], r); o > 0) {
          const DrawQuad& q = quads[static_cast<size_t>(order[static_cast<size_t>(plan_.begin) + i])];
          if (!plan_.Touches(q, r)) continue;
          regionPixels += static_cast<double>(o);
          regionQuads += 1;
        }
    }
    const double wholeCost = wholePixels + wholeQuads * costs.perQuad + costs.perPass;
    const double regionCost = regionPixels + regionQuads * costs.perQuad +
                              static_cast<double>(regions->size()) * costs.perPass + costs.perKeptFrame;
    partly = regionCost < wholeCost;
  }
  // A frame that changed all over, or in places dearer than whole, is drawn whole, and so is likely the next.
  plan_.keepFrame = !allOver && (partly || !regions || regions->empty());
  partly = partly && device.KeepsFrame(list);
  if (partly) plan_.regions = *regions;
  fill_ += partly ? regionPixels : wholePixels;
  device.DrawPlanned(list, plan_);
  fill_ = fill_ / static_cast<double>(std::max(1ll, screen)) + device.PresentFill();
}

}  // namespace bt
