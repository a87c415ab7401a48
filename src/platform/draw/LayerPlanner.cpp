#include "platform/draw/LayerPlanner.h"

#include <algorithm>

namespace bt {

namespace {
// Frames a longer unchanged run has to last before the picture is made again to hold it.
constexpr int kRegrowAfter = 30;

bool UsesStencil(const DrawQuad& q) {
  return q.writesMask || (q.stencil != StencilComp::Disabled && q.stencil != StencilComp::Always);
}

int CommonRun(const std::vector<FrameChange::Key>& a, const std::vector<FrameChange::Key>& b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return static_cast<int>(i);
}
}  // namespace

LayerPlanner::Plan LayerPlanner::Next(const DrawList& list, Color clear, int width, int height) {
  const auto& quads = list.Quads();
  const auto& order = list.Order();
  keys_.clear();
  int limit = static_cast<int>(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    const DrawQuad& q = quads[static_cast<size_t>(order[k])];
    if (limit == static_cast<int>(order.size()) && UsesStencil(q)) limit = static_cast<int>(k);
    keys_.push_back(FrameChange::KeyOf(q));
  }
  const uint32_t c = FrameChange::ColorKey(clear);
  if (c != clear_ || width != width_ || height != height_) {
    kept_ = 0;
    previous_.clear();
  }
  clear_ = c;
  width_ = width;
  height_ = height;
  const int still = std::min(CommonRun(keys_, previous_), limit);
  std::swap(previous_, keys_);  // previous_ is this frame's from here on

  Plan plan;
  if (kept_ > 0 && CommonRun(previous_, cached_) >= kept_) {
    plan.reuse = kept_;
    stillRun_ = std::min(stillRun_, still);
    if (++stillSince_ >= kRegrowAfter && stillRun_ > kept_) plan.keepAt = stillRun_;
  } else if (still > 0) {
    plan.keepAt = still;
  }
  keepAt_ = plan.keepAt;
  if (keepAt_ > 0) {
    pending_.clear();
    for (int k = 0; k < keepAt_; ++k)
      if (const auto& s = quads[static_cast<size_t>(order[static_cast<size_t>(k)])].sprite) pending_.push_back(s);
  } else if (plan.reuse == 0) {
    kept_ = 0;
  }
  return plan;
}

void LayerPlanner::Kept() {
  if (keepAt_ <= 0) return;
  kept_ = keepAt_;
  cached_.assign(previous_.begin(), previous_.begin() + kept_);
  std::swap(held_, pending_);
  pending_.clear();
  stillSince_ = 0;
  stillRun_ = static_cast<int>(previous_.size());
  keepAt_ = -1;
}

}  // namespace bt
