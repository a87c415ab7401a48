#pragma once
#include <memory>
#include <vector>

#include "platform/draw/Material.h"
#include "platform/draw/Sprite.h"
#include "platform/engine/Math.h"

namespace bt {

class SceneObject;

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
  const void* canvas = nullptr;  // the canvas a UI quad belongs to (set by the list inside a canvas)
  int sortingOrder = 0;          // the renderer's own order (within its sorting group, if any)
  float depth = 0;               // world z; farther (larger z) is drawn first
  MaskInteraction mask = MaskInteraction::None;
  StencilComp stencil = StencilComp::Disabled;
  bool writesMask = false;  // marks the stencil (where its shape is opaque), draws no colour
  int sequence = 0;         // set by the list: submission order breaks ties

  // Filled by the list from its context (drawables need not set them).
  const void* group = nullptr;  // the sorting group that keeps these quads together
  int groupOrder = 0;           // the group's sorting order, or sortingOrder when not grouped
  float groupDepth = 0;         // the group's z, or depth when not grouped
  int item = 0;                 // hierarchy index of the group's (or canvas's, or own) object
  int canvasOrder = 0;          // the canvas's sorting order
  int clipQuad = -1;            // index of the enclosing UI mask's stencil quad (clips raycasts)
  Vec2 screen[4];               // corners in screen pixels (bottom left, bottom right, top right, top left)

  // Optional.
  int stencilRef = 0;          // reference value of the comparison
  int stencilWrite = -1;       // with writesMask: the value written where the test passes and the shape covers
  float alphaCutoff = 0.001f;  // with writesMask: the shape is where texel alpha x colour alpha exceeds this
  bool flipX = false, flipY = false;
  bool raycastTarget = false;  // a UI touch target
  const SceneObject* owner = nullptr;
};

// Where quads land while the collector walks the scenes; drawables read it to place UI quads.
struct DrawContext {
  // Canvas space -> screen pixels: screen = p * canvasScale + canvasOffset.
  const void* canvas = nullptr;
  int canvasOrder = 0;
  int canvasIndex = 0;
  float canvasScale = 1;
  Vec2 canvasOffset{};
  // World -> screen pixels, screen = (p - worldOrigin) * worldScale: the main camera's view, or inside a
  // canvas its camera's (world units are screen pixels under a canvas without one).
  float worldScale = 1;
  Vec2 worldOrigin{};  // the world point at the screen's bottom-left corner
  // Sorting group of the world quads being added.
  const void* group = nullptr;
  int groupOrder = 0;
  float groupDepth = 0;
  int groupIndex = 0;
  int objectIndex = 0;
  // UI: the canvas-space matrix and rectangle of the object being visited, and its mask nesting.
  Mat4 uiMatrix;
  Vec2 rectMin{}, rectSize{};
  int maskDepth = 0;
  int clipQuad = -1;
  const SceneObject* object = nullptr;
};

class DrawList {
 public:
  void Clear() { quads_.clear(); }
  // Fills the context fields of the quad and its screen corners, then appends it.
  void Add(DrawQuad q) {
    q.sequence = static_cast<int>(quads_.size());
    if (context_.canvas) {
      if (!q.canvas) q.canvas = context_.canvas;
      q.canvasOrder = context_.canvasOrder;
      q.item = context_.canvasIndex;
      if (q.clipQuad < 0) q.clipQuad = context_.clipQuad;
    } else if (context_.group) {
      q.group = context_.group;
      q.groupOrder = context_.groupOrder;
      q.groupDepth = context_.groupDepth;
      q.item = context_.groupIndex;
    } else {
      q.groupOrder = q.sortingOrder;
      q.groupDepth = q.depth;
      q.item = context_.objectIndex;
    }
    if (!q.owner) q.owner = context_.object;
    Project(q);
    quads_.push_back(std::move(q));
  }
  std::vector<DrawQuad>& Quads() { return quads_; }
  const std::vector<DrawQuad>& Quads() const { return quads_; }
  DrawContext& Context() { return context_; }
  // Indices of the quads in drawing order (filled by the collector's sort).
  std::vector<int>& Order() { return order_; }
  const std::vector<int>& Order() const { return order_; }

  // Screen corners of a quad from its transform, size, pivot, flips and space.
  void Project(DrawQuad& q) const {
    const float x0 = -q.pivot.x * q.size.x, x1 = x0 + q.size.x;
    const float y0 = -q.pivot.y * q.size.y, y1 = y0 + q.size.y;
    const Vec3 local[4] = {{q.flipX ? -x0 : x0, q.flipY ? -y0 : y0},
                           {q.flipX ? -x1 : x1, q.flipY ? -y0 : y0},
                           {q.flipX ? -x1 : x1, q.flipY ? -y1 : y1},
                           {q.flipX ? -x0 : x0, q.flipY ? -y1 : y1}};
    for (int i = 0; i < 4; ++i) {
      const Vec3 p = q.transform.TransformPoint(local[i]);
      if (q.space == DrawQuad::Space::Canvas)
        q.screen[i] = Vec2(p.x * context_.canvasScale + context_.canvasOffset.x,
                           p.y * context_.canvasScale + context_.canvasOffset.y);
      else
        q.screen[i] = Vec2((p.x - context_.worldOrigin.x) * context_.worldScale,
                           (p.y - context_.worldOrigin.y) * context_.worldScale);
    }
  }

 private:
  std::vector<DrawQuad> quads_;
  std::vector<int> order_;
  DrawContext context_;
};

}  // namespace bt
