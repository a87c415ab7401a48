#pragma once
#include "platform/draw/DrawLayout.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"

namespace bt {

// The UI rectangle of an object. Its anchors are points of the parent's rectangle (normalised, (0,0) bottom
// left); its size is sizeDelta plus the anchors' spread times the parent's size; anchoredPosition places
// its pivot relative to the anchors. It drives the object's local position (x, y, and z from the 3D
// anchored position); rotation and scale stay the object's. Whoever moves the object's local position
// directly (a tween, a clip) moves the anchored position with it. On a canvas object the rectangle is the
// canvas's.
class UiRect : public Component, public DrawLayout {
  BT_COMPONENT(UiRect)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};
  Vec3 anchoredPosition{};

  Vec2 GetSize() const;
  // Keeps the anchors: with anchors together this is sizeDelta.
  void SetSize(Vec2 size);
  Vec2 SizeDelta() const { return sizeDelta; }
  Vec2 AnchoredPosition() const { return {anchoredPosition.x, anchoredPosition.y}; }
  void SetAnchoredPosition(Vec2 p);  // keeps z
  Vec3 AnchoredPosition3D() const { return anchoredPosition; }
  void SetAnchoredPosition3D(Vec3 p);

  // The rectangle in the object's own space: its bottom-left corner and size.
  void LocalRect(Vec2& min, Vec2& size) const;
  // The parent's rectangle in the parent's space (zero at the origin when the parent has none).
  void ParentRect(Vec2& min, Vec2& size) const;
  // Places the object; Layout() finds the parent rectangle itself. The overloads taking the parent's
  // rectangle are for walks from the canvas down and do not look for a canvas on this object.
  void Layout();
  void Layout(Vec2 parentMin, Vec2 parentSize) override;
  void LocalRectIn(Vec2 parentSize, Vec2& min, Vec2& size) const override;
  Role LayoutRole() const override { return Role::Rect; }
  // Centre of the rectangle in the object's own space.
  Vec2 LocalCenter() const;

  void OnEnable() override { Layout(); }

 private:
  Vec3 placed_{};  // the local position this rectangle last gave the object
  Vec2 placedRef_{};
  const SceneObject* placedParent_ = nullptr;  // compared only, never followed
  bool hasPlaced_ = false;
};

}  // namespace bt
