/*
 * Turns the frame's pointer state into button clicks, and finds the screen point of an object. Hit
 * tests and touch boxes collect the draw list anew and walk its drawing order, so a touch meets
 * the same order in which things are drawn. OnInput looks up a button at the press and again at
 * the release, and clicks only when both give the same one. The lookups share list_ and boxes_, so
 * an index or reference from one holds only until the next collection.
 */
#include "platform/ui/UiInput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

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
// Solves p = corner 0 + u * e1 + v * e2, so turned and skewed quads work too; points on the edge
// count as inside. With corner (0,0), e1 (10,0), e2 (0,20) and p (5,5), det is 200, u 0.5 and v
// 0.25: inside.
bool Contains(const DrawQuad& q, Vec2 p) {
  const Vec2 e1 = q.screen[1] - q.screen[0], e2 = q.screen[3] - q.screen[0], d = p - q.screen[0];
  const float det = e1.x * e2.y - e1.y * e2.x;
  // A quad without area, such as one scaled to zero, would divide by zero below.
  if (std::fabs(det) < 1e-9f) return false;
  const float u = (d.x * e2.y - d.y * e2.x) / det;
  const float v = (e1.x * d.y - e1.y * d.x) / det;
  return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}
}  // namespace

namespace {
// The engine's input hook when layers are installed; found again through std::function::target.
struct InputLayers {
  // Shared by the copies of this object, so a handler set through one copy is seen by the others.
  std::shared_ptr<std::array<std::function<void()>, UiInput::kLayers>> handlers;
  std::function<void()> other;
  void operator()() const {
    for (const auto& h : *handlers)
      if (h) h();
    if (other) other();
  }
};
}  // namespace

void UiInput::InstallLayer(Engine& engine, Layer layer, std::function<void()> handler) {
  const InputLayers* installed = engine.InputHook().target<InputLayers>();
  // Copied out first, because `installed` points into the hook that SetInputHook replaces below.
  InputLayers layers = installed ? *installed : InputLayers{};
  if (!installed) {
    layers.handlers = std::make_shared<std::array<std::function<void()>, kLayers>>();
    // Whatever hook was there before the first layer is kept and runs after the layers.
    layers.other = engine.InputHook();
  }
  (*layers.handlers)[static_cast<int>(layer)] = std::move(handler);
  engine.SetInputHook(std::move(layers));
}

void UiInput::Install(Engine& engine) {
  // The handler owns the UiInput through this pointer, so a press is remembered from frame to
  // frame for as long as the hook lives.
  auto ui = std::make_shared<UiInput>(engine);
  InstallLayer(engine, Layer::Ui, [ui] { ui->OnInput(); });
}

// Returns a position in the drawing order, not a quad index: go through list_.Order() to reach the
// quad. -1 when nothing is hit.
int UiInput::RaycastIndex(Vec2 screen) {
  DrawCollector::Collect(engine_, list_, false);
  const auto& quads = list_.Quads();
  const auto& order = list_.Order();
  for (size_t k = order.size(); k-- > 0;) {
    const DrawQuad& q = quads[order[k]];
    if (!q.canvas || !q.raycastTarget || q.writesMask || !q.owner) continue;
    if (!Contains(q, screen)) continue;
    bool clipped = false;
    // Each clipping quad can name a further one around it, so under nested masks the point must
    // lie in them all.
    for (int c = q.clipQuad; c >= 0 && !clipped; c = quads[c].clipQuad) clipped = !Contains(quads[c], screen);
    if (clipped) continue;
    return static_cast<int>(k);
  }
  return -1;
}

SceneObject* UiInput::Raycast(Vec2 screen) {
  const int k = RaycastIndex(screen);
  return k < 0 ? nullptr : const_cast<SceneObject*>(list_.Quads()[list_.Order()[k]].owner);
}

namespace {
// Passes over a disabled button to an enabled one further up. `interactable` is not asked, so a
// button that is not interactable still takes the touch.
Button* ButtonOf(const SceneObject* hit) {
  for (SceneObject* o = const_cast<SceneObject*>(hit); o; o = o->Parent())
    if (auto* b = o->GetComponent<Button>(); b && b->IsActiveAndEnabled()) return b;
  return nullptr;
}
}  // namespace

// First joins each button's quads into one drawn box, then grows the small boxes. The result is
// overwritten by the next call.
const std::vector<UiInput::TouchBox>& UiInput::TouchBoxes() {
  DrawCollector::Collect(engine_, list_, false);
  const auto& quads = list_.Quads();
  const auto& order = list_.Order();
  boxes_.clear();
  // Runs parallel to boxes_: the root canvas of the button at the same index.
  std::vector<const Canvas*> canvases;
  for (size_t k = 0; k < order.size(); ++k) {
    const DrawQuad& q = quads[order[k]];
    if (!q.canvas || !q.raycastTarget || q.writesMask || !q.owner) continue;
    Button* b = ButtonOf(q.owner);
    if (!b) continue;
    size_t i = 0;
    while (i < boxes_.size() && boxes_[i].button != b) ++i;
    if (i == boxes_.size()) {
      // Starts inside out, so that the first corner sets both bounds.
      boxes_.push_back({b, {1e30f, 1e30f}, {-1e30f, -1e30f}, -1});
      canvases.push_back(Canvas::RootOf(b->GameObject()));
    }
    TouchBox& box = boxes_[i];
    for (const Vec2& p : q.screen) {
      box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
      box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
    }
    // k only rises, so the last quad written is the topmost.
    box.top = static_cast<int>(k);
  }
  const float least = kMinTouchPoints * engine_.PointSize();
  if (least <= 0) return boxes_;
  // Gaps are measured between the drawn boxes; measured between boxes already grown, the result
  // would depend on the order of the buttons.
  const std::vector<TouchBox> drawn = boxes_;
  // One axis of a box: at least `least` where the limits leave room, around the drawn extent, moved inside.
  auto fit = [least](float dMin, float dMax, float lo, float hi, float& outMin, float& outMax) {
    // With `least` 96, a drawn extent of 100 to 140 and limits of 90 and 1000, the centred box is
    // 72 to 168; moved inside the lower limit it becomes 90 to 186.
    const float size = std::max(dMax - dMin, std::min(least, hi - lo));
    outMin = (dMin + dMax - size) / 2;
    outMax = outMin + size;
    if (outMin < lo) outMax += lo - outMin, outMin = lo;
    if (outMax > hi) outMin -= outMax - hi, outMax = hi;
    outMin = std::min(outMin, dMin);
    outMax = std::max(outMax, dMax);
  };
  const float screenW = static_cast<float>(engine_.ScreenWidth()), screenH = static_cast<float>(engine_.ScreenHeight());
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const TouchBox& d = drawn[i];
    if (d.max.x - d.min.x >= least && d.max.y - d.min.y >= least) continue;
    // A neighbour keeps its side of the gap between them, along the axis where they lie apart; the screen's
    // edges keep the rest.
    Vec2 lo{std::min(0.0f, d.min.x), std::min(0.0f, d.min.y)},
        hi{std::max(screenW, d.max.x), std::max(screenH, d.max.y)};
    for (size_t j = 0; j < drawn.size(); ++j) {
      const TouchBox& o = drawn[j];
      if (j == i || canvases[j] != canvases[i]) continue;
      // Positive is the distance between the boxes along the axis, negative an overlap.
      const float gapX = std::max(o.min.x - d.max.x, d.min.x - o.max.x);
      const float gapY = std::max(o.min.y - d.max.y, d.min.y - o.max.y);
      if (gapX < 0 && gapY < 0) continue;  // drawn overlapping: the one above takes its own
      // Limiting the axis with the wider gap is enough to keep the two apart. A button ending at x
      // 140 beside one starting at 160 may grow to 150, and so may its neighbour.
      if (gapX >= gapY) {
        if (o.min.x >= d.max.x) hi.x = std::min(hi.x, d.max.x + gapX / 2);
        else lo.x = std::max(lo.x, d.min.x - gapX / 2);
      } else {
        if (o.min.y >= d.max.y) hi.y = std::min(hi.y, d.max.y + gapY / 2);
        else lo.y = std::max(lo.y, d.min.y - gapY / 2);
      }
    }
    fit(d.min.x, d.max.x, lo.x, hi.x, boxes_[i].min.x, boxes_[i].max.x);
    fit(d.min.y, d.max.y, lo.y, hi.y, boxes_[i].min.y, boxes_[i].max.y);
    // What is drawn above and takes touches (an ad's banner, another canvas) keeps them: the grown part of the
    // box stops at its edge, along the axis where it lies apart from the drawn button.
    TouchBox& box = boxes_[i];
    // Begins above the button's topmost quad, since what lies beneath it does not block it.
    for (size_t k = static_cast<size_t>(d.top) + 1; k < order.size(); ++k) {
      const DrawQuad& q = quads[order[k]];
      if (!q.canvas || !q.raycastTarget || q.writesMask || !q.owner || ButtonOf(q.owner) == d.button) continue;
      Vec2 qMin{1e30f, 1e30f}, qMax{-1e30f, -1e30f};
      for (const Vec2& p : q.screen)
        qMin = {std::min(qMin.x, p.x), std::min(qMin.y, p.y)}, qMax = {std::max(qMax.x, p.x), std::max(qMax.y, p.y)};
      // Tested against the box as trimmed so far, so a quad that an earlier cut already cleared
      // takes nothing more.
      if (qMin.x >= box.max.x || qMax.x <= box.min.x || qMin.y >= box.max.y || qMax.y <= box.min.y) continue;
      const float gapX = std::max(qMin.x - d.max.x, d.min.x - qMax.x);
      const float gapY = std::max(qMin.y - d.max.y, d.min.y - qMax.y);
      if (gapX < 0 && gapY < 0) continue;  // drawn over the button itself: the hit test decides
      if (gapX >= gapY) {
        // Stops at the full edge, not half-way as with neighbours.
        if (qMin.x >= d.max.x) box.max.x = std::min(box.max.x, qMin.x);
        else box.min.x = std::max(box.min.x, qMax.x);
      } else {
        if (qMin.y >= d.max.y) box.max.y = std::min(box.max.y, qMin.y);
        else box.min.y = std::max(box.min.y, qMax.y);
      }
    }
  }
  return boxes_;
}

Button* UiInput::ButtonUnder(Vec2 screen) {
  // A button directly under the point wins over any grown box.
  const int hit = RaycastIndex(screen);
  if (hit >= 0)
    if (Button* b = ButtonOf(list_.Quads()[list_.Order()[hit]].owner)) return b;
  if (engine_.PointSize() <= 0) return nullptr;
  Button* best = nullptr;
  float bestDistance = 0;
  for (const TouchBox& box : TouchBoxes()) {
    // A box whose button is drawn no higher than the target that was hit is blocked by it. With
    // nothing hit, `hit` is -1 and no box is blocked.
    if (box.top <= hit || screen.x < box.min.x || screen.x > box.max.x || screen.y < box.min.y || screen.y > box.max.y)
      continue;
    const Vec2 d = screen - (box.min + box.max) * 0.5f;
    // The squared distance ranks the centres just as well. On a tie the box that comes first in
    // the list stays.
    const float distance = d.x * d.x + d.y * d.y;
    if (!best || distance < bestDistance) {
      best = box.button;
      bestDistance = distance;
    }
  }
  return best;
}

void UiInput::OnInput() {
  const Input& in = engine_.GetInput();
  // A press on empty space stores null, so sliding onto a button and releasing there does not
  // click. The press is handled before the release, so a tap within one frame works.
  if (in.PointerDown()) pressed_ = ButtonUnder(in.PointerPosition());
  if (in.PointerUp()) {
    Button* pressed = pressed_.Get();
    // Cleared before the click, so that whatever the message sets off finds no press pending.
    pressed_ = nullptr;
    if (pressed && !in.PointerCancelled() && ButtonUnder(in.PointerPosition()) == pressed) pressed->Click();
  }
}

std::optional<Vec2> ScreenPointOfObject(const SceneObject* object) {
  if (!object || object->IsDestroyed()) return std::nullopt;
  Engine& engine = Engine::Get();
  if (Canvas* canvas = Canvas::RootOf(object)) {
    // The matrices below are read from the objects, so the layout has to be up to date first.
    DrawCollector::LayoutUi(engine);
    // Canvas space of the object: the local matrices from below the canvas down to it.
    Mat4 m;
    // Each parent multiplies from the left. The canvas's own matrix stays out, because
    // CanvasToScreen applies its scale and place.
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
  // The position is the sprite's pivot, which need not be its middle, so the centre of the bounds
  // is preferred.
  if (auto* sr = object->GetComponent<SpriteRenderer>(); sr && sr->WorldBounds(min, max)) world = (min + max) * 0.5f;
  const Vec3 s = cam->WorldToScreen(world);
  return Vec2(s.x, s.y);
}

}  // namespace bt
