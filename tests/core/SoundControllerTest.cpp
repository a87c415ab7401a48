/*
 * Plays sounds through the shared sound controller, advances the engine frame by frame, and checks
 * which audio sources exist, how loud they are and when they go. The fixture resets the game
 * environment, fetches the controller and runs one frame before each test. Tests then find the
 * sources they caused by the clip each one holds, compared by pointer. The effects switch is set
 * through GameEnvironment and reaches the sources from there.
 */
#include "core/SoundController.h"

#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;
using Clip = SoundController::Clip;

// At 1000 samples a second the sample count equals milliseconds, so 0.25 s gives 250 samples. Each
// call returns a new object, so two clips count as different even when their names and samples
// agree.
Clip MakeClip(float seconds, const char* name) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->sampleRate = 1000;
  c->samples.assign(static_cast<size_t>(seconds * 1000), 0.1f);
  return c;
}

// 64 frames a second keeps frame-time sums exact in float.
constexpr float kFps = 64;

class SoundControllerTest : public ::testing::Test {
 protected:
  SoundControllerTest() {
    GameEnvironment::ResetForTests();
    sc = SoundController::Instance();
    // One-shots count a frame at the moment they start, so a frame of 1/64 s must already have run
    // or the frame counts below would shift.
    t.Frames(1, kFps);
  }
  // The body runs before the members are destroyed, so the reset happens while the engine still
  // exists.
  ~SoundControllerTest() override { GameEnvironment::ResetForTests(); }

  // Keeps the order of Sources(), which tests rely on for "first" and "newest". The template holds
  // no clip and so does not match a real one. The pointers are only good until their source is
  // removed; hold a Ref to look at one after that.
  std::vector<AudioSource*> With(const Clip& clip) {
    std::vector<AudioSource*> out;
    for (AudioSource* s : sc->Sources())
      if (s->GetClip() == clip) out.push_back(s);
    return out;
  }

  TestEngine t;
  SoundController* sc = nullptr;
  Clip clip = MakeClip(10, "effect");
};

TEST_F(SoundControllerTest, InstanceHasClipLessTemplateAndSurvivesLoads) {
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(SoundController::Instance(), sc);
  EXPECT_EQ(sc->GameObject()->name, "SoundController");
  EXPECT_EQ(sc->masterVolum, 1.0f);
  ASSERT_TRUE(sc->asObject);
  EXPECT_EQ(sc->asObject->name, "AS");
  EXPECT_EQ(sc->asObject->Parent(), sc->GameObject());
  auto* tmpl = sc->asObject->GetComponent<AudioSource>();
  ASSERT_NE(tmpl, nullptr);
  EXPECT_EQ(tmpl->GetClip(), nullptr);
  EXPECT_FALSE(tmpl->GetLoop());

  // Music started before the load must still be playing after it, from the same controller.
  sc->PlayBGM(clip);
  t->NewScene("Next");
  t.Frames(2, kFps);
  EXPECT_EQ(SoundController::Instance(), sc);
  ASSERT_EQ(With(clip).size(), 1u);
  EXPECT_TRUE(With(clip)[0]->IsPlaying());
}

TEST_F(SoundControllerTest, OneShotIsRemovedWhenItsClipEnds) {
  Clip shortClip = MakeClip(0.25f, "tick");
  for (bool sfx : {true, false}) {
    GameEnvironment::Instance().SetIsSFX(sfx);
    sc->PlayOneShot(shortClip);
    auto made = With(shortClip);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GameObject()->name, "AS(Clone)");
    EXPECT_EQ(made[0]->GetVolume(), sfx ? 1.0f : 0.0f);  // played even when silent
    EXPECT_TRUE(made[0]->IsPlaying());
    // The 0.25 s clip is checked on both sides of its end, at about 0.2 s and 0.3 s.
    t.Seconds(0.2, kFps);
    EXPECT_EQ(With(shortClip).size(), 1u) << sfx;
    t.Seconds(0.1, kFps);
    EXPECT_TRUE(With(shortClip).empty()) << sfx;
  }
}

TEST_F(SoundControllerTest, OneShotIsCutOnTheFirstFrameAfterItsTime) {
  sc->PlayOneShot(clip, true, 0.5f, 0.5f);
  EXPECT_EQ(With(clip)[0]->GetVolume(), 0.5f);
  // Counted: one frame at the start, one per frame after; more than 0.5 s is reached on the 32nd frame.
  t.Frames(31, kFps);
  // 32 counted frames make exactly 0.5 s, which is not yet more than the limit; the 33rd count
  // passes it.
  EXPECT_EQ(With(clip).size(), 1u);
  t.Frames(1, kFps);
  EXPECT_TRUE(With(clip).empty());
}

TEST_F(SoundControllerTest, NoOverlapWithoutASourceMakesADefaultOneShot) {
  sc->PlayOneShot(clip, false, 3, 0.5f);
  auto made = With(clip);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->GetVolume(), 1.0f);  // the factor is not used on this path
  t.Seconds(3.5, kFps);                   // nor the time
  // The clip lasts 10 s, so a source still there after 3.5 s shows that the 3 s limit was ignored.
  EXPECT_EQ(With(clip).size(), 1u);
}

TEST_F(SoundControllerTest, NoOverlapRestartsEverySourceOfTheClip) {
  // The factor of 0.2 keeps both sources well below the master volume, so the restart's change to
  // 1 can be seen.
  sc->PlayOneShot(clip, true, 0, 0.2f);
  sc->PlayOneShot(clip, true, 0, 0.2f);
  t.Seconds(0.5, kFps);
  for (AudioSource* s : With(clip)) EXPECT_GT(s->GetTime(), 0.4f);

  sc->PlayOneShot(clip, false, 0, 0.2f);
  auto sources = With(clip);
  // Still two: the call reuses the sources it finds and adds none.
  ASSERT_EQ(sources.size(), 2u);
  for (AudioSource* s : sources) {
    EXPECT_EQ(s->GetTime(), 0.0f);
    EXPECT_EQ(s->GetVolume(), 1.0f);  // master volume, not the factor
    EXPECT_TRUE(s->IsPlaying());
  }
}

TEST_F(SoundControllerTest, PlayBgmWithTheClipAlreadyThereChangesNothing) {
  sc->PlayBGM(clip);
  auto music = With(clip);
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0]->GameObject()->name, "BGM");
  EXPECT_TRUE(music[0]->GetLoop());
  // Muted and stopped first, so that a second PlayBGM which restarted the track or restored its
  // volume would be noticed.
  sc->SetBGMVolum(0);
  music[0]->Stop();
  t.Frames(2, kFps);

  sc->PlayBGM(clip);
  ASSERT_EQ(With(clip).size(), 1u);
  EXPECT_FALSE(music[0]->IsPlaying());
  EXPECT_EQ(music[0]->GetVolume(), 0.0f);

  // Another track is added beside it; StopBGM removes all music at once and leaves effects.
  Clip other = MakeClip(5, "other");
  sc->PlayBGM(other);
  sc->PlayOneShot(MakeClip(5, "fx"));
  EXPECT_EQ(With(other).size(), 1u);
  sc->StopBGM();
  EXPECT_TRUE(With(clip).empty());
  EXPECT_TRUE(With(other).empty());
  EXPECT_EQ(sc->Sources().size(), 2u);  // the template and the effect
}

TEST_F(SoundControllerTest, StopSfxFadesOnlyTheFirstSourceFromItsOwnVolume) {
  sc->MasterVolumController(0.5f);
  sc->PlayOneShot(clip);
  sc->PlayOneShot(clip);
  auto sources = With(clip);
  ASSERT_EQ(sources.size(), 2u);
  // A Ref turns false once its source is destroyed, where the plain pointers would dangle.
  Ref<AudioSource> first = sources[0], second = sources[1];
  EXPECT_EQ(first->GetVolume(), 0.5f);

  sc->StopSFX(clip, 0.5f);
  t.Frames(15, kFps);  // 16 frames counted of 32
  ASSERT_TRUE(first);
  // Half of the fade has passed, so half of the starting 0.5 is left.
  EXPECT_NEAR(first->GetVolume(), 0.25f, 1e-6f);
  t.Seconds(0.3, kFps);
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetVolume(), 0.5f * SoundController::kStackGain) << "struck on top of the first";

  // Without a fade the source goes at once; its one-shot task finds it gone.
  sc->StopSFX(clip);
  EXPECT_FALSE(second);
  t.Frames(3, kFps);
  EXPECT_TRUE(With(clip).empty());
}

// Sounds struck on top of each other come in quieter, each more than the last; once the others are older than
// kStackSeconds (or over) a sound plays at its full volume again.
TEST_F(SoundControllerTest, StackedOneShotsComeInQuieter) {
  sc->MasterVolumController(1.0f);
  for (int i = 0; i < 3; ++i) {
    sc->PlayOneShot(clip);
    // Three frames are about 0.05 s, so the sounds start close enough together to stack, at gains
    // 1, k and k times k.
    t.Frames(3, kFps);
  }
  auto sources = With(clip);
  ASSERT_EQ(sources.size(), 3u);
  const float k = SoundController::kStackGain;
  EXPECT_FLOAT_EQ(sources[0]->GetVolume(), 1.0f);
  EXPECT_FLOAT_EQ(sources[1]->GetVolume(), k);
  EXPECT_FLOAT_EQ(sources[2]->GetVolume(), k * k);
  t.Seconds(SoundController::kStackSeconds + 0.1, kFps);
  sc->PlayOneShot(clip);
  // The newest source is last in the list, so back() is the sound just played.
  EXPECT_FLOAT_EQ(With(clip).back()->GetVolume(), 1.0f);
}

TEST_F(SoundControllerTest, EffectsSwitchSetsMasterVolumeWithoutTheFactor) {
  GameEnvironment::Instance().SetIsSFX(false);
  // The tiny factor tells the two outcomes apart: switching effects back on gives 1, not 0.02.
  sc->PlayOneShot(clip, true, 0, 0.02f);
  sc->PlayBGM(MakeClip(5, "song"));
  AudioSource* quiet = With(clip)[0];
  EXPECT_EQ(quiet->GetVolume(), 0.0f);
  sc->SetSFXVolum(0.5f);  // effects off: nothing changes
  EXPECT_EQ(quiet->GetVolume(), 0.0f);
  GameEnvironment::Instance().SetIsSFX(true);
  EXPECT_EQ(quiet->GetVolume(), 1.0f);
  EXPECT_EQ(t->Find("BGM")->GetComponent<AudioSource>()->GetVolume(), 1.0f);  // music untouched
  sc->SetSFXVolum(0.5f);
  EXPECT_EQ(quiet->GetVolume(), 0.5f);
}

TEST_F(SoundControllerTest, MasterVolumeIsClampedAndAppliesToLaterChanges) {
  // The accepted range is 0 to 2, both ends included.
  const struct { float in, stored; } rows[] = {{3, 2}, {-1, 0}, {1.5f, 1.5f}, {2, 2}, {0, 0}};
  for (auto r : rows) {
    sc->MasterVolumController(r.in);
    EXPECT_EQ(sc->masterVolum, r.stored) << r.in;
  }
  sc->MasterVolumController(1);
  sc->PlayOneShot(clip, true, 0, 0.5f);
  AudioSource* s = With(clip)[0];
  sc->MasterVolumController(2);
  // A new master volume leaves a playing source as it was, here 0.5 times the old master of 1.
  EXPECT_EQ(s->GetVolume(), 0.5f);
  // The factor goes onto the master now in force: 0.25 times 2 is 0.5.
  sc->VolumController(clip, 0.25f);
  EXPECT_EQ(s->GetVolume(), 0.5f);
  sc->SpeedController(clip, 1.5f);
  EXPECT_EQ(s->GetPitch(), 1.5f);
}

TEST_F(SoundControllerTest, LoopsStopAndPlay) {
  Clip shortClip = MakeClip(0.25f, "hum");
  sc->PlayLoop(shortClip);
  // With a time the loop is cut after 1 s, checked at about 0.9 s and 1.1 s; without one it runs
  // on.
  sc->PlayLoop(clip, 1);
  t.Seconds(0.9, kFps);
  EXPECT_EQ(With(clip).size(), 1u);
  ASSERT_EQ(With(shortClip).size(), 1u);
  EXPECT_TRUE(With(shortClip)[0]->IsPlaying());  // looped past its end
  t.Seconds(0.2, kFps);
  EXPECT_TRUE(With(clip).empty());

  sc->PlayOneShot(clip);
  sc->AllStop();
  EXPECT_FALSE(With(shortClip)[0]->IsPlaying());
  t.Frames(1, kFps);
  EXPECT_TRUE(With(clip).empty());  // the stopped one-shot is removed, the loop stays
  ASSERT_EQ(With(shortClip).size(), 1u);
  sc->AllPlay();
  EXPECT_TRUE(With(shortClip)[0]->IsPlaying());
  EXPECT_EQ(With(shortClip)[0]->GetTime(), 0.0f);
}

// The template's own clip is null, so a search for a null clip would find it. A null clip must
// therefore be turned away first, or StopSFX could remove the template that new sounds are made
// from.
TEST_F(SoundControllerTest, MissingClipDoesNothing) {
  const size_t before = sc->Sources().size();
  sc->PlayOneShot(nullptr);
  sc->PlayOneShot(nullptr, false);
  sc->PlayLoop(nullptr, 1);
  sc->PlayBGM(nullptr);
  sc->StopSFX(nullptr, 1);
  sc->VolumController(nullptr, 0.5f);
  sc->SpeedController(nullptr, 0.5f);
  EXPECT_FALSE(sc->IsPlay(nullptr));
  EXPECT_EQ(sc->Sources().size(), before);
  EXPECT_FALSE(sc->IsPlay(clip));
}

}  // namespace
}  // namespace bt
