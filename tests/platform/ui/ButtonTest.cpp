#include <gtest/gtest.h>

#include "platform/engine/Template.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiFixture.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiMask.h"
#include "platform/ui/UiRect.h"

namespace bt::test {
namespace {

TEST(Button, TapSendsTheMessageOnceWithItsArgument) {
  UiScene s;
  UiInput::Install(*s.t);
  auto* clicks = s.t->CreateObject("receiver")->AddComponent<UiTestClicks>();
  UiImage* img = s.Image("btn", {20, 20}, {0, 0}, "red");
  auto* b = img->GameObject()->AddComponent<Button>();
  b->target = clicks->GameObject();
  b->message = "Clicked";
  b->arg = 7;
  s.t->GetInput().Queue(Input::EventKind::Down, {32, 32});
  s.t.Frames(3);
  EXPECT_EQ(clicks->clicks, 0) << "a press alone is no click";
  s.t->GetInput().Queue(Input::EventKind::Up, {33, 30});
  s.t.Frames(3);
  EXPECT_EQ(clicks->clicks, 1);
  EXPECT_EQ(clicks->last, 7);

  s.Tap({32, 32}, {60, 60});
  EXPECT_EQ(clicks->clicks, 1) << "released elsewhere";
  s.Tap({60, 60}, {32, 32});
  EXPECT_EQ(clicks->clicks, 1) << "pressed elsewhere";
  b->interactable = false;
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 1) << "not interactable";
  b->interactable = true;
  // A touch on a child image reaches the button above it.
  s.Image("label", {4, 4}, {0, 0}, "green", img->GameObject());
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 2);
}

TEST(Button, TouchTargetAboveBlocksTheButtonUntilItStopsBeingOne) {
  UiScene s;
  UiInput::Install(*s.t);
  auto* clicks = s.t->CreateObject("receiver")->AddComponent<UiTestClicks>();
  auto* b = s.Image("btn", {20, 20}, {0, 0}, "red")->GameObject()->AddComponent<Button>();
  b->target = clicks->GameObject();
  b->message = "Clicked";
  UiImage* notTouch = s.Image("notTouch", {64, 64}, {0, 0}, nullptr);
  notTouch->color = {0, 0, 0, 0};
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 0) << "an invisible touch target still blocks";
  notTouch->SetRaycastTarget(false);
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 1);
  notTouch->SetRaycastTarget(true);
  notTouch->GameObject()->SetActive(false);
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 2) << "an inactive blocker blocks nothing";
}

TEST(Button, MaskClipsTouchesAndButtonsLoadFromDataFiles) {
  UiScene s;
  UiInput::Install(*s.t);
  std::string error;
  auto tmpl = Template::FromText(R"({"root": {"name": "Panel", "components": [
      {"type": "Canvas", "referenceResolution": [64, 64]}, {"type": "UiRect"}], "children": [
      {"id": "recv", "name": "recv", "components": [{"type": "UiTestClicks"}]},
      {"name": "window", "components": [{"type": "UiRect", "sizeDelta": [20, 20]}, {"type": "UiImage"}, {"type": "UiMask"}],
       "children": [{"name": "digit", "components": [
          {"type": "UiRect", "sizeDelta": [40, 10], "anchoredPosition": [10, 0]},
          {"type": "UiImage", "sprite": "Atlas/test#red"},
          {"type": "Button", "target": {"ref": "recv"}, "message": "Clicked", "arg": 4}]}]}]}})",
                                 "panel.json", &error);
  ASSERT_NE(tmpl, nullptr) << error;
  SceneObject* panel = s.t->Instantiate(tmpl.get());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(s.t.log.empty()) << s.t.log.front();
  auto* clicks = panel->FindChild("recv")->GetComponent<UiTestClicks>();
  s.Tap({52, 32}, {52, 32});  // on the digit but outside the window's mask
  EXPECT_EQ(clicks->clicks, 0);
  s.Tap({40, 32}, {40, 32});
  EXPECT_EQ(clicks->clicks, 1);
  EXPECT_EQ(clicks->last, 4);
}

}  // namespace
}  // namespace bt::test
