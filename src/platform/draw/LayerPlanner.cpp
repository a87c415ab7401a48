#include "platform/draw/LayerPlanner.h"

#include <algorithm>

namespace bt {

namespace {
// Frames a longer unchanged run has to last before the picture is made again to hold it.
constexpr int kRegrowAfter = 30;

bool UsesStencil(const DrawQuad& q) {
  return q.writesMask || (q.stencil != StencilComp::Disabled && q.stencil != StencilComp::Always);
}

// The longest run from the bottom (at most `limit`) in which `a` differs from `b` only in quads whose boxes,
// old and new, cover little of the screen; those boxes go to `patches`.
int PatchableRun(const std::vector<FrameChange::Key>& a, const std::vector<FrameChange::Key>& b, int limit,
                 int width, int height, std::vector<FrameChange::Rect>* patches) {
  const int n = std::min({static_cast<int>(a.size()), static_cast<int>(b.size()), limit});
  const long long budget = static_cast<long long>(width) * height / LayerPlanner::kPatchShare;
  std::vector<FrameChange::Rect> boxes, trial;
  int k = 0;
  for (; k < n; ++k) {
    if (a[static_cast<size_t>(k)] == b[static_cast<size_t>(k)]) continue;
    trial = boxes;
    FrameChange::AddBox(trial, a[static_cast<size_t>(k)], width, height);
    FrameChange::AddBox(trial, b[static_cast<size_t>(k)], width, height);
    if (FrameChange::Area(trial) > budget) break;
    std::swap(boxes, trial);
  }
  if (patches) *patches = std::move(boxes);
  return k;
}

long long Overlap(const FrameChange::Rect& a, const FrameChange::Rect& b) {
  const int w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}

// The run (at most `limit`) that makes a frame like this one cheapest, in pixels written: the picture patched
// where quads of the run changed (each patch cleared and its quads drawn again), then the frame drawn again
// where anything changed, from the picture, with the quads above the run. A quad that changes is worth
// keeping in the picture when much of what it lies under is kept with it (stars under the room's overlays),
// not when the patch costs as much as drawing it in the frame (an animal breathing).
int CheapestRun(const std::vector<FrameChange::Key>& now, const std::vector<FrameChange::Key>& before, int limit,
                int width, int height) {
  const int n = std::min(static_cast<int>(now.size()), limit);
  const size_t m = std::max(now.size(), before.size());
  auto changed = [&](size_t k) { return k >= now.size() || k >= before.size() || !(now[k] == before[k]); };
  std::vector<FrameChange::Rect> damage;
  for (size_t k = 0; k < m; ++k)
    if (changed(k)) {
      if (k < now.size()) FrameChange::AddBox(damage, now[k], width, height);
      if (k < before.size()) FrameChange::AddBox(damage, before[k], width, height);
    }
  std::vector<FrameChange::Rect> boxes(now.size());
  for (size_t k = 0; k < now.size(); ++k) boxes[k] = FrameChange::BoxOf(now[k], width, height);
  // above[k]: what quads from k up write in the damage.
  std::vector<long long> above(now.size() + 1, 0);
  for (size_t k = now.size(); k-- > 0;) {
    above[k] = above[k + 1];
    for (const FrameChange::Rect& r : damage) above[k] += Overlap(boxes[k], r);
  }
  const long long budget = static_cast<long long>(width) * height / LayerPlanner::kPatchShare;
  std::vector<FrameChange::Rect> patches;
  long long patchCost = 0;  // the patches' pixels and what quads [0, run) write in them
  int best = 0;
  long long bestCost = above[0];
  for (int run = 1; run <= n; ++run) {
    const size_t k = static_cast<size_t>(run - 1);
    if (changed(k)) {
      FrameChange::AddBox(patches, now[k], width, height);
      if (k < before.size()) FrameChange::AddBox(patches, before[k], width, height);
      if (FrameChange::Area(patches) > budget) break;
      // The patches changed shape: counted again (only where quads changed, a few in a run).
      patchCost = FrameChange::Area(patches);
      for (size_t j = 0; j <= k; ++j)
        for (const FrameChange::Rect& p : patches) patchCost += Overlap(boxes[j], p);
    } else {
      for (const FrameChange::Rect& p : patches) patchCost += Overlap(boxes[k], p);
    }
    if (const long long cost = above[static_cast<size_t>(run)] + patchCost; cost <= bestCost) best = run, bestCost = cost;
  }
  return best;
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
  const int still = CheapestRun(keys_, previous_, limit, width, height);
  std::swap(previous_, keys_);  // previous_ is this frame's from here on

  Plan plan;
  patching_ = false;
  if (kept_ > 0 && PatchableRun(previous_, cached_, kept_, width, height, &plan.patches) >= kept_) {
    plan.reuse = kept_;
    stillRun_ = std::min(stillRun_, still);
    if (++stillSince_ >= kRegrowAfter && stillRun_ > kept_) plan.keepAt = stillRun_;
    if (plan.keepAt > 0) plan.patches.clear();
    patching_ = plan.keepAt < 0 && !plan.patches.empty();
  } else if (still > 0) {
    plan.patches.clear();
    plan.keepAt = still;
  } else {
    plan.patches.clear();
  }
  keepAt_ = plan.keepAt;
  if (keepAt_ > 0 || patching_) {
    pending_.clear();
    for (int k = 0; k < (keepAt_ > 0 ? keepAt_ : kept_); ++k)
      if (const auto& s = quads[static_cast<size_t>(order[static_cast<size_t>(k)])].sprite) pending_.push_back(s);
  } else if (plan.reuse == 0) {
    kept_ = 0;
  }
  return plan;
}

void LayerPlanner::Kept() {
  if (patching_) {
    // The picture now shows this frame's run: later patches are measured from it.
    std::copy(previous_.begin(), previous_.begin() + kept_, cached_.begin());
    std::swap(held_, pending_);
    pending_.clear();
    patching_ = false;
    return;
  }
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
