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
  // A touch the browser cancels, or a pointer the page lost, over the button is no click.
  s.t->GetInput().Queue(Input::EventKind::Down, {32, 32});
  s.t.Frames(2);
  s.t->GetInput().Queue(Input::EventKind::Cancel, {32, 32});
  s.t.Frames(2);
  EXPECT_EQ(clicks->clicks, 2) << "cancelled";
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 3) << "the next tap clicks again";
}

// Where the engine knows the point size, a small button takes touches in a box of kMinTouchPoints points
// around it, up to half-way to a neighbour; a touch target drawn above still blocks it.
TEST(Button, SmallButtonsTakeTouchesNearThemWhereThePointSizeIsKnown) {
  UiScene s;
  UiInput::Install(*s.t);
  auto* clicks = s.t->CreateObject("receiver")->AddComponent<UiTestClicks>();
  auto button = [&](const char* name, Vec2 pos, int arg) {
    auto* b = s.Image(name, {6, 6}, pos, "red")->GameObject()->AddComponent<Button>();
    b->target = clicks->GameObject();
    b->message = "Clicked";
    b->arg = arg;
    return b->GameObject();
  };
  button("small", {-20, 20}, 1);  // drawn at x 9..15, y 49..55
  button("a", {10, -20}, 2);      // x 39..45, y 9..15
  button("b", {18, -20}, 3);      // x 47..53: a gap of 2 pixels to a
  // A panel over the top left corner: its dim blocks what is under it, its own small key does not.
  UiImage* dim = s.Image("dim", {24, 24}, {-20, 20}, nullptr);
  dim->color = {0, 0, 0, 0};
  dim->GameObject()->SetActive(false);
  SceneObject* key = button("key", {-4, 26}, 4);  // x 25..31, y 55..61, drawn above the dim
  const struct {
    float pointSize;
    bool panel;
    Vec2 at;
    int clicked;  // the button's argument, 0: none
  } rows[] = {
      {0.25f, false, {7, 52}, 1},                                   // 12 pixels a side: 3 beyond the drawn box
      {0.25f, false, {5.5f, 52}, 0},                                // ...and no further
      {0, false, {7, 52}, 0},                                       // point size unknown: only the drawn box
      {0.25f, false, {45.5f, 12}, 2},                               // the gap is shared half and half
      {0.25f, false, {46.5f, 12}, 3}, {0.25f, false, {12, 57}, 1},  // the key's box does not reach: it is inactive
      {0.25f, true, {16, 52}, 0},                                   // under the panel's dim nothing is pressed...
      {0.25f, true, {23, 58}, 4},  // ...but near the panel's own key, over its dim, the key is
  };
  for (const auto& r : rows) {
    s.t->SetPointSize(r.pointSize);
    dim->GameObject()->SetActive(r.panel);
    key->SetActive(r.panel);
    const int before = clicks->clicks;
    s.Tap(r.at, r.at);
    EXPECT_EQ(clicks->clicks - before, r.clicked ? 1 : 0) << r.at.x << "," << r.at.y;
    if (r.clicked) { EXPECT_EQ(clicks->last, r.clicked) << r.at.x << "," << r.at.y; }
  }
}

// What is drawn above and takes touches (a banner) keeps them: a small button's grown box stops at its edge.
TEST(Button, ATouchBoxStopsAtATouchTargetDrawnAbove) {
  UiScene s;
  s.t->SetPointSize(0.25f);                                                       // boxes of 12 pixels
  s.Image("small", {6, 6}, {0, 0}, "red")->GameObject()->AddComponent<Button>();  // x 29..35
  UiImage* banner = s.Image("banner", {64, 4}, {0, 6}, nullptr);                  // y 36..40, above it
  banner->color = {0, 0, 0, 0};
  UiInput probe(*s.t);
  ASSERT_EQ(probe.TouchBoxes().size(), 1u);
  EXPECT_NEAR(probe.TouchBoxes()[0].max.y, 36, 1e-3);
  EXPECT_NEAR(probe.TouchBoxes()[0].min.y, 26, 1e-3) << "the other side keeps its growth";
  banner->SetRaycastTarget(false);
  EXPECT_NEAR(probe.TouchBoxes()[0].max.y, 38, 1e-3);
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
