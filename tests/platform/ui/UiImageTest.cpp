/*
 * Checks that SetNativeSize replaces the size an image was given, here 3x3, with its sprite's
 * 16x16 pixels.
 */
#include <gtest/gtest.h>

#include "platform/ui/UiFixture.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"

namespace bt::test {
namespace {

TEST(UiImage, SetNativeSizeTakesTheSpritePixels) {
  UiScene s;
  UiImage* img = s.Image("i", {3, 3}, {0, 0}, "green");
  img->SetNativeSize();
  EXPECT_EQ(img->GameObject()->GetComponent<UiRect>()->GetSize(), Vec2(16, 16));
}

}  // namespace
}  // namespace bt::test
