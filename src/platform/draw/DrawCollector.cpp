/*
 * Walks each scene's objects depth first, lays out the UI on the way, gathers quads into the draw
 * list and sorts them into drawing order. Visit carries a DrawContext down the tree with the
 * canvas, rectangle, sorting group and mask depth in force, and puts the parent's back when it
 * leaves an object. Drawables read that context through the list, so it has to be complete before
 * they are asked to draw. LayoutUi makes the same walk without a list, so only the layout happens.
 */
#include "platform/draw/DrawCollector.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

#include "platform/draw/Camera.h"
#include "platform/draw/DrawLayout.h"
#include "platform/draw/Graphic.h"
#include "platform/draw/SortingGroup.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace bt {

namespace {

// dynamic_cast across to Drawable and DrawLayout compares type names; the cast's offset is the same for every
// object of one dynamic type, so it is looked up once per type.
struct Roles {
  // The flags are needed beside the offsets, because 0 is a valid offset for a role the type does
  // have.
  bool drawable = false, layout = false;
  std::ptrdiff_t drawableOffset = 0, layoutOffset = 0;
};
// The returned reference stays good as the cache grows, since an unordered_map does not move its
// elements when it rehashes.
const Roles& RolesOf(Component* c) {
  static std::unordered_map<const std::type_info*, Roles> cache;
  const std::type_info* type = &typeid(*c);
  auto it = cache.find(type);
  if (it == cache.end()) {
    Roles r;
    if (Drawable* d = dynamic_cast<Drawable*>(c)) {
      r.drawable = true;
      r.drawableOffset = reinterpret_cast<char*>(d) - reinterpret_cast<char*>(c);
    }
    if (DrawLayout* l = dynamic_cast<DrawLayout*>(c)) {
      r.layout = true;
      r.layoutOffset = reinterpret_cast<char*>(l) - reinterpret_cast<char*>(c);
    }
    it = cache.emplace(type, r).first;
  }
  return it->second;
}
Drawable* AsDrawable(Component* c) {
  const Roles& r = RolesOf(c);
  return r.drawable ? reinterpret_cast<Drawable*>(reinterpret_cast<char*>(c) + r.drawableOffset) : nullptr;
}
DrawLayout* AsLayout(Component* c) {
  const Roles& r = RolesOf(c);
  return r.layout ? reinterpret_cast<DrawLayout*>(reinterpret_cast<char*>(c) + r.layoutOffset) : nullptr;
}

struct Walker {
  Engine& engine;
  DrawList* list;  // null: layout only
  Camera* camera;
  int index = 0;

  // Without a camera the world's origin is the screen's corner and one unit is one pixel.
  void SetWorldProjection(DrawContext& ctx, Camera* cam) {
    if (cam) {
      const Vec3 o = cam->ScreenOriginInWorld();
      ctx.worldOrigin = {o.x, o.y};
      ctx.worldScale = cam->PixelsPerUnit();
    } else {
      ctx.worldOrigin = {};
      ctx.worldScale = 1;
    }
  }

  // A dead or inactive object ends the walk for its whole subtree and uses up no index. Indices
  // are given parent first, then children in order.
  void Visit(SceneObject* obj, DrawContext& ctx) {
    if (!obj->IsAlive() || !obj->ActiveSelf()) return;
    const DrawContext saved = ctx;
    ctx.objectIndex = index++;
    ctx.object = obj;
    DrawLayout* canvas = nullptr;
    const void* canvasKey = nullptr;  // the canvas's component: what the quads of one canvas share
    SortingGroup* group = nullptr;
    DrawLayout* rect = nullptr;
    DrawLayout* mask = nullptr;
    Graphic* maskImage = nullptr;
    bool anyOther = false;
    for (auto& c : obj->Components()) {
      if (!c->IsAlive() || !c->Enabled()) continue;
      if (c->Type() == SortingGroup::StaticType()) {
        group = static_cast<SortingGroup*>(c.get());
      } else if (DrawLayout* l = AsLayout(c.get())) {
        // The first enabled component of each role counts and later ones are ignored, whereas for
        // sorting groups the last one wins.
        switch (l->LayoutRole()) {
          case DrawLayout::Role::Canvas:
            if (!canvas) canvas = l, canvasKey = c.get();
            break;
          case DrawLayout::Role::Rect:
            if (!rect) rect = l;
            break;
          case DrawLayout::Role::Mask:
            if (!mask) mask = l;
            break;
        }
      } else {
        anyOther = true;
      }
    }

    // Only the outermost canvas starts a new UI space; an object with a canvas inside another is
    // treated by the next branch like any other UI object.
    if (canvas && !ctx.canvas) {
      canvas->PlaceInWorld();
      const float s = canvas->ScaleFactor();
      const Vec2 size = canvas->Size();
      ctx.canvas = canvasKey;
      ctx.canvasOrder = canvas->CanvasOrder();
      ctx.canvasIndex = ctx.objectIndex;
      ctx.canvasScale = s;
      ctx.canvasOffset = canvas->CanvasToScreen({});
      ctx.uiMatrix = Mat4::Identity();
      // Canvas space has its origin in the middle: a size of 800 x 600 gives a rectangle from
      // (-400, -300).
      ctx.rectMin = size * -0.5f;
      ctx.rectSize = size;
      ctx.maskDepth = 0;
      ctx.clipQuad = -1;
      ctx.group = nullptr;
      Camera* cam = canvas->CanvasCamera();
      SetWorldProjection(ctx, cam && cam->IsActiveAndEnabled() ? cam : nullptr);
    } else if (ctx.canvas) {
      // ctx still holds the parent's rectangle here, which Layout needs, so it runs before this
      // object's matrix and rectangle are put in. An object without a rect passes an empty one to
      // its children.
      if (rect) rect->Layout(ctx.rectMin, ctx.rectSize);
      ctx.uiMatrix = ctx.uiMatrix * obj->LocalMatrix();
      if (rect) rect->LocalRectIn(ctx.rectSize, ctx.rectMin, ctx.rectSize);
      else ctx.rectMin = ctx.rectSize = {};
    } else if (group) {
      ctx.group = group;
      ctx.groupOrder = group->sortingOrder;
      ctx.groupDepth = obj->WorldMatrix().at(2, 3);
      ctx.groupIndex = ctx.objectIndex;
    }

    int pushed = -1;
    if (list && anyOther && (ctx.canvas || camera)) {
      for (auto& c : obj->Components()) {
        if (!c->IsAlive() || !c->Enabled()) continue;
        Drawable* d = AsDrawable(c.get());
        if (!d) continue;
        // The first Graphic on a masking object gives the mask its shape, even when it is not
        // itself to be shown.
        if (mask && !maskImage) {
          if (auto* img = dynamic_cast<Graphic*>(c.get())) {
            maskImage = img;
            if (!mask->ShowsMaskGraphic()) continue;
          }
        }
        d->CollectDraw(*list);
      }
      // MaskQuad divides by the rectangle's size, so an empty one gets no mask. The shape is added
      // after the object's own drawables, which therefore belong to the outer level.
      if (mask && maskImage && ctx.canvas && ctx.rectSize.x != 0 && ctx.rectSize.y != 0) {
        pushed = static_cast<int>(list->Quads().size());
        // A first mask writes 1 everywhere in its shape; one nested in it writes 2 where the
        // stencil is 1, and leaving that one writes 1 where it is 2.
        list->Add(MaskQuad(ctx, maskImage, ctx.maskDepth + 1, ctx.maskDepth));
        ctx.maskDepth += 1;
        ctx.clipQuad = pushed;
      }
    }

    for (size_t i = 0; i < obj->ChildCount(); ++i) Visit(obj->Child(i), ctx);

    if (pushed >= 0) {
      // Restores the stencil under the shape to the enclosing level, so that siblings start clean.
      ctx.clipQuad = list->Quads()[pushed].clipQuad;
      // Needs this object's own rectangle and depth, so it comes after the children have restored
      // ctx and before `saved` does.
      list->Add(MaskQuad(ctx, maskImage, ctx.maskDepth - 1, ctx.maskDepth));
    }
    ctx = saved;
  }

  // The mask's shape: writes `value` where the stencil equals `ref` (anywhere for the first level).
  static DrawQuad MaskQuad(const DrawContext& ctx, const Graphic* image, int value, int ref) {
    DrawQuad q;
    q.sprite = image->sprite;
    q.transform = ctx.uiMatrix;
    q.space = DrawQuad::Space::Canvas;
    q.size = ctx.rectSize;
    // The pivot is the origin's place in the rectangle as a fraction: a minimum of (-50, -20) and
    // a size of (100, 40) give (0.5, 0.5).
    q.pivot = {-ctx.rectMin.x / ctx.rectSize.x, -ctx.rectMin.y / ctx.rectSize.y};
    q.color = image->color;
    q.writesMask = true;
    q.stencil = ref == 0 && value == 1 ? StencilComp::Always : StencilComp::Equal;
    q.stencilRef = ref;
    q.stencilWrite = value;
    return q;
  }
};

}  // namespace

void DrawCollector::Collect(Engine& engine, DrawList& list, bool world) {
  list.Clear();
  Walker w{engine, &list, world ? Camera::Main() : nullptr};
  DrawContext& ctx = list.Context();
  ctx = DrawContext{};
  w.SetWorldProjection(ctx, w.camera);
  for (auto& scene : engine.Scenes())
    for (size_t i = 0; i < scene->Roots().size(); ++i) w.Visit(scene->Roots()[i].get(), ctx);
  Sort(list);
}

void DrawCollector::LayoutUi(Engine& engine) {
  Walker w{engine, nullptr, nullptr};
  DrawContext ctx;
  for (auto& scene : engine.Scenes())
    for (size_t i = 0; i < scene->Roots().size(); ++i) w.Visit(scene->Roots()[i].get(), ctx);
}

// Sorts indices and leaves the quads in place, so clipQuad, which is an index into them, stays
// right.
void DrawCollector::Sort(DrawList& list) {
  const auto& q = list.Quads();
  auto& order = list.Order();
  order.resize(q.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&q](int ia, int ib) {
    const DrawQuad& a = q[ia];
    const DrawQuad& b = q[ib];
    const bool ua = a.canvas != nullptr, ub = b.canvas != nullptr;
    // World quads come before all canvas quads.
    if (ua != ub) return !ua;
    if (ua) {
      if (a.canvasOrder != b.canvasOrder) return a.canvasOrder < b.canvasOrder;
      if (a.item != b.item) return a.item < b.item;
      return a.sequence < b.sequence;
    }
    // In the world, mask shapes go first so the stencil is marked before other quads test it.
    // Larger depths are then drawn earlier, and `sequence` settles ties because std::sort does not
    // keep equal elements in order.
    if (a.writesMask != b.writesMask) return a.writesMask;
    if (a.groupOrder != b.groupOrder) return a.groupOrder < b.groupOrder;
    if (a.groupDepth != b.groupDepth) return a.groupDepth > b.groupDepth;
    if (a.item != b.item) return a.item < b.item;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.sequence < b.sequence;
  });
}

}  // namespace bt
