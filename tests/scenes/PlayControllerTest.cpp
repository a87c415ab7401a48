#include "scenes/PlayController.h"

#include <cmath>
#include <random>
#include <set>

#include "ads/AdmobController.h"
#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "platform/audio/Mixer.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiRect.h"
#include "scenes/SceneTest.h"

namespace bt {
namespace {

using State = AnimationController::State;
using test::FakeInterstitial;
using test::OnSdkThread;

// The fixture bedtime room "Play".
class PlayScene : public test::SceneTest {
 protected:
  void Open(int selectIndex = 0, int selectAnimal = 3) {
    Env().selectIndex = selectIndex;
    Env().selectAnimal = selectAnimal;
    Load("Play");
    loaded.clear();
    play = Find("Play")->GetComponent<PlayController>();
  }
  GameEnvironment& Env() { return GameEnvironment::Instance(); }
  // Long frames for the long waits: every wait and fade in the room lands on a multiple of 1/8 s.
  void Coarse(double seconds) {
    const double end = t->Time() + seconds - 1e-9;
    while (t->Time() < end) t->Step(0.125f);
  }
  void CoarseUntil(const std::function<bool()>& done, double limit) {
    const double end = t->Time() + limit;
    while (!done() && t->Time() < end) t->Step(0.125f);
  }
  // The glyphs the counter shows: sprite names of its active slots.
  std::string Shown() {
    std::string out;
    for (int i = 0; i < 7; ++i) {
      SceneObject* g = Find("Glyph" + std::to_string(i));
      if (!g->ActiveSelf()) continue;
      auto& s = g->GetComponent<UiImage>()->GetSprite();
      out += (out.empty() ? "" : " ") + std::to_string(i) + ":" + (s ? s->name : "none");
    }
    return out;
  }
  AdmobController* AddAdmob() {
    SceneObject* o = t->CreateObject("Admob");
    o->tag = "admob";
    auto* ads = o->AddComponent<AdmobController>();
    ads->initAdmob();
    return ads;
  }
  Color ImageColor(const char* name) { return Find(name)->GetComponent<UiImage>()->GetColor(); }
  // The deliberate way out of a sleeping room: a tap on the button, a pause, a tap on its sign across.
  void LeaveBySecondTap() {
    Tap(ScreenOf("MenuButton"));
    Seconds(1);
    Tap(ScreenOf("MenuConfirm"));
  }

  PlayController* play = nullptr;
};

TEST_F(PlayScene, SceneryVariantFollowsTheWheelIndex) {
  for (int index : {0, 1, 2, 3, 4, 7}) {
    Open(index);
    Frames(1);
    for (int i = 0; i < 5; ++i)
      for (const char* layer : {"Background", "Back", "Front"})
        EXPECT_EQ(Find(layer + std::to_string(i))->ActiveSelf(), i == index % 5)
            << layer << i << " for index " << index;
  }
}

TEST_F(PlayScene, TheBirdPerchesAndEveryOtherAnimalStands) {
  for (int id : {10, 3, 0, 19}) {
    Open(0, id);
    Frames(1);
    AnimationController* a = play->Animal();
    ASSERT_NE(a, nullptr) << id;
    EXPECT_EQ(a->Index(), id);
    const bool bird = id == 10;
    EXPECT_EQ(a->GameObject()->Parent(), Find(bird ? "BirdPos" : "AnimalPos")) << id;
    EXPECT_EQ(Find("BirdPos")->ActiveSelf(), bird) << id;
    EXPECT_EQ(Find("AnimalPos")->ActiveSelf(), !bird) << id;
    EXPECT_TRUE(a->GameObject()->ActiveSelf());
    EXPECT_EQ(a->GameObject()->LocalPosition(), Vec3(0, 0, 0));
    EXPECT_EQ(a->GameObject()->LocalEulerAngles(), Vec3(0, 0, 0));
    EXPECT_EQ(a->GameObject()->LocalScale(), Vec3(240));
    EXPECT_EQ(a->GetSpeed(), 0.5f);
    EXPECT_EQ(a->GetSorting()->sortingOrder, 1);
    EXPECT_EQ(a->CurrentState(), State::IDLE);
  }
}

TEST_F(PlayScene, BothPaperImagesGetOneOfTheTwoPapers) {
  std::set<std::string> seen;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    t->Rng().Seed(seed);
    Open();
    Frames(1);
    auto& a = Find("Paper0")->GetComponent<UiImage>()->GetSprite();
    auto& b = Find("Paper1")->GetComponent<UiImage>()->GetSprite();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    seen.insert(a->name);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"bg_paper_02", "bg_paper_03"}));
}

TEST_F(PlayScene, TheChosenSongStartsSilentAndPlaysSilentlyWithMusicOff) {
  Env().SetSelectBGM(2);
  Open();
  Frames(1);
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Music()->GetClip(), Clip("Sounds/BGM/Dormelo_3"));
  EXPECT_TRUE(Music()->GetLoop());
  EXPECT_EQ(Music()->GetVolume(), 0.0f);

  Env().SetIsBGM(false);
  SoundController::Instance()->StopBGM();
  Open();
  Frames(1);
  ASSERT_NE(Music(), nullptr);
  Seconds(3);
  EXPECT_TRUE(Music()->IsPlaying());
  EXPECT_EQ(Music()->GetVolume(), 0.0f);
}

TEST_F(PlayScene, OpeningCountingAndSleepFollowTheTimeline) {
  Open(0, 3);
  Frames(1);
  auto* black = Find("Black")->GetComponent<AlphaTween>();
  EXPECT_TRUE(Find("Black")->ActiveSelf());
  EXPECT_FALSE(black->Enabled());
  Seconds(1);
  EXPECT_TRUE(black->Enabled() && black->IsForward()) << "uncovering after 1 s";
  Until([&] { return Music()->GetVolume() == 1.0f; }, 2);
  EXPECT_NEAR(t->Time(), 2.0, 3.0 / kFps);
  Until([&] { return Find("Spotlight")->GetComponent<AlphaTween>()->Enabled(); }, 2);
  EXPECT_NEAR(t->Time(), 3.0, 3.0 / kFps);
  Until([&] { return play->IsStart(); }, 3);
  const double T = t->Time();
  EXPECT_NEAR(T, 5.0, 4.0 / kFps);
  EXPECT_FALSE(Find("Black")->ActiveSelf());
  EXPECT_EQ(Env().sceneState, GameEnvironment::SceneState::PLAY);
  EXPECT_EQ(Shown(), "");

  Until([&] { return !Shown().empty(); }, 7);
  EXPECT_NEAR(t->Time() - T, 6.0, 2.0 / kFps);
  EXPECT_EQ(Shown(), "0:num_glow_00");
  Until([&] { return Shown() == "0:num_glow_01"; }, 6);
  EXPECT_NEAR(t->Time() - T, 11.0, 2.0 / kFps);

  Until([&] { return play->Animal()->CurrentState() == State::SLEEPY; }, 40);
  EXPECT_NEAR(t->Time() - T, 46.0, 2.0 / kFps);
  EXPECT_EQ(play->Animal()->GetSpeed(), 1.0f);
  EXPECT_EQ(Shown(), "0:num_glow_08");
  Until([&] { return play->Animal()->CurrentState() == State::SLEEP; }, 3);
  EXPECT_NEAR(t->Time() - T, 47.0, 3.0 / kFps);  // the fixture's one-second "sleepy"

  Coarse(5 * 93);  // 101 and on: three digits
  EXPECT_EQ(Shown(), "3:num_glow_01 4:num_glow_00 5:num_glow_01");
}

TEST_F(PlayScene, LettersRunFromAToZAndStartAgain) {
  Env().SetIsCount(false);
  Open();
  CoarseUntil([&] { return play->IsStart(); }, 10);
  CoarseUntil([&] { return !Shown().empty(); }, 10);
  std::string letters;
  for (int i = 0; i < 28; ++i) {
    const std::string s = Shown();
    ASSERT_EQ(s.substr(0, 8), "6:alpha_") << i;
    letters += s[8];
    if (i == 26) { EXPECT_EQ(play->Count(), 0) << "the 27th value"; }
    Coarse(5);
  }
  EXPECT_EQ(letters, "abcdefghijklmnopqrstuvwxyzab");
}

// Each row: seconds on the darkening clock, the spotlight's alpha, the two night overlays' alphas.
TEST_F(PlayScene, TheRoomDarkensAndTheSpotlightFades) {
  Open();
  CoarseUntil([&] { return play->IsStart(); }, 10);
  const struct {
    float at, spot, night0, night1;
  } rows[] = {{0.125f, 0.8f, 0.000375f, 0.0001875f},
              {60, 0.8f, 0.18f, 0.09f},
              {200, 0.1f, 0.6f, 0.3f},
              {220, 0.0f, 0.6f, 0.3f},
              {260, -0.2f, 0.6f, 0.3f},
              {400, -0.2f, 0.6f, 0.3f}};
  for (auto r : rows) {
    CoarseUntil([&] { return play->Timer() >= r.at; }, 500);
    ASSERT_FLOAT_EQ(play->Timer(), r.at);
    const Color spot = ImageColor("Spotlight");
    EXPECT_FLOAT_EQ(spot.r, 1.0f);
    EXPECT_FLOAT_EQ(spot.g, 235.0f / 255.0f);
    EXPECT_FLOAT_EQ(spot.b, 141.0f / 255.0f);
    EXPECT_NEAR(spot.a, r.spot, 1e-5) << r.at;
    EXPECT_EQ(ImageColor("Night0"), Color(0, 0, 0, ImageColor("Night0").a));
    EXPECT_NEAR(ImageColor("Night0").a, r.night0, 1e-5) << r.at;
    EXPECT_NEAR(ImageColor("Night1").a, r.night1, 1e-5) << r.at;
  }
}

TEST_F(PlayScene, DoubleTapWakesOnlyASleepingAnimal) {
  Open();
  CoarseUntil([&] { return play->IsStart(); }, 10);
  const Vec2 animal = ScreenOf("AnimalTap");
  Tap(animal);
  EXPECT_TRUE(play->IsDoubleClick());
  Tap(animal);
  EXPECT_FALSE(play->IsDoubleClick());
  EXPECT_EQ(play->Animal()->CurrentState(), State::IDLE) << "awake already";

  CoarseUntil([&] { return play->Animal()->CurrentState() == State::SLEEP; }, 60);
  ASSERT_EQ(play->Animal()->CurrentState(), State::SLEEP);
  Tap(animal);
  Seconds(0.35);  // the window has closed
  EXPECT_FALSE(play->IsDoubleClick());
  Tap(animal);
  EXPECT_EQ(play->Animal()->CurrentState(), State::SLEEP);
  Tap(animal);  // second tap within 0.3 s
  EXPECT_EQ(play->Animal()->CurrentState(), State::AMOUNT);
  EXPECT_FALSE(play->IsDoubleClick());
  Tap(animal);  // a third opens a new window
  EXPECT_TRUE(play->IsDoubleClick());
  Until([&] { return play->Animal()->CurrentState() == State::SLEEP; }, 2);
  EXPECT_EQ(play->Animal()->CurrentState(), State::SLEEP) << "asleep again by itself";
}

// Each row: whether the interstitial has loaded when the menu is pressed.
TEST_F(PlayScene, MenuFadesOutOffersTheInterstitialAndLoadsTheLobby) {
  AdmobController* ads = AddAdmob();  // as the lobby leaves it, kept across loads
  for (bool adLoaded : {true, false}) {
    SCOPED_TRACE(adLoaded);
    Open();
    CoarseUntil([&] { return play->IsStart(); }, 10);
    if (!adLoaded) ads->RequestFull();
    auto first = sdk->LastRequestedInterstitial();
    ASSERT_TRUE(first);
    if (adLoaded) OnSdkThread([&] { first->Loaded(); });
    const size_t before = sdk->InterstitialCount();

    Tap(ScreenOf("MenuButton"));
    const double t0 = t->Time() - 1.0 / kFps;
    EXPECT_EQ(Playing(Clip("Sounds/Test/click")).size(), 1u);
    EXPECT_TRUE(Find("Black")->ActiveSelf());
    EXPECT_FALSE(Find("Black")->GetComponent<AlphaTween>()->IsForward());
    // A second press on the way out changes nothing. The fixture's cover takes touches, so the press goes
    // straight to the controller, as it would in a room whose cover lets touches through.
    t->SendMessage(Find("Play"), "MainMenu");
    Frames(1);
    EXPECT_EQ(Playing(Clip("Sounds/Test/click")).size(), 1u);
    float lastVolume = 1;
    bool rose = false;
    while (Music()) {
      rose = rose || Music()->GetVolume() > lastVolume;
      lastVolume = Music()->GetVolume();
      Frames(1);
    }
    EXPECT_FALSE(rose) << "the song only fades out";
    EXPECT_NEAR(t->Time() - t0, 0.5, 3.0 / kFps);
    Until([&] { return !loaded.empty(); }, 3);
    EXPECT_NEAR(t->Time() - t0, 2.5, 4.0 / kFps);
    EXPECT_EQ(loaded, std::vector<std::string>{"Main"});
    if (adLoaded) {
      EXPECT_EQ(first->shows, 1);
      EXPECT_EQ(sdk->InterstitialCount(), before);
    } else {
      EXPECT_EQ(first->shows, 0);
      EXPECT_TRUE(first->destroyed);
      EXPECT_EQ(sdk->InterstitialCount(), before + 1) << "a fresh request";
    }
  }
}

TEST_F(PlayScene, LeavingDuringTheOpeningKeepsTheRoomCovered) {
  Open();
  Seconds(3);
  // The fixture's cover takes touches; a room whose cover lets them through reaches the menu this way.
  t->SendMessage(Find("Play"), "MainMenu");
  bool uncovered = false;
  while (loaded.empty() && t->Time() < 10) {
    uncovered = uncovered || !Find("Black")->ActiveSelf();
    Frames(1);
  }
  EXPECT_FALSE(uncovered);
  EXPECT_EQ(loaded, std::vector<std::string>{"Main"}) << "no ad object: the lobby is still loaded";
}

TEST_F(PlayScene, SpotlightIsResizedOnPadScreensOnly) {
  const struct {
    int w, h;
    Vec2 size;
  } rows[] = {{2048, 1536, {933, 1100}}, {1920, 1080, {700, 1000}}, {2960, 1440, {700, 1000}}};
  for (auto r : rows) {
    t->SetScreenSize(r.w, r.h);
    Open();
    Frames(1);
    EXPECT_EQ(Find("Spotlight")->GetComponent<UiRect>()->GetSize(), r.size) << r.w << "x" << r.h;
  }
}

// From the moment the animal sleeps the counter is no brighter than the room, and the banner is away; the
// banner comes back when the child leaves.
TEST_F(PlayScene, OnceAsleepTheCounterFollowsTheDarkAndTheBannerHides) {
  AdmobController* ads = AddAdmob();
  Open();
  Frames(1);
  auto* counter = Find("Counter")->GetComponent<CountController>();
  const Color own = ImageColor("Glyph0");
  CoarseUntil([&] { return play->Animal()->CurrentState() == State::SLEEPY; }, 60);
  EXPECT_EQ(counter->Glow(), 1.0f) << "awake, the counter keeps its own look";
  EXPECT_EQ(ImageColor("Glyph0").r, own.r);
  EXPECT_TRUE(ads->isBanner);
  const int hidesBefore = sdk->Banner()->hides;

  CoarseUntil([&] { return play->Animal()->CurrentState() == State::SLEEP; }, 10);
  Frames(1);
  EXPECT_TRUE(play->IsCalm());
  EXPECT_FALSE(ads->isBanner);
  EXPECT_EQ(sdk->Banner()->hides, hidesBefore + 1);
  // It eases down to the room's light rather than stepping there: small steps frame by frame, at the room's
  // light once the ease is over.
  float last = counter->Glow(), largestStep = 0;
  EXPECT_GT(last, 0.95f) << "the moment of sleep still has the counter's own look";
  for (int i = 0; i < 2 * kFps; ++i) {
    Frames(1);
    largestStep = std::max(largestStep, last - counter->Glow());
    last = counter->Glow();
  }
  EXPECT_LT(largestStep, 0.01f);
  // Each row: seconds later; the factor is the light the two night overlays leave.
  for (double later : {0.0, 60.0, 200.0}) {
    SCOPED_TRACE(later);
    Coarse(later);
    const float factor = (1 - ImageColor("Night0").a) * (1 - ImageColor("Night1").a);
    EXPECT_FLOAT_EQ(counter->Glow(), factor);
    EXPECT_NEAR(ImageColor("Glyph0").r, own.r * factor, 1e-5);
  }
  EXPECT_NEAR(counter->Glow(), 0.4f * 0.7f, 1e-3) << "the darkest room";

  // A wake-up does not bring the banner back; leaving does.
  play->ClickAnimal();
  play->ClickAnimal();
  Frames(2);
  EXPECT_FALSE(ads->isBanner);
  LeaveBySecondTap();
  Until([&] { return !loaded.empty(); }, 4);
  EXPECT_TRUE(ads->isBanner);
}

// Each row: the stored timer in minutes and whether the night ends within three minutes of the opening.
TEST_F(PlayScene, TheSleepTimerEndsTheNightDarkAndQuiet) {
  const struct {
    int minutes;
    bool ends;
  } rows[] = {{1, true}, {0, false}};
  AdmobController* ads = AddAdmob();
  for (auto r : rows) {
    SCOPED_TRACE(r.minutes);
    t->GetPrefs().SetInt("SLEEPTIMER", r.minutes);
    Open();
    CoarseUntil([&] { return play->IsStart(); }, 10);
    EXPECT_TRUE(t->IsKeptAwake());
    if (!r.ends) {
      Coarse(180);
      EXPECT_FALSE(play->IsNightEnding());
      ASSERT_NE(Music(), nullptr);
      EXPECT_EQ(Music()->GetVolume(), 1.0f);
      LeaveBySecondTap();
      Until([&] { return !loaded.empty(); }, 4);
      continue;
    }
    Coarse(59.5);
    EXPECT_FALSE(play->IsNightEnding()) << "nothing before the minute is up";
    EXPECT_EQ(Music()->GetVolume(), 1.0f);
    Coarse(0.5);
    Frames(1);
    EXPECT_TRUE(play->IsNightEnding());
    const int32_t lastCount = play->Count();

    // Half way through the fade: the song at about half, the room on its way to black.
    Coarse(30);
    ASSERT_NE(Music(), nullptr);
    EXPECT_NEAR(Music()->GetVolume(), 0.5f, 0.02f);
    EXPECT_GT(ImageColor("Night0").a, 0.6f);
    EXPECT_FALSE(ads->isBanner);

    Coarse(31);
    EXPECT_TRUE(play->IsNightOver());
    EXPECT_EQ(Music(), nullptr) << "the song stopped";
    EXPECT_EQ(ImageColor("Night0").a, 1.0f) << "black";
    EXPECT_FALSE(Find("Counter")->ActiveSelf());
    EXPECT_EQ(t->GetMixer().MasterGain(), 0.0f) << "nothing sounds any more";
    EXPECT_FALSE(t->IsKeptAwake()) << "the screen may sleep";

    // Later: no counting, no waking, still dark.
    Coarse(30);
    EXPECT_EQ(play->Count(), lastCount);
    play->ClickAnimal();
    play->ClickAnimal();
    EXPECT_EQ(play->Animal()->CurrentState(), State::SLEEP);
    EXPECT_EQ(ImageColor("Night0").a, 1.0f);

    // The home button is only a faint shape now; one tap on it in the dark changes nothing a child would
    // notice: no lobby, no sound, the screen still let go.
    EXPECT_NEAR(ImageColor("MenuButton").r, PlayController::kMenuAfterEnd, 1e-6);
    ads->RequestFull();
    auto full = sdk->LastRequestedInterstitial();
    OnSdkThread([&] { full->Loaded(); });
    Tap(ScreenOf("MenuButton"));
    Seconds(7.5);
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(play->IsLeaving());
    EXPECT_FALSE(play->IsMenuWaiting()) << "the wait for a second tap has run out";
    EXPECT_EQ(t->GetMixer().MasterGain(), 0.0f);
    EXPECT_FALSE(t->IsKeptAwake());
    EXPECT_NEAR(ImageColor("MenuButton").r, PlayController::kMenuAfterEnd, 1e-6);

    // The menu still leads to the lobby, without an interstitial, with the sound, screen and banner back.
    LeaveBySecondTap();
    Until([&] { return !loaded.empty(); }, 4);
    EXPECT_EQ(loaded, std::vector<std::string>{"Main"});
    EXPECT_EQ(full->shows, 0);
    EXPECT_FLOAT_EQ(t->GetMixer().MasterGain(), 0.7f);
    EXPECT_TRUE(t->IsKeptAwake());
    EXPECT_TRUE(ads->isBanner);
  }
}

// Once the animal sleeps the home button's tap only shows its sign across the screen; a tap on the sign
// within a few seconds leaves. Each row: what the second tap hits and when, and whether the room is left.
TEST_F(PlayScene, InTheSleepingRoomTheHomeButtonLeavesOnlyByItsSignAcross) {
  const struct {
    const char* second;
    double gap;
    bool leaves;
  } rows[] = {{"MenuConfirm", 0.3, true},
              {"MenuConfirm", 3.5, true},
              {"MenuConfirm", PlayController::kConfirmSeconds + 0.5, false},
              {"MenuButton", 0.1, false},
              {"MenuButton", 1.0, false}};
  for (auto r : rows) {
    SCOPED_TRACE(std::string(r.second) + " after " + std::to_string(r.gap));
    Open();
    CoarseUntil([&] { return play->IsCalm(); }, 90);
    ASSERT_TRUE(play->IsCalm());
    Seconds(2);
    const float dim = ImageColor("MenuButton").r;
    EXPECT_LT(dim, 1.0f) << "the button dims with the room";
    EXPECT_FALSE(play->IsSignShown());
    Tap(ScreenOf("MenuButton"));
    EXPECT_FALSE(play->IsLeaving());
    EXPECT_TRUE(play->IsMenuWaiting());
    EXPECT_EQ(Playing(Clip("Sounds/Test/click")).size(), 0u) << "the first tap is quiet";
    Frames(1);
    EXPECT_GT(ImageColor("MenuButton").r, dim) << "and lights the button up a little";
    EXPECT_TRUE(play->IsSignShown()) << "and shows its sign";
    const Vec2 sign = ScreenOf("MenuConfirm");
    const float ring = Find("ConfirmRing")->LocalScale().x;
    Seconds(std::min(r.gap, 1.0));
    if (r.gap >= 1.0) { EXPECT_LT(Find("ConfirmRing")->LocalScale().x, ring) << "the halo shrinks while it waits"; }
    Seconds(r.gap - std::min(r.gap, 1.0));
    Tap(std::string(r.second) == "MenuConfirm" ? sign : ScreenOf("MenuButton"));
    EXPECT_EQ(play->IsLeaving(), r.leaves);
    if (!r.leaves) {
      Seconds(PlayController::kConfirmSeconds + 0.5);
      EXPECT_FALSE(play->IsLeaving());
      EXPECT_FALSE(play->IsSignShown()) << "the sign goes when the wait is over";
      EXPECT_TRUE(loaded.empty());
      continue;
    }
    Until([&] { return !loaded.empty(); }, 4);
    EXPECT_EQ(loaded, std::vector<std::string>{"Main"});
  }
}

// A restless sleeping child over long nights: single taps, one in five a pair 0.2 to 2 s apart, most near the
// home button's corner and the rest anywhere. None leaves in twenty hours; a grown-up who knows leaves in well
// under 3 s.
TEST_F(PlayScene, ARestlessSleepingHandNeverLeavesAndAGrownUpDoes) {
  Open();
  CoarseUntil([&] { return play->IsCalm(); }, 90);
  ASSERT_TRUE(play->IsCalm());
  const Vec2 corner = ScreenOf("MenuButton");
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0, 1);
  int asked = 0;
  const double hours = 20, end = t->Time() + hours * 3600;  // twenty one-hour nights
  while (t->Time() < end && !play->IsLeaving()) {
    // About one touch a minute, at random moments; one second steps between them.
    const double next = t->Time() + 60 * -std::log(1 - 0.999 * unit(rng));
    while (t->Time() < next) t->Step(1.0f);
    const bool near = unit(rng) < 0.7f;
    const Vec2 at = near ? Vec2(corner.x + (unit(rng) - 0.5f) * 400, corner.y + (unit(rng) - 0.5f) * 400)
                         : Vec2(unit(rng) * 1920, unit(rng) * 1080);
    Tap(at);
    asked += play->IsMenuWaiting();
    if (unit(rng) < 0.2f) {
      Seconds(0.2 + 1.8 * unit(rng));
      Tap(Vec2(at.x + (unit(rng) - 0.5f) * 120, at.y + (unit(rng) - 0.5f) * 120));
    }
  }
  EXPECT_FALSE(play->IsLeaving());
  EXPECT_TRUE(loaded.empty());
  EXPECT_GT(asked, 10) << "the hand did find the home button, often";

  // The grown-up: a tap on the button, a look, a tap on the sign.
  Seconds(PlayController::kConfirmSeconds + 1);
  const double start = t->Time();
  Tap(corner);
  Seconds(0.8);
  ASSERT_TRUE(play->IsSignShown());
  Tap(ScreenOf("MenuConfirm"));
  EXPECT_TRUE(play->IsLeaving());
  EXPECT_LT(t->Time() - start, 3.0);
}

// Before the animal sleeps one tap leaves, as it always did; the button keeps the room's light.
TEST_F(PlayScene, AwakeTheHomeButtonLeavesOnOneTap) {
  Open();
  CoarseUntil([&] { return play->IsStart(); }, 10);
  Seconds(1);
  EXPECT_FALSE(play->IsCalm());
  const float light = (1 - ImageColor("Night0").a) * (1 - ImageColor("Night1").a);
  EXPECT_NEAR(ImageColor("MenuButton").r, light, 1e-3);
  Tap(ScreenOf("MenuButton"));
  EXPECT_TRUE(play->IsLeaving());
}

// No interstitial once the child has fallen asleep: neither leaving the sleeping room nor an ended night.
// Awake, the interstitial is still offered (MenuFadesOutOffersTheInterstitialAndLoadsTheLobby).
TEST_F(PlayScene, NoInterstitialOnceTheAnimalHasSlept) {
  AdmobController* ads = AddAdmob();
  Open();
  CoarseUntil([&] { return play->IsCalm(); }, 90);
  ASSERT_TRUE(play->IsCalm());
  // Woken by a double tap: still no ad on the way out.
  play->ClickAnimal();
  play->ClickAnimal();
  ads->RequestFull();
  auto full = sdk->LastRequestedInterstitial();
  OnSdkThread([&] { full->Loaded(); });
  LeaveBySecondTap();
  Until([&] { return !loaded.empty(); }, 4);
  EXPECT_EQ(loaded, std::vector<std::string>{"Main"});
  EXPECT_EQ(full->shows, 0);
  EXPECT_FALSE(full->destroyed) << "kept loaded for a waking moment";
}

}  // namespace
}  // namespace bt
