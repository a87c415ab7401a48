/*
 * Runs the cross-promotion panel and the parental gate together on a simulated clock that moves
 * only when a test asks for frames or seconds. A tapped row registers its own name with the gate
 * as the success message and opens it; a right answer sends that name back to the panel, which
 * then opens the row's link or logs why it did not. The tests therefore follow one order: open the
 * panel fully, tap a row, answer or cancel, let the gate's waiting time pass, then look at the
 * recorded links, clicks and log.
 */
#include "panels/VorlekAdsController.h"

#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "effects/AllTweenPlay.h"
#include "panels/PanelFixture.h"
#include "panels/Vaildation.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/ui/Button.h"

namespace bt {
namespace {

class PromoTest : public test::PanelTest {
 protected:
  PromoTest() {
    // Both templates have to exist before the first Instance() call, because the panels are built
    // from them.
    WriteGateTemplate();
    WritePromoTemplate();
    promo = VorlekAdsController::Instance();
    promo->sfx_button = click;
    Frames(1);
    gate = Vaildation::Instance();
  }
  // Waits a little longer than the opening, which ends about 1.4 s in. A failed ASSERT here leaves
  // only this helper, not the calling test.
  void OpenFully() {
    promo->OpenVorlekAds();
    Seconds(1.5);
    ASSERT_FALSE(promo->isOpening);
  }
  void TapRow(const std::string& name) {
    SceneObject* row = promo->obj_vorlekAds->FindChild("row" + name);
    ASSERT_NE(row, nullptr);
    row->GetComponent<Button>()->Click();
  }
  Tweener* Dim() { return promo->GameObject()->FindChild("Dim")->GetComponent<Tweener>(); }

  // Initialized before the constructor body runs, so the clip exists when it is handed to the
  // panel.
  std::shared_ptr<const AudioClip> click = MakeClip("click");
  VorlekAdsController* promo = nullptr;
  Vaildation* gate = nullptr;
};

TEST_F(PromoTest, OpeningPopsTheButtonsInPairs) {
  promo->OpenVorlekAds();
  EXPECT_TRUE(promo->isOpening);
  EXPECT_TRUE(promo->IsVorlekAds());
  EXPECT_TRUE(Dim()->Enabled());  // the group plays forward at once
  EXPECT_EQ(promo->ts_text->GameObject()->LocalScale(), Vec3(0.0f));
  EXPECT_EQ(promo->ts_btn[15]->GameObject()->LocalScale(), Vec3(0.0f));
  EXPECT_EQ(Playing(click), 0);

  // When each tween starts, relative to the opening.
  const double t0 = t->Time();
  // Minus one marks a button whose tween has not been seen running yet.
  std::vector<double> textStart, btnStart(16, -1);
  double ready = -1;
  while (t->Time() - t0 < 1.6) {
    // An accepted press would play the click as closing does, so the zero clicks checked after the
    // loop show that every press was refused.
    if (ready < 0 && t->Time() - t0 > 0.2) Back();  // refused throughout the opening
    Frames(1);
    if (textStart.empty() && promo->ts_text->Enabled()) textStart.push_back(t->Time() - t0);
    for (int i = 0; i < 16; ++i)
      if (btnStart[i] < 0 && promo->ts_btn[i]->Enabled()) btnStart[i] = t->Time() - t0;
    if (ready < 0 && !promo->isOpening) ready = t->Time() - t0;
  }
  constexpr double kFrame = 1.0 / kFps;
  ASSERT_EQ(textStart.size(), 1u);
  EXPECT_NEAR(textStart[0], 0.5, kFrame);
  for (int i = 0; i < 8; ++i) {
    // Every wait ends on a frame boundary, so lateness can add up from pair to pair: pair 0 is due
    // at 0.6 s within 2 frames, pair 7 at 1.3 s within 9.
    EXPECT_NEAR(btnStart[i], 0.6 + 0.1 * i, (i + 2) * kFrame) << i;
    // Exact equality, since both buttons of a pair must start in the same frame: 0 with 8, up to 7
    // with 15.
    EXPECT_EQ(btnStart[i], btnStart[i + 8]) << i;
  }
  EXPECT_NEAR(ready, 1.4, 10 * kFrame);
  EXPECT_TRUE(promo->IsVorlekAds());
  EXPECT_EQ(Playing(click), 0);
  EXPECT_TRUE(promo->IsTaskRunning("RandomTween"));

  // The first icon tween a little over a second after the opening.
  auto iconPlaying = [&] { return promo->ts_icon[0]->Enabled() || promo->ts_icon[1]->Enabled(); };
  while (!iconPlaying() && t->Time() - t0 < 4) Frames(1);
  // The icons wait another second after the opening's 1.4 s, so about 2.4 s. The 4 s limit in the
  // loop keeps a tween that never starts from hanging the test.
  EXPECT_NEAR(t->Time() - t0, 1.4 + 1.0, 12 * kFrame);
}

TEST_F(PromoTest, BackKeyClosesInSixTenthsAndRestoresTime) {
  auto* particles = t->CreateObject("Sparkles")->AddComponent<ParticleSystem>();
  particles->Play();
  // Paused beforehand, so that the resuming done at the end of the closing can be seen.
  particles->Pause();
  OpenFully();
  GameEnvironment::Instance().timeScale = 0.5f;
  Back();
  Frames(1);
  EXPECT_EQ(Playing(click), 1);
  EXPECT_FALSE(promo->IsTaskRunning("RandomTween"));
  EXPECT_FALSE(promo->ts_text->IsForward());
  EXPECT_FALSE(promo->ts_btn[9]->IsForward());
  Seconds(0.3);
  EXPECT_FALSE(Dim()->IsForward());
  // The panel must still be up at about 0.55 s and gone at about 0.65 s, which brackets the 0.6 s
  // closing.
  Seconds(0.25);
  EXPECT_TRUE(promo->IsVorlekAds());
  EXPECT_TRUE(particles->IsPaused());
  Seconds(0.1);
  EXPECT_FALSE(promo->IsVorlekAds());
  EXPECT_EQ(GameEnvironment::Instance().timeScale, 1);
  EXPECT_FALSE(particles->IsPaused());

  // While closed the key runs the closing again on the hidden panel.
  GameEnvironment::Instance().timeScale = 0.5f;
  Back();
  Seconds(0.7);
  EXPECT_FALSE(promo->IsVorlekAds());
  EXPECT_EQ(Playing(click), 2);
  EXPECT_EQ(GameEnvironment::Instance().timeScale, 1);
}

TEST_F(PromoTest, EveryRowAsksTheGateAndOpensItsLinkOnARightAnswer) {
  // Each row: name, clicks, link opened ("" for a row with nothing configured).
  const struct {
    const char* name;
    bool clicks;
    const char* link;
  } rows[] = {
      {"Vorlek", true, "https://www.vorlek.com"},
      {"Spotka", true, "https://play.google.com/store/apps/details?id=com.vorlek.spotka"},
      {"Dormelo", true, ""},
      {"Tintaro", true, "https://play.google.com/store/apps/details?id=com.vorlek.tintaro"},
      {"Pibzo", true, "https://play.google.com/store/apps/details?id=com.vorlek.pibzo"},
      {"Floobin", true, "https://play.google.com/store/apps/details?id=com.vorlek.floobin"},
      {"Numari", true, "https://play.google.com/store/apps/details?id=com.vorlek.numari"},
      {"Driftel", true, "https://play.google.com/store/apps/details?id=com.vorlek.driftel"},
      {"Gridox", true, "https://play.google.com/store/apps/details?id=com.vorlek.gridox"},
      {"Vaunto", true, "https://play.google.com/store/apps/details?id=com.vorlek.vaunto"},
      {"Kalcu", true, "https://play.google.com/store/apps/details?id=com.vorlek.kalcu"},
      {"Lumbrel", true, ""},
      {"Hueberg", true, ""},
      {"Tessil", false, "https://play.google.com/store/apps/details?id=com.vorlek.tessil"},
      {"Zibble", false, "https://play.google.com/store/apps/details?id=com.vorlek.zibble"},
      {"Brakko", false, "https://play.google.com/store/apps/details?id=com.vorlek.brakko"},
  };
  OpenFully();
  int clicks = 0;
  for (auto r : rows) {
    SCOPED_TRACE(r.name);
    // Cleared for each row, so the comparison below sees this row's link alone.
    Opened().clear();
    TapRow(r.name);
    // Adds 1 or 0. The count runs on across rows and ends at 13, as the last three rows make no
    // sound.
    clicks += r.clicks;
    EXPECT_EQ(Playing(click), clicks);
    ASSERT_TRUE(gate->IsValidation());
    EXPECT_EQ(gate->eventName, r.name);
    // With no failure message registered, cancelling the gate tells the panel nothing.
    EXPECT_TRUE(gate->failEventName.empty());
    EXPECT_TRUE(Opened().empty());
    AnswerRight(gate);
    // The gate shows a right answer for one second before sending its message.
    Seconds(1.1);
    EXPECT_FALSE(gate->IsValidation());
    EXPECT_TRUE(promo->IsVorlekAds());
    if (*r.link) {
      EXPECT_EQ(Opened(), std::vector<std::string>{r.link});
    } else {
      EXPECT_TRUE(Opened().empty());
      EXPECT_TRUE(
          t.Logged(std::string("cross-promotion: ") + r.name + " not opened: no package identifier configured"));
    }
  }
}

TEST_F(PromoTest, QuietRowsDrawTheirProblemTwice) {
  OpenFully();
  auto problemAfter = [&](auto&& open) {
    // The same seed makes the runs comparable. No frame passes between seeding and reading the
    // problem, so no running task can draw numbers in between.
    t->Rng().Seed(11);
    open();
    // Packs the problem into one number: 7 + 5 gives 751 and 7 - 5 gives 750.
    const int p = gate->pbNum0 * 100 + gate->pbNum1 * 10 + gate->isPlus;
    gate->CloseValidation();
    return p;
  };
  const int once = problemAfter([&] { gate->SetProblem(); });
  const int twice = problemAfter([&] {
    gate->SetProblem();
    gate->SetProblem();
  });
  // If both draws gave the same problem, the two checks below could not tell one draw from two.
  ASSERT_NE(once, twice);
  EXPECT_EQ(problemAfter([&] { TapRow("Spotka"); }), once);
  EXPECT_EQ(problemAfter([&] { TapRow("Tessil"); }), twice);
}

TEST_F(PromoTest, CancelledOrUnaskedRowsOpenNothing) {
  OpenFully();
  TapRow("Spotka");
  gate->CloseValidation();
  // Longer than the gate's one-second wait, so a late message would have arrived by now.
  Seconds(1.1);
  EXPECT_TRUE(Opened().empty());
  EXPECT_TRUE(promo->IsVorlekAds());
  // A message that did not come from a right answer.
  t->SendMessage(promo->GameObject(), "Spotka");
  EXPECT_TRUE(Opened().empty());
  EXPECT_TRUE(t.Logged("cross-promotion: Spotka not opened: not asked for by the parental gate"));
}

TEST_F(PromoTest, TallScreensShrinkTheCloseButton) {
  // Set before the new scene, so that its panel is built for the tall screen, about 2.17 to 1
  // against 1.78 for 16:9.
  t->SetScreenSize(2436, 1125);
  t->NewScene("Tall");
  VorlekAdsController* tall = VorlekAdsController::Instance();
  ASSERT_NE(tall, promo);
  Frames(1);
  EXPECT_FLOAT_EQ(tall->btn_close->LocalScale().x, 0.8f);
}

}  // namespace
}  // namespace bt
