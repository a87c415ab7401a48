#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"

namespace bt {

// An orthographic camera looking along +z from its object's world position; it shows 2 x orthographicSize
// world units from the bottom to the top of the screen. Screen points are pixels, origin bottom left, with
// z the distance in front of the camera; viewport points run from (0,0) bottom left to (1,1) top right.
class Camera : public Component {
  BT_COMPONENT(Camera)
 public:
  float orthographicSize = 5;
  Color backgroundColor{0, 0, 0, 1};

  ~Camera() override;

  // The enabled camera tagged "MainCamera" on an active object, else the first such camera; null if none.
  static Camera* Main();

  Vec3 WorldToScreen(Vec3 world) const;
  Vec3 ScreenToWorld(Vec3 screen) const;
  Vec3 WorldToViewport(Vec3 world) const;
  Vec3 ViewportToWorld(Vec3 viewport) const;
  Vec3 ScreenToViewport(Vec3 screen) const;
  Vec3 ViewportToScreen(Vec3 viewport) const;
  // Screen pixels per world unit at the current screen height.
  float PixelsPerUnit() const;
  // The world point at the screen's bottom-left corner (z of the camera).
  Vec3 ScreenOriginInWorld() const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace bt
