/*
 * Follows one stretched child and one corner-anchored child through changes of size, position and
 * parent. Sizes come from the parent's size and the anchors plus sizeDelta, and positions are
 * measured from the anchor, so each expected value depends on the steps before it.
 */
#include <gtest/gtest.h>

#include "platform/ui/UiFixture.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiRect.h"

namespace bt::test {
namespace {

TEST(UiRect, AnchorsSizesAndDirectMoves) {
  UiScene s;
  SceneObject* panel = s.t->CreateObject("panel", s.canvasObj);
  auto* pr = panel->AddComponent<UiRect>();
  pr->SetSize({40, 20});
  SceneObject* child = s.t->CreateObject("child", panel);
  auto* cr = child->AddComponent<UiRect>();
  cr->anchorMin = {0, 0};
  cr->anchorMax = {1, 1};
  cr->sizeDelta = {-10, 0};  // stretched, 5 in from left and right
  EXPECT_EQ(cr->GetSize(), Vec2(30, 20));
  // The anchors span the whole 40x20 parent, so sizeDelta becomes 36 - 40 = -4 and 24 - 20 = 4.
  cr->SetSize({36, 24});
  EXPECT_EQ(cr->sizeDelta, Vec2(-4, 4)) << "SetSize keeps the anchors";
  pr->SetSize({50, 20});
  EXPECT_EQ(cr->GetSize(), Vec2(46, 24)) << "a stretched child follows its parent";

  auto* corner = s.t->CreateObject("corner", panel)->AddComponent<UiRect>();
  corner->anchorMin = corner->anchorMax = {0, 1};
  corner->pivot = {0, 1};
  corner->SetSize({4, 4});
  corner->SetAnchoredPosition3D({2, -3, 7});
  // The parent is 50x20 by now, which puts its top left corner at (-25, 10) from its centre.
  EXPECT_EQ(corner->GameObject()->LocalPosition(), Vec3(-25 + 2, 10 - 3, 7));
  // A tween moving the object directly moves the anchored position with it.
  corner->GameObject()->SetLocalPosition({-20, 0, 7});
  corner->Layout();
  // Measured from that corner: -20 + 25 = 5 and 0 - 10 = -10.
  EXPECT_EQ(corner->AnchoredPosition(), Vec2(5, -10));
  corner->SetAnchoredPosition({1, 1});
  EXPECT_EQ(corner->AnchoredPosition3D(), Vec3(1, 1, 7)) << "z kept";

  // Moved to another parent keeping its place on the screen, it stays there.
  SceneObject* other = s.t->CreateObject("other", s.canvasObj);
  auto* otherRect = other->AddComponent<UiRect>();
  otherRect->SetSize({10, 10});
  otherRect->SetAnchoredPosition({12, 0});
  const auto before = ScreenPointOfObject(corner->GameObject());
  corner->GameObject()->SetParent(other, true);
  const auto after = ScreenPointOfObject(corner->GameObject());
  ASSERT_TRUE(before && after);
  EXPECT_NEAR(after->x, before->x, 1e-4);
  EXPECT_NEAR(after->y, before->y, 1e-4);
}

}  // namespace
}  // namespace bt::test
