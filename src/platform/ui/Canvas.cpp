#include "platform/engine/Schema.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiRect.h"

namespace bt {

BT_REGISTER_COMPONENT(Canvas);

namespace {
struct Band {
  float height = 0;
  bool top = true;
  int ownOrder = 0;
  bool every = false;
  const void* scene = nullptr;  // where it was reserved
} band;
}  // namespace

void Canvas::ReserveBand(float height, bool top, int ownOrder) {
  const void* scene = Engine::Get().ActiveScene();
  if (height <= 0 && band.height > 0 && band.scene == scene) return;
  band.height = std::max(0.0f, height);
  band.top = top;
  band.ownOrder = ownOrder;
  band.scene = scene;
}

void Canvas::BandForEveryCanvas(bool every) { band.every = every; }

void Canvas::ClearBand() { band = {}; }

float Canvas::AreaHeight() const {
  const Engine& e = Engine::Get();
  const float h = static_cast<float>(e.ScreenHeight());
  if (band.height <= 0 || (sortingOrder <= 0 && !band.every) || sortingOrder >= band.ownOrder || e.PointSize() <= 0)
    return h;
  return std::max(1.0f, h - band.height);
}

float Canvas::AreaBottom() const {
  const float rest = static_cast<float>(Engine::Get().ScreenHeight()) - AreaHeight();
  return band.top ? 0 : rest;
}

void Canvas::Describe(Schema<Canvas>& s) {
  s.Field("referenceResolution", &Canvas::referenceResolution);
  s.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight, 0, 1);
  s.Field("worldCamera", &Canvas::worldCamera);
  s.Field("sortingOrder", &Canvas::sortingOrder);
  s.Field("planeDistance", &Canvas::planeDistance);
}

float Canvas::ScaleFactor() const {
  const Engine& e = Engine::Get();
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  // Blend in log space, so that a screen twice as wide and half as high keeps the scale at 1 with match 0.5.
  const float logW = std::log2(e.ScreenWidth() / referenceResolution.x);
  const float logH = std::log2(AreaHeight() / referenceResolution.y);
  const float m = Clamp01(matchWidthOrHeight);
  const float s = std::exp2(logW + (logH - logW) * m);
  if (sortingOrder <= 0 || e.PointSize() <= 0) return s;
  // Panels fill their reference's height; a screen wider than the reference shows them smaller (its own
  // layout), which leaves them that much room to grow.
  const float room = (e.ScreenWidth() / referenceResolution.x) / (AreaHeight() / referenceResolution.y);
  // A banner's band takes the panels' margin, not their size: as large as without it where the width allows.
  const float cap = kMaxPanelGrowth * static_cast<float>(e.ScreenHeight()) / AreaHeight();
  float most = std::clamp(room, 1.0f, cap);
  // Never so far that the content leaves its area (it is laid out to fit it ungrown).
  if (contentHeight > 0) most = std::max(1.0f, std::min(most, AreaHeight() / (s * contentHeight)));
  return s * std::clamp(kPanelUnitPoints * e.PointSize() / s, 1.0f, most);
}

Vec2 Canvas::Size() const {
  const Engine& e = Engine::Get();
  const float s = ScaleFactor();
  return {e.ScreenWidth() / s, AreaHeight() / s};
}

Vec2 Canvas::CanvasToScreen(Vec2 p) const {
  const Engine& e = Engine::Get();
  const float s = ScaleFactor();
  return {p.x * s + e.ScreenWidth() * 0.5f, p.y * s + AreaBottom() + AreaHeight() * 0.5f};
}

Vec2 Canvas::ScreenToCanvas(Vec2 q) const {
  const Engine& e = Engine::Get();
  const float s = ScaleFactor();
  return {(q.x - e.ScreenWidth() * 0.5f) / s, (q.y - AreaBottom() - AreaHeight() * 0.5f) / s};
}

void Canvas::SetWorldCamera(Camera* camera) {
  worldCamera = camera;
  PlaceInWorld();
}

// The walk does not stop at the first canvas: each one found higher up replaces the last, so the
// outermost wins. Disabled canvases are passed over, which means IsRoot is false for them.
Canvas* Canvas::RootOf(const SceneObject* object) {
  Canvas* root = nullptr;
  for (const SceneObject* o = object; o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>(); c && c->Enabled()) root = c;
  return root;
}

bool Canvas::IsRoot() const { return RootOf(GameObject()) == this; }

void Canvas::PlaceInWorld() {
  SceneObject* o = GameObject();
  if (!o) return;
  const Engine& e = Engine::Get();
  const float s = ScaleFactor();
  Camera* cam = worldCamera.Get();
  if (cam && cam->IsActiveAndEnabled()) {
    const Vec3 c = cam->GameObject()->Position();
    o->SetPosition({c.x, c.y, c.z + planeDistance});
    o->SetLocalScale(Vec3(s / cam->PixelsPerUnit()));
  } else {
    o->SetPosition({e.ScreenWidth() * 0.5f, AreaBottom() + AreaHeight() * 0.5f, 0});
    o->SetLocalScale(Vec3(s));
  }
  o->SetLocalEulerAngles({});
}

void Canvas::OnEnable() {
  if (IsRoot()) PlaceInWorld();
}

}  // namespace bt
