/*
 * Computes a UI rectangle from its parent's rectangle, its anchors, pivot and size, and moves the
 * object to match. Sizes are looked up through the parents until a root canvas gives the screen's
 * size. Layout also works backwards: if the object was moved directly since the last call, it
 * turns that move into a new anchoredPosition before placing it.
 */
#include "platform/engine/Schema.h"
#include "platform/ui/UiRect.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace bt {

BT_REGISTER_COMPONENT(UiRect);

void UiRect::Describe(Schema<UiRect>& s) {
  s.Field("anchorMin", &UiRect::anchorMin);
  s.Field("anchorMax", &UiRect::anchorMax);
  s.Field("pivot", &UiRect::pivot);
  s.Field("sizeDelta", &UiRect::sizeDelta);
  s.Field("anchoredPosition", &UiRect::anchoredPosition);
}

namespace {
// Accepts only an enabled root canvas; a nested canvas is laid out by its UiRect like other
// objects.
Canvas* CanvasOn(const SceneObject* o) {
  if (!o) return nullptr;
  auto* c = o->GetComponent<Canvas>();
  return (c && c->Enabled() && c->IsRoot()) ? c : nullptr;
}
}  // namespace

// The result is in the parent's local space. With no parent, or one with neither a root canvas nor
// a UiRect, it is zero, so the anchors add nothing and sizeDelta is the size.
void UiRect::ParentRect(Vec2& min, Vec2& size) const {
  min = size = {};
  const SceneObject* p = GameObject() ? GameObject()->Parent() : nullptr;
  if (!p) return;
  if (Canvas* c = CanvasOn(p)) {
    size = c->Size();
    min = size * -0.5f;
  } else if (auto* r = p->GetComponent<UiRect>()) {
    r->LocalRect(min, size);
  }
}

Vec2 UiRect::GetSize() const {
  if (Canvas* c = CanvasOn(GameObject())) return c->Size();
  Vec2 pmin, psize;
  ParentRect(pmin, psize);
  // With anchors 0 and 1, a parent 800 wide and sizeDelta -40, the width is 760. SetSize solves
  // the same equation for sizeDelta.
  return {sizeDelta.x + (anchorMax.x - anchorMin.x) * psize.x, sizeDelta.y + (anchorMax.y - anchorMin.y) * psize.y};
}

void UiRect::SetSize(Vec2 size) {
  Vec2 pmin, psize;
  ParentRect(pmin, psize);
  sizeDelta = {size.x - (anchorMax.x - anchorMin.x) * psize.x, size.y - (anchorMax.y - anchorMin.y) * psize.y};
  Layout();
}

void UiRect::SetAnchoredPosition(Vec2 p) { SetAnchoredPosition3D({p.x, p.y, AnchoredPosition3D().z}); }

// Without the first Layout, the second would see an earlier direct move and overwrite the new
// value with it.
void UiRect::SetAnchoredPosition3D(Vec3 p) {
  Layout();  // first take over any direct move of the object, so that z stays what it is
  anchoredPosition = p;
  Layout();
}

void UiRect::LocalRect(Vec2& min, Vec2& size) const {
  size = GetSize();
  Vec2 pv = pivot;
  // A root canvas is measured from its centre whatever its pivot field says, in agreement with
  // ParentRect.
  if (CanvasOn(GameObject())) pv = {0.5f, 0.5f};
  min = {-pv.x * size.x, -pv.y * size.y};
}

Vec2 UiRect::LocalCenter() const {
  Vec2 min, size;
  LocalRect(min, size);
  return min + size * 0.5f;
}

void UiRect::Layout() {
  // The root canvas's object is positioned by Canvas::PlaceInWorld, not by anchors.
  if (CanvasOn(GameObject())) return;
  Vec2 pmin, psize;
  ParentRect(pmin, psize);
  Layout(pmin, psize);
}

void UiRect::LocalRectIn(Vec2 psize, Vec2& min, Vec2& size) const {
  size = {sizeDelta.x + (anchorMax.x - anchorMin.x) * psize.x, sizeDelta.y + (anchorMax.y - anchorMin.y) * psize.y};
  min = {-pivot.x * size.x, -pivot.y * size.y};
}

void UiRect::Layout(Vec2 pmin, Vec2 psize) {
  SceneObject* o = GameObject();
  if (!o) return;
  const Vec3 now = o->LocalPosition();
  const Vec2 aMin{pmin.x + anchorMin.x * psize.x, pmin.y + anchorMin.y * psize.y};
  const Vec2 aMax{pmin.x + anchorMax.x * psize.x, pmin.y + anchorMax.y * psize.y};
  // The point between the anchors at the pivot's fraction. With a parent from -400 to 400, anchors
  // 0.5 and 1 and pivot 0.25, it is 100; an anchoredPosition of 20 then puts the object at 120.
  const Vec2 ref{aMin.x + (aMax.x - aMin.x) * pivot.x, aMin.y + (aMax.y - aMin.y) * pivot.y};
  // The first layout ignores the object's own position. Later, a move from 120 to 150 becomes an
  // anchoredPosition of 50. Measuring from the old reference point keeps a parent's resize in the
  // meantime from being counted as part of the move.
  if (hasPlaced_ && !(now == placed_)) {
    // Moved directly; after a move to another parent that kept the world position, the new anchors count.
    const Vec2 from = o->Parent() == placedParent_ ? placedRef_ : ref;
    anchoredPosition = {now.x - from.x, now.y - from.y, now.z};
  }
  placed_ = {ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, anchoredPosition.z};
  placedRef_ = ref;
  placedParent_ = o->Parent();
  hasPlaced_ = true;
  o->SetLocalPosition(placed_);
}

}  // namespace bt
