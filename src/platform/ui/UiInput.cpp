#include "platform/ui/UiInput.h"

#include <cmath>

#include "platform/draw/Camera.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"

namespace bt {

namespace {
bool Contains(const DrawQuad& q, Vec2 p) {
  const Vec2 e1 = q.screen[1] - q.screen[0], e2 = q.screen[3] - q.screen[0], d = p - q.screen[0];
  const float det = e1.x * e2.y - e1.y * e2.x;
  if (std::fabs(det) < 1e-9f) return false;
  const float u = (d.x * e2.y - d.y * e2.x) / det;
  const float v = (e1.x * d.y - e1.y * d.x) / det;
  return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}
}  // namespace

void UiInput::Install(Engine& engine) {
  auto ui = std::make_shared<UiInput>(engine);
  engine.SetInputHook([ui] { ui->OnInput(); });
}

SceneObject* UiInput::Raycast(Vec2 screen) {
  DrawCollector::Collect(engine_, list_, false);
  const auto& quads = list_.Quads();
  const auto& order = list_.Order();
  for (size_t k = order.size(); k-- > 0;) {
    const DrawQuad& q = quads[order[k]];
    if (!q.canvas || !q.raycastTarget || q.writesMask || !q.owner) continue;
    if (!Contains(q, screen)) continue;
    bool clipped = false;
    for (int c = q.clipQuad; c >= 0 && !clipped; c = quads[c].clipQuad) clipped = !Contains(quads[c], screen);
    if (clipped) continue;
    return const_cast<SceneObject*>(q.owner);
  }
  return nullptr;
}

Button* UiInput::ButtonUnder(Vec2 screen) {
  for (SceneObject* o = Raycast(screen); o; o = o->Parent())
    if (auto* b = o->GetComponent<Button>(); b && b->IsActiveAndEnabled()) return b;
  return nullptr;
}

void UiInput::OnInput() {
  const Input& in = engine_.GetInput();
  if (in.PointerDown()) pressed_ = ButtonUnder(in.PointerPosition());
  if (in.PointerUp()) {
    Button* pressed = pressed_.Get();
    pressed_ = nullptr;
    if (pressed && ButtonUnder(in.PointerPosition()) == pressed) pressed->Click();
  }
}

std::optional<Vec2> ScreenPointOfObject(const SceneObject* object) {
  if (!object || object->IsDestroyed()) return std::nullopt;
  Engine& engine = Engine::Get();
  if (Canvas* canvas = Canvas::RootOf(object)) {
    DrawCollector::LayoutUi(engine);
    // Canvas space of the object: the local matrices from below the canvas down to it.
    Mat4 m;
    for (const SceneObject* o = object; o && o != canvas->GameObject(); o = o->Parent()) m = o->LocalMatrix() * m;
    Vec2 local{};
    if (object == canvas->GameObject()) return canvas->CanvasToScreen({});
    if (auto* r = object->GetComponent<UiRect>()) local = r->LocalCenter();
    const Vec3 p = m.TransformPoint({local.x, local.y, 0});
    return canvas->CanvasToScreen({p.x, p.y});
  }
  Camera* cam = Camera::Main();
  if (!cam) return std::nullopt;
  Vec3 world = object->Position();
  Vec3 min, max;
  if (auto* sr = object->GetComponent<SpriteRenderer>(); sr && sr->WorldBounds(min, max)) world = (min + max) * 0.5f;
  const Vec3 s = cam->WorldToScreen(world);
  return Vec2(s.x, s.y);
}

}  // namespace bt
