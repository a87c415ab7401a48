#pragma once
#include <memory>
#include <vector>

#include "platform/draw/Material.h"
#include "platform/draw/Sprite.h"
#include "platform/engine/Math.h"

namespace bt {

enum class MaskInteraction { None = 0, VisibleInsideMask = 1, VisibleOutsideMask = 2 };

// One quad to draw. `transform` maps the quad's local space (world units for sprites, canvas units for UI)
// to world space (or canvas space when `space` is Canvas); the quad spans `size` around `pivot`.
struct DrawQuad {
  enum class Space { World, Canvas };
  std::shared_ptr<const Sprite> sprite;  // null: a solid rectangle of `color`
  Mat4 transform;
  Vec2 size{1, 1};
  Vec2 pivot{0.5f, 0.5f};
  Color color{1, 1, 1, 1};
  Space space = Space::World;
  const void* canvas = nullptr;  // the canvas a UI quad belongs to
  int sortingOrder = 0;          // from the sorting group, or the renderer's own
  float depth = 0;               // world z, nearer first drawn last
  MaskInteraction mask = MaskInteraction::None;
  StencilComp stencil = StencilComp::Disabled;
  bool writesMask = false;       // a sprite mask: marks the stencil, draws nothing
  int sequence = 0;              // set by the list: submission order breaks ties
};

class DrawList {
 public:
  void Clear() { quads_.clear(); }
  void Add(DrawQuad q) {
    q.sequence = static_cast<int>(quads_.size());
    quads_.push_back(std::move(q));
  }
  std::vector<DrawQuad>& Quads() { return quads_; }

 private:
  std::vector<DrawQuad> quads_;
};

}  // namespace bt
