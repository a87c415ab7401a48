/*
 * Keeps a list of enabled cameras, picks the main one from it, and converts points between world,
 * screen and viewport space. The conversions are built from the screen's bottom-left corner in
 * world space and one pixels-per-unit factor. Both are computed afresh on each call, so a moved
 * camera or resized screen takes effect at once.
 */
#include "platform/draw/Camera.h"

#include <algorithm>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(Camera);

void Camera::Describe(Schema<Camera>& s) {
  s.Field("orthographicSize", &Camera::orthographicSize);
  s.Field("backgroundColor", &Camera::backgroundColor);
}

namespace {
// Enabled cameras on active objects, in the order they became so.
std::vector<Camera*>& Live() {
  static std::vector<Camera*> live;
  return live;
}
void Forget(Camera* c) { std::erase(Live(), c); }
}  // namespace

// The list holds raw pointers, so a camera must leave it before its memory goes.
Camera::~Camera() { Forget(this); }
void Camera::OnEnable() {
  // Removing first prevents a duplicate entry and moves a camera enabled again to the end of the
  // order.
  Forget(this);
  Live().push_back(this);
}
void Camera::OnDisable() { Forget(this); }

Camera* Camera::Main() {
  Camera* first = nullptr;
  for (Camera* c : Live()) {
    if (!c->IsAlive() || !c->IsActiveAndEnabled()) continue;
    if (c->GameObject()->tag == "MainCamera") return c;
    if (!first) first = c;
  }
  return first;
}

float Camera::PixelsPerUnit() const {
  // The floor keeps a zero or negative size from dividing by zero or mirroring the view.
  const float size = orthographicSize > 1e-6f ? orthographicSize : 1e-6f;
  // A height of 1080 with size 5 gives 1080 / 10 = 108 pixels per unit.
  return static_cast<float>(Engine::Get().ScreenHeight()) / (2 * size);
}

Vec3 Camera::ScreenOriginInWorld() const {
  const Engine& e = Engine::Get();
  const Vec3 c = GameObject()->Position();
  const float k = PixelsPerUnit();
  return {c.x - e.ScreenWidth() * 0.5f / k, c.y - e.ScreenHeight() * 0.5f / k, c.z};
}

Vec3 Camera::WorldToScreen(Vec3 p) const {
  const Vec3 o = ScreenOriginInWorld();
  const float k = PixelsPerUnit();
  return {(p.x - o.x) * k, (p.y - o.y) * k, p.z - o.z};
}

Vec3 Camera::ScreenToWorld(Vec3 s) const {
  const Vec3 o = ScreenOriginInWorld();
  const float k = PixelsPerUnit();
  return {o.x + s.x / k, o.y + s.y / k, o.z + s.z};
}

Vec3 Camera::ScreenToViewport(Vec3 s) const {
  const Engine& e = Engine::Get();
  return {s.x / e.ScreenWidth(), s.y / e.ScreenHeight(), s.z};
}

Vec3 Camera::ViewportToScreen(Vec3 v) const {
  const Engine& e = Engine::Get();
  return {v.x * e.ScreenWidth(), v.y * e.ScreenHeight(), v.z};
}

Vec3 Camera::WorldToViewport(Vec3 p) const { return ScreenToViewport(WorldToScreen(p)); }
Vec3 Camera::ViewportToWorld(Vec3 v) const { return ScreenToWorld(ViewportToScreen(v)); }

}  // namespace bt
