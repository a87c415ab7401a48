/*
 * Drives the settings panel through its buttons and the back key, then checks scales, alphas,
 * stored preferences and what reaches the parental gate. The music and effects switches act at
 * once. Picking another song, picking letters or closing the panel leads to the gate in front of
 * the shop, while a timer or volume choice waits until that gate is answered right. Make() builds
 * shop, panel and gate in that order. Preferences outlive a scene, so a test stores values first
 * and then makes a new panel to see them shown.
 */
#include "panels/Setting.h"

#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "panels/PanelFixture.h"
#include "panels/ShopController.h"
#include "panels/Vaildation.h"
#include "platform/engine/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"

namespace bt {
namespace {

// The pointers below belong to the current scene. A test that calls NewScene() must run Make()
// again before using them.
class SettingTest : public test::PanelTest {
 protected:
  SettingTest() {
    WriteGateTemplate();
    WriteSettingTemplate();
  }
  // The lobby's way: the shop in the scene, then the panel, opened.
  void Make() {
    // The shop comes first so that the panel has one to lead to; WithoutAShopTheRestStillHappens
    // skips this helper for that reason.
    shop = AddShop();
    setting = Setting::Instance();
    // A failed assertion here leaves Make() only, not the calling test, and gate then stays null.
    ASSERT_NE(setting, nullptr);
    setting->sfx_click = click;
    setting->OpenSetting();
    // The looks are checked after this one frame, so the panel has to show the stored state
    // without a visible transition.
    Frames(1);
    gate = Vaildation::Instance();
  }
  static float Alpha(const Ref<SceneObject>& o) { return o->GetComponent<UiImage>()->GetColor().a; }
  static Color ColorOf(SceneObject* o) { return o->GetComponent<UiImage>()->GetColor(); }
  static Vec3 Scale(const Ref<SceneObject>& o) { return o->LocalScale(); }
  void Tap(const Ref<SceneObject>& button) { button->GetComponent<Button>()->Click(); }
  Prefs& P() { return t->GetPrefs(); }

  std::shared_ptr<const AudioClip> click = MakeClip("click");
  ShopController* shop = nullptr;
  Setting* setting = nullptr;
  Vaildation* gate = nullptr;
};

TEST_F(SettingTest, FirstFrameShowsTheStoredSettings) {
  // Each row: stored song, music, effects; then the looks expected.
  struct Row {
    // The first row has song 0 with both switches on, the second song 3 with both off, so each
    // look is seen in both states.
    int song, bgm, sfx;
  } rows[] = {{0, 1, 1}, {3, 0, 0}};
  for (auto r : rows) {
    SCOPED_TRACE(r.song);
    t->NewScene("Lobby");
    P().SetInt("BGMINDEX", r.song);
    P().SetInt("BGM", r.bgm);
    P().SetInt("SFX", r.sfx);
    Make();
    for (int i = 0; i < 5; ++i) {
      const bool on = i == r.song;
      // The chosen song is marked by width, 290 against 250, and not by scale as the other rows
      // are.
      EXPECT_EQ(setting->toggle_bgm[i]->GetComponent<UiRect>()->GetSize().x, on ? 290 : 250);
      EXPECT_FLOAT_EQ(Alpha(setting->toggle_bgm[i]), on ? 1 : 0.6f);
      EXPECT_EQ(ColorOf(setting->toggle_icon[i].Get()), Color(1, 1, 1, on ? 1 : 0.4f));
      // Only the alpha of a button changes.
      EXPECT_FLOAT_EQ(ColorOf(setting->toggle_bgm[i].Get()).b, 0.6f);
    }
    // The mute button is the inverse of the stored value: BGM 1 means music plays, so mute is
    // small (0.85) and faint (0.4), and BGM 0 makes it full size and opaque. The effects button
    // below follows its value directly.
    EXPECT_FLOAT_EQ(Scale(setting->toggle_mute).x, r.bgm ? 0.85f : 1);
    EXPECT_FLOAT_EQ(Alpha(setting->toggle_mute), r.bgm ? 0.4f : 1);
    EXPECT_FLOAT_EQ(Alpha(setting->mute_icon), r.bgm ? 0.4f : 1);
    EXPECT_FLOAT_EQ(Scale(setting->toggle_sfx).y, r.sfx ? 1 : 0.85f);
    EXPECT_FLOAT_EQ(Alpha(setting->toggle_sfx), r.sfx ? 1 : 0.6f);
    EXPECT_FLOAT_EQ(Alpha(setting->sfx_icon), r.sfx ? 1 : 0.4f);
    EXPECT_FLOAT_EQ(Scale(setting->toggle_na[0]).x, 1);
    EXPECT_FLOAT_EQ(Scale(setting->toggle_na[1]).x, 0.85f);
    EXPECT_FLOAT_EQ(Alpha(setting->toggle_na[1]), 0.6f);
    EXPECT_FLOAT_EQ(Alpha(setting->toggle_icon_na[1]), 0.4f);
    EXPECT_FLOAT_EQ(Scale(setting->list_scale[0]).x, 1);
  }
}

// Each row: a screen and the scale of the listed parts on it.
TEST_F(SettingTest, TallScreensAndPadsShrinkTheListedParts) {
  const struct {
    int w, h;
    // The width to height ratios are about 2.06, 2.17, 1.33 and 1.78. The two screens longer than
    // 16:9 get 0.8, the 4:3 pad gets 0.85 and 16:9 itself keeps full size.
    float scale;
  } rows[] = {{2960, 1440, 0.8f}, {2436, 1125, 0.8f}, {2048, 1536, 0.85f}, {1920, 1080, 1.0f}};
  for (auto r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    // The size is set before Make(), so the new panel is set up on this screen.
    t->SetScreenSize(r.w, r.h);
    Make();
    EXPECT_FLOAT_EQ(Scale(setting->list_scale[0]).x, r.scale);
    EXPECT_FLOAT_EQ(Scale(setting->list_scale[0]).z, r.scale);
    t->Destroy(setting->GameObject());  // the next row's panel is made afresh
    Frames(1);
  }
}

TEST_F(SettingTest, MusicSwitchMutesStoresAndAnimates) {
  Make();
  SoundController* sound = SoundController::Instance();
  sound->PlayBGM(MakeClip("song"));
  // Returns -1 when no source sits on an object named "BGM", which fails the comparisons with both
  // 0 and 1 instead of passing for silence.
  auto musicVolume = [&] {
    for (AudioSource* s : sound->Sources())
      if (s->GameObject()->name == "BGM") return s->GetVolume();
    return -1.0f;
  };
  ASSERT_EQ(musicVolume(), 1);

  Tap(setting->toggle_mute);
  EXPECT_EQ(Playing(click), 1);
  // The default of -1 tells a key that was never written from a stored 0.
  EXPECT_EQ(P().GetInt("BGM", -1), 0);
  EXPECT_EQ(musicVolume(), 0);
  EXPECT_FLOAT_EQ(Alpha(setting->toggle_mute), 1);
  EXPECT_FLOAT_EQ(Alpha(setting->mute_icon), 1);
  // 0.85 to 1 in 0.1 s: 10 x frame time a frame.
  const float first = Scale(setting->toggle_mute).x;
  // No frame has run since the tap, so the click itself must already take the first step of the
  // animation. Five more frames leave the scale short of 1 and the sixth brings it there exactly.
  EXPECT_GT(first, 0.85f);
  EXPECT_LT(first, 1.0f);
  Frames(5);
  EXPECT_LT(Scale(setting->toggle_mute).x, 1.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(Scale(setting->toggle_mute).x, 1);
  EXPECT_FLOAT_EQ(Scale(setting->toggle_mute).y, 1);
  // The animation leaves z at 0, so only x and y carry the size of this button.
  EXPECT_EQ(Scale(setting->toggle_mute).z, 0);

  Tap(setting->toggle_mute);
  EXPECT_EQ(P().GetInt("BGM", -1), 1);
  EXPECT_EQ(musicVolume(), 1);
  // Twice the 0.1 s the animation takes, so the end state is read and not a step on the way.
  Seconds(0.2);
  EXPECT_FLOAT_EQ(Scale(setting->toggle_mute).x, 0.85f);
  EXPECT_FLOAT_EQ(Alpha(setting->toggle_mute), 0.4f);
  EXPECT_FLOAT_EQ(Alpha(setting->mute_icon), 0.4f);
  EXPECT_FALSE(gate->IsValidation());
}

TEST_F(SettingTest, EffectsSwitchStoresAndAnimates) {
  Make();
  // The test stores no SFX value itself; the first tap writing 0 shows that the switch starts as
  // on.
  Tap(setting->toggle_sfx);
  EXPECT_EQ(P().GetInt("SFX", -1), 0);
  Seconds(0.2);
  EXPECT_FLOAT_EQ(Scale(setting->toggle_sfx).x, 0.85f);
  EXPECT_FLOAT_EQ(Alpha(setting->toggle_sfx), 0.6f);
  EXPECT_FLOAT_EQ(Alpha(setting->sfx_icon), 0.4f);
  Tap(setting->toggle_sfx);
  EXPECT_EQ(P().GetInt("SFX", -1), 1);
  Seconds(0.2);
  EXPECT_FLOAT_EQ(Scale(setting->toggle_sfx).x, 1);
  EXPECT_FLOAT_EQ(Alpha(setting->toggle_sfx), 1);
  EXPECT_FLOAT_EQ(Alpha(setting->sfx_icon), 1);
  EXPECT_FALSE(gate->IsValidation());
}

TEST_F(SettingTest, SongAndLetterButtonsLeadToTheShopAndChangeNothing) {
  // Makes song 1 the current one, so button 1 is the tap without effect and button 3 the tap that
  // asks for the shop.
  P().SetInt("BGMINDEX", 1);
  Make();
  Tap(setting->toggle_bgm[1]);  // the current song only clicks
  EXPECT_EQ(Playing(click), 1);
  EXPECT_FALSE(gate->IsValidation());
  Tap(setting->toggle_na[0]);  // numbers, already chosen: the look only
  EXPECT_FALSE(gate->IsValidation());
  Seconds(0.2);
  EXPECT_FLOAT_EQ(Scale(setting->toggle_na[0]).x, 1);
  EXPECT_FLOAT_EQ(Scale(setting->toggle_na[1]).x, 0.85f);

  Tap(setting->toggle_bgm[3]);
  EXPECT_TRUE(gate->IsValidation());
  EXPECT_EQ(gate->eventName, "OpenShopEvent");
  EXPECT_EQ(gate->failEventName, "CloseShop");
  AnswerRight(gate);
  // The gate's message can come later than the answer, so the shop is checked after 1.1 s.
  Seconds(1.1);
  EXPECT_TRUE(shop->IsOpen());
  // A right answer opens the shop but does not select the song: index 1 stays and button 3 keeps
  // the unselected alpha of 0.6.
  EXPECT_EQ(GameEnvironment::Instance().GetSelectBGM(), 1);
  EXPECT_FLOAT_EQ(Alpha(setting->toggle_bgm[3]), 0.6f);
  // Closed here so that the later check for a closed shop says something about the cancelled gate.
  shop->CloseShop();

  Tap(setting->toggle_na[1]);
  EXPECT_TRUE(gate->IsValidation());
  gate->CloseValidation();
  EXPECT_FALSE(shop->IsOpen());
  EXPECT_TRUE(GameEnvironment::Instance().GetIsCount());
  EXPECT_EQ(P().GetInt("COUNT", -1), -1);  // never written
  EXPECT_FLOAT_EQ(Alpha(setting->toggle_na[0]), 1);
  EXPECT_FLOAT_EQ(Alpha(setting->toggle_na[1]), 0.6f);
}

TEST_F(SettingTest, ClosingAndTheBackKeyOpenTheShopGate) {
  Make();
  ASSERT_TRUE(setting->IsSetting());
  Tap(setting->obj_setting->FindChild("Frame")->FindChild("closeSetting"));
  EXPECT_FALSE(setting->IsSetting());
  EXPECT_TRUE(gate->IsValidation());
  EXPECT_EQ(Playing(click), 1);
  // Shuts the gate so that the loop below sees it opened by the back key and not left over from
  // the button.
  gate->CloseValidation();

  // The back key does it too, panel open or not, and the gate it opens stays open.
  for (bool open : {true, false}) {
    SCOPED_TRACE(open);
    // The second pass starts with the panel already closed by the first, which is the case of a
    // back key without an open panel.
    if (open) setting->OpenSetting();
    Back();
    // More than one frame runs, so a gate that took the same key press as its own cancellation
    // would be caught closed.
    Frames(3);
    EXPECT_FALSE(setting->IsSetting());
    EXPECT_TRUE(gate->IsValidation());
    EXPECT_EQ(gate->eventName, "OpenShopEvent");
    gate->CloseValidation();
  }
}

TEST_F(SettingTest, BackKeyOnTheShopGateCancelsIt) {
  AddAdmob();
  Make();
  Back();
  Frames(2);
  ASSERT_TRUE(gate->IsValidation());
  // Taken with the gate already open, so the difference below counts just the second press.
  // Exactly one more show means the cancellation reached the shop once.
  const int shows = sdk->LastInterstitial()->shows;
  // A second press: the settings panel asks again, and the gate closes as a cancellation.
  Back();
  Frames(2);
  EXPECT_FALSE(gate->IsValidation());
  EXPECT_FALSE(shop->IsOpen());
  EXPECT_EQ(sdk->LastInterstitial()->shows, shows + 1);
}

TEST_F(SettingTest, WithoutAShopTheRestStillHappens) {
  setting = Setting::Instance();
  setting->sfx_click = click;
  setting->OpenSetting();
  Frames(1);
  setting->CloseSetting();
  EXPECT_FALSE(setting->IsSetting());
  EXPECT_EQ(Playing(click), 1);
  setting->ToggleBGM(4);
  // No frame passes between the two calls, so the first click still plays and the second is
  // counted beside it.
  EXPECT_EQ(Playing(click), 2);
}

// The grown-up's rows: a choice waits for a right answer at the gate; a wrong answer or closing keeps the old one.
TEST_F(SettingTest, TimerAndVolumeRowsAreBehindTheGateAndPersist) {
  // The button indexes map to values: timer button 0 is off, 1 is 10 and 3 is 30; volume button 0
  // is 25, 2 is 70 and 4 is 100.
  struct Row {
    const char* name;
    const char* key;
    int button, want, fresh;  // fresh: stored before, the default
    std::vector<Ref<SceneObject>> Setting::*buttons;
  } rows[] = {
      {"timer", "SLEEPTIMER", 1, 10, 30, &Setting::toggle_timer},
      {"timer off", "SLEEPTIMER", 0, 0, 30, &Setting::toggle_timer},
      {"volume", "VOLUME", 4, 100, 70, &Setting::toggle_volume},
      {"volume low", "VOLUME", 0, 25, 70, &Setting::toggle_volume},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Overwrites what the row before has stored: "timer" ends with 10, and "timer off" must start
    // from 30 again.
    P().SetInt(r.key, r.fresh);
    t->NewScene("Lobby");
    Make();
    // Refers to the list inside this panel. After the second NewScene() the list is fetched again
    // from the new one.
    auto& buttons = setting->*r.buttons;
    // The key is a plain C string, so it is compared through std::string; == on two pointers would
    // compare addresses.
    const int freshButton = r.key == std::string("VOLUME") ? 2 : 3;
    EXPECT_FLOAT_EQ(Scale(buttons[freshButton]).x, 1) << "the stored choice is the big one";
    EXPECT_FLOAT_EQ(Scale(buttons[r.button]).x, 0.85f);
    EXPECT_FLOAT_EQ(Alpha(buttons[r.button]), 0.6f);

    // Tapping the current choice only clicks.
    Tap(buttons[freshButton]);
    EXPECT_FALSE(gate->IsValidation());

    Tap(buttons[r.button]);
    ASSERT_TRUE(gate->IsValidation());
    AnswerWrong(gate);
    Seconds(1.2);
    gate->CloseValidation();
    EXPECT_EQ(P().GetInt(r.key, -1), r.fresh);
    // The success message from anywhere but the gate changes nothing.
    t->SendMessage(setting->GameObject(), "ApplyChoice");
    // The choice was dropped with the cancelled gate, and the bare message must not bring it back.
    EXPECT_EQ(P().GetInt(r.key, -1), r.fresh);

    Seconds(Vaildation::kFirstRestSeconds);  // the keypad rests after a wrong answer
    Tap(buttons[r.button]);
    AnswerRight(gate);
    Seconds(1.2);
    EXPECT_FALSE(gate->IsValidation());
    EXPECT_EQ(P().GetInt(r.key, -1), r.want);
    Seconds(0.2);
    EXPECT_FLOAT_EQ(Scale(buttons[r.button]).x, 1);
    EXPECT_FLOAT_EQ(Alpha(buttons[r.button]), 1);
    EXPECT_FLOAT_EQ(Scale(buttons[freshButton]).x, 0.85f);
    // The stored preference and the value the running game reads must agree.
    if (r.key == std::string("VOLUME")) {
      EXPECT_EQ(GameEnvironment::Instance().GetVolume(), r.want);
    } else {
      EXPECT_EQ(GameEnvironment::Instance().GetSleepTimer(), r.want);
    }
    // A new panel (the next lobby visit) shows the stored choice.
    t->NewScene("Lobby");
    Make();
    EXPECT_FLOAT_EQ(Scale((setting->*r.buttons)[r.button]).x, 1);
  }
}

}  // namespace
}  // namespace bt
