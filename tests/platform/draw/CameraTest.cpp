/*
 * Checks the camera's conversions between world, screen and viewport against positions worked out
 * by hand and by going there and back, then which camera Camera::Main picks as tags move and a
 * camera is destroyed.
 */
#include <gtest/gtest.h>

#include "platform/draw/DrawFixture.h"

namespace bt::test {
namespace {

TEST(Camera, ConversionsRoundTripAndMeetAtTheCentre) {
  DrawScene s;
  s.t->SetScreenSize(1920, 1080);
  s.camera->orthographicSize = 5.4f;
  s.camera->GameObject()->SetLocalPosition({3, -2, -10});
  // orthographicSize is half the height shown, so 1080 pixels over 2 * 5.4 = 10.8 units give 100
  // pixels a unit.
  EXPECT_FLOAT_EQ(s.camera->PixelsPerUnit(), 100);
  const Vec3 centre = s.camera->WorldToScreen({3, -2, 0});
  EXPECT_NEAR(centre.x, 960, 1e-3);
  EXPECT_NEAR(centre.y, 540, 1e-3);
  EXPECT_NEAR(centre.z, 10, 1e-4) << "screen z is the distance in front of the camera";
  const Vec3 vp = s.camera->WorldToViewport({3, -2, 0});
  EXPECT_NEAR(vp.x, 0.5, 1e-6);
  EXPECT_NEAR(vp.y, 0.5, 1e-6);
  const Vec3 corner = s.camera->ScreenToWorld({0, 0, 10});
  // Half the screen is 960 / 100 = 9.6 units wide and 5.4 high, so pixel (0, 0) lies that far left
  // of and below the camera.
  EXPECT_NEAR(corner.x, 3 - 9.6, 1e-4);
  EXPECT_NEAR(corner.y, -2 - 5.4, 1e-4);
  EXPECT_NEAR(corner.z, 0, 1e-5) << "screen z 10 lands on the plane z = 0";
  for (Vec3 p : {Vec3{0, 0, 0}, Vec3{-7.25f, 4.5f, 1}, Vec3{12, -30, 5}}) {
    const Vec3 back = s.camera->ScreenToWorld(s.camera->WorldToScreen(p));
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    EXPECT_NEAR(back.z, p.z, 1e-4);
    const Vec3 v = s.camera->ViewportToWorld(s.camera->WorldToViewport(p));
    EXPECT_NEAR(v.x, p.x, 1e-4);
    EXPECT_NEAR(v.y, p.y, 1e-4);
  }
  const Vec3 sv = s.camera->ScreenToViewport({480, 1080, 0});
  EXPECT_NEAR(sv.x, 0.25, 1e-6);
  EXPECT_NEAR(sv.y, 1, 1e-6);
}

TEST(Camera, MainPrefersTheTaggedCamera) {
  DrawScene s;
  SceneObject* other = s.t->CreateObject("Other");
  auto* second = other->AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(), s.camera);
  // With the tag moved across, the choice has to follow it and not the order of creation.
  s.camera->GameObject()->tag = "";
  other->tag = "MainCamera";
  EXPECT_EQ(Camera::Main(), second);
  s.t->Destroy(other);
  EXPECT_EQ(Camera::Main(), s.camera) << "untagged, but the only one left";
}

}  // namespace
}  // namespace bt::test
