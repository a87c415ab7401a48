/*
 * Checks the shop panel behind the parental gate: opening, closing with an interstitial, the
 * looping item effect and the link to the store page. A request goes to the gate first, and the
 * gate's answer comes back as a message that opens the shop, closes it or opens the link. The
 * fixture sets up the gate template, the ads and the shop before each test, and
 * OpenThroughTheGate() brings the shop to the start of its effect.
 */
#include "panels/ShopController.h"

#include <gtest/gtest.h>

#include "panels/PanelFixture.h"
#include "panels/Vaildation.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/ScaleTween.h"
#include "platform/engine/Config.h"
#include "platform/ui/UiImage.h"

namespace bt {
namespace {

class ShopTest : public test::PanelTest {
 protected:
  ShopTest() {
    WriteGateTemplate();
    AddAdmob();
    shop = AddShop();
    shop->sfx_button = click;
    Frames(1);
    gate = Vaildation::Instance();
  }
  // Item 0 is animated by scale, the others by alpha. The cast gives both branches of the
  // conditional the common base type, which two sibling pointer types lack.
  Tweener* Tween(int i) {
    SceneObject* o = shop->obj_eff[static_cast<size_t>(i)].Get();
    return i == 0 ? static_cast<Tweener*>(o->GetComponent<ScaleTween>()) : o->GetComponent<AlphaTween>();
  }
  void OpenThroughTheGate() {
    shop->OpenShop();
    AnswerRight(gate);
    // Steps one frame at a time and stops on the frame the shop opens, so a caller reading the
    // time next has the start of the effect. The limit of 200 frames ends the wait if it never
    // opens.
    for (int i = 0; i < 200 && !shop->IsOpen(); ++i) Frames(1);
    ASSERT_TRUE(shop->IsOpen());
  }
  int Shows() { return sdk->LastInterstitial()->shows; }

  std::shared_ptr<const AudioClip> click = MakeClip("click");
  ShopController* shop = nullptr;
  Vaildation* gate = nullptr;
};

TEST_F(ShopTest, CancellingTheGateClosesTheShopWithAnInterstitial) {
  shop->OpenShop();
  EXPECT_TRUE(gate->IsValidation());
  EXPECT_FALSE(shop->IsOpen());
  EXPECT_EQ(Playing(click), 0);  // asking plays nothing of its own
  gate->CloseValidation();
  EXPECT_FALSE(shop->IsOpen());
  // Cancelling runs the same closing path as an open shop: one click and one interstitial, though
  // the shop was never shown.
  EXPECT_EQ(Playing(click), 1);
  EXPECT_EQ(Shows(), 1);
}

TEST_F(ShopTest, EffectLoopsItemByItem) {
  OpenThroughTheGate();
  const double t0 = t->Time();
  // Before the first cycle: item 0 at full size, items 1 to 5 clear in item 1's colour.
  EXPECT_EQ(shop->obj_eff[0]->LocalScale(), Vec3(1));
  for (int i = 1; i < 6; ++i) EXPECT_EQ(shop->obj_eff[i]->GetComponent<UiImage>()->GetColor(), Color(1, 0.8f, 0.2f, 0));

  // When each tween starts to play, over two cycles.
  struct Start {
    int item;
    double at;
  };
  std::vector<Start> starts;
  bool was[6] = {};
  // Long enough for the second cycle to show its first two items, due at about 4.6 s and 4.7 s,
  // which makes eight starts or more.
  while (t->Time() - t0 < 4.9) {
    Frames(1);
    for (int i = 0; i < 6; ++i) {
      const bool on = Tween(i)->Enabled();
      // Records the change from off to on, so a tween running over several frames counts once.
      if (on && !was[i]) starts.push_back({i, t->Time() - t0});
      was[i] = on;
    }
  }
  // The checks below index up to starts[7], so a shorter list must end the test here.
  ASSERT_GE(starts.size(), 8u);
  constexpr double kFrame = 1.0 / kFps;
  EXPECT_NEAR(starts[0].at, 2.0, kFrame);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(starts[i].item, i);
    if (i > 0) { EXPECT_NEAR(starts[i].at - starts[i - 1].at, 0.1, kFrame); }
  }
  // The second cycle begins one cycle (2.6 s) after the first, after the tweens were reset.
  EXPECT_EQ(starts[6].item, 0);
  // A cycle is the 2 s wait plus six steps of 0.1 s. Each of these seven waits can overrun by up
  // to a frame, hence the wider tolerance.
  EXPECT_NEAR(starts[6].at - starts[0].at, 2.6, 7 * kFrame);
  EXPECT_EQ(starts[7].item, 1);
}

TEST_F(ShopTest, ClosingStopsTheEffectAndResetsIt) {
  OpenThroughTheGate();
  // Stops in the middle of a cycle: items 0 to 2 have started at 2.0, 2.1 and 2.2 s, and item 3 is
  // not due until 2.3 s.
  Seconds(2.25);
  shop->CloseShop();
  EXPECT_FALSE(shop->IsOpen());
  EXPECT_EQ(Playing(click), 1);
  EXPECT_EQ(Shows(), 1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(Tween(i)->Enabled());
    EXPECT_EQ(Tween(i)->TweenFactor(), 0);
  }
  Seconds(3);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(Tween(i)->Enabled());

  // Opening again starts from the beginning.
  OpenThroughTheGate();
  const double t0 = t->Time();
  while (!Tween(0)->Enabled() && t->Time() - t0 < 3) Frames(1);
  // The full 2 s wait applies again, so nothing of the interrupted cycle carries over.
  EXPECT_NEAR(t->Time() - t0, 2.0, 1.0 / kFps);
}

TEST_F(ShopTest, StorePageOpensOnlyAfterARightAnswer) {
  OpenThroughTheGate();
  shop->GoStore();
  EXPECT_EQ(Playing(click), 1);
  EXPECT_EQ(gate->eventName, "OpenStore");
  // With no failure message, cancelling this gate does not close the shop, so no interstitial is
  // shown either.
  EXPECT_TRUE(gate->failEventName.empty());
  gate->CloseValidation();  // cancelled: nothing, and the shop stays
  EXPECT_TRUE(Opened().empty());
  EXPECT_TRUE(shop->IsOpen());
  EXPECT_TRUE(shop->IsTaskRunning("EffectAni"));
  EXPECT_EQ(Shows(), 0);

  shop->GoStore();
  AnswerRight(gate);
  Seconds(1.1);
  EXPECT_EQ(Opened(), std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.vorlek.dormelo"});
  EXPECT_TRUE(shop->IsOpen());
  EXPECT_TRUE(shop->IsTaskRunning("EffectAni"));

  // The message on its own, not sent by the gate, opens nothing.
  t->SendMessage(shop->GameObject(), "OpenStore");
  EXPECT_EQ(Opened().size(), 1u);
  EXPECT_TRUE(t.Logged("shop: store page not opened: not asked for by the parental gate"));
}

TEST_F(ShopTest, UnconfiguredOrOddPackageOpensNothing) {
  // Each row: the configured package, the log line expected.
  const struct {
    const char* package;
    const char* line;
  } rows[] = {{"", "shop: store page not opened: no package identifier configured"},
              {"com.vorlek.dormelo&x=1",
               "shop: store page not opened: the configured package identifier is not a package name"}};
  OpenThroughTheGate();
  for (auto r : rows) {
    SCOPED_TRACE(r.package);
    // Set while the shop is already open, so the identifier has to be read when the store page is
    // asked for.
    Config::Instance().Set("game.packageId", r.package);
    shop->GoStore();
    AnswerRight(gate);
    Seconds(1.1);
    // The gate was answered right, so it is the identifier that stops the link; the "&" in the
    // second row would otherwise start another query parameter.
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(t.Logged(r.line));
  }
}

}  // namespace
}  // namespace bt
