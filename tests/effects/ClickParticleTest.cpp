/*
 * Drives ClickParticle with queued pointer events and checks where its particle effect goes, what
 * it emits and which sounds play. The fixture owns the engine, the camera, the effect and the
 * sound clip; a test first calls Make for a mode, then sends events through Pointer, which runs
 * one frame for each. CLICK mode is checked by counting particles and playing sounds, MOVE mode by
 * the emission multiplier and the effect's position.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "effects/ClickParticle.h"
#include "platform/draw/Camera.h"
#include "platform/fx/ParticleSystem.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;
using Kind = Input::EventKind;

// A 1920x1080 screen and a camera showing 10 units top to bottom around the origin: 108 pixels a unit,
// screen (960, 540) is world (0, 0).
class ClickParticleTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the engine already exists when the shared
  // GameEnvironment is reset and the camera is made.
  ClickParticleTest() {
    GameEnvironment::ResetForTests();
    SceneObject* cam = t->CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->SetLocalPosition({0, 0, -10});
    cam->AddComponent<Camera>()->orthographicSize = 5;
    clip->name = "touch";
    clip->sampleRate = 1000;
    // At 1000 samples a second the 2000 samples make a long click, so the sounds of earlier
    // touches are still playing when a test counts them.
    clip->samples.assign(2000, 0.1f);
  }
  // This body runs before the members are destroyed, so the reset happens while the engine is
  // still alive.
  ~ClickParticleTest() override { GameEnvironment::ResetForTests(); }

  // Turns a world point into the pixel that shows it: world (2, 1) is screen (960 + 216, 540 +
  // 108) = (1176, 648).
  static Vec2 Screen(float worldX, float worldY) { return {960 + 108 * worldX, 540 + 108 * worldY}; }
  // Queues the event and runs one frame, so its effect can be checked as soon as the call returns.
  void Pointer(Kind kind, Vec2 at) {
    t->GetInput().Queue(kind, at);
    t.Frames(1);
  }
  // Sets up the effect and the component in the given mode, then runs the first frame. The fields
  // must be set before that frame, since the component does its first work there. Call it once in
  // a test: ptc keeps just the latest effect.
  ClickParticle* Make(ClickParticle::MouseAction action, bool effectPlaying) {
    SceneObject* fx = t->CreateObject("Effect");
    ptc = fx->AddComponent<ParticleSystem>();
    ptc->playOnAwake = effectPlaying;
    ptc->looping = effectPlaying;
    ptc->rateOverTime = 30;
    // One burst of 8 at time 0 makes the particle count tell how many bursts there were.
    ptc->bursts = {{0, 8}};
    if (!effectPlaying) ptc->Stop();
    auto* c = t->CreateObject("Touch")->AddComponent<ClickParticle>();
    c->ptc_click = ptc;
    c->action = action;
    c->sfx_touch = clip;
    t.Frames(1);
    return c;
  }
  // The click sounds now playing, with their volumes.
  std::vector<float> Clicks() {
    // Gives one entry for each source playing the test clip, so overlapping clicks are counted
    // separately. Without a SoundController the list is empty.
    std::vector<float> v;
    if (SoundController* sc = SoundController::Instance())
      for (AudioSource* s : sc->Sources())
        if (s->GetClip() == clip && s->IsPlaying()) v.push_back(s->GetVolume());
    return v;
  }
  // The z check makes sure the effect lands on the plane z = 0 and not at the camera's depth of
  // -10.
  static void ExpectAt(const ParticleSystem* p, float x, float y, const char* what) {
    const Vec3 w = p->GameObject()->Position();
    EXPECT_NEAR(w.x, x, 1e-3) << what;
    EXPECT_NEAR(w.y, y, 1e-3) << what;
    EXPECT_NEAR(w.z, 0, 1e-6) << what;
  }

  TestEngine t;
  ParticleSystem* ptc = nullptr;
  std::shared_ptr<AudioClip> clip = std::make_shared<AudioClip>();
};

TEST_F(ClickParticleTest, ClickBurstsAndClicksOnEachNewTouchOnly) {
  Make(ClickParticle::MouseAction::CLICK, false);
  // The effect has a rate of 30 a second; with the multiplier at 0 the particles counted below
  // come from bursts alone.
  EXPECT_EQ(ptc->emissionRateMultiplier, 0) << "the first frame switches the effect's own rate off";
  EXPECT_FALSE(ptc->IsPlaying());

  Pointer(Kind::Down, Screen(2, 1));
  ExpectAt(ptc, 2, 1, "moved to the touch");
  EXPECT_TRUE(ptc->IsPlaying());
  EXPECT_GT(ptc->ParticleCount(), 0);
  ASSERT_EQ(Clicks().size(), 1u);
  EXPECT_NEAR(Clicks()[0], 0.02f, 1e-6);

  // Dragging and holding do nothing more.
  for (int i = 0; i < 5; ++i) Pointer(Kind::Move, Screen(-3.0f + i, -2));
  ExpectAt(ptc, 2, 1, "a drag does not move it");
  EXPECT_EQ(Clicks().size(), 1u);
  Pointer(Kind::Up, Screen(1, -2));

  // A new touch while the first burst is still visible and its cycle still runs: a burst of its own.
  ASSERT_GT(ptc->ParticleCount(), 0);
  // Both conditions must hold here, or the next touch would not test a restart during a running
  // cycle.
  ASSERT_TRUE(ptc->IsEmitting());
  Pointer(Kind::Down, Screen(-4, 0.5f));
  ExpectAt(ptc, -4, 0.5f, "the second touch");
  EXPECT_EQ(Clicks().size(), 2u) << "one more overlapping click";
  EXPECT_EQ(ptc->emissionRateMultiplier, 0);
  EXPECT_EQ(ptc->ParticleCount(), 16) << "two bursts of 8: one for each touch";
  Pointer(Kind::Up, Screen(-4, 0.5f));

  // A double tap: the second touch comes within 0.3 s of the first.
  Pointer(Kind::Down, Screen(0, 0));
  Pointer(Kind::Up, Screen(0, 0));
  t.Seconds(0.15);
  Pointer(Kind::Down, Screen(1, 0));
  // 4 x 8 = 32 also means that no particle of the earlier bursts has died yet; a longer wait above
  // could break this count.
  EXPECT_EQ(ptc->ParticleCount(), 32) << "four touches, four bursts";
  EXPECT_EQ(Clicks().size(), 4u);
}

TEST_F(ClickParticleTest, ClickWithEffectsOffStillBurstsAndClicksSilently) {
  // The switch is turned off before the component exists. A click still takes a source and plays,
  // but at volume 0, so the list has one entry.
  GameEnvironment::Instance().SetIsSFX(false);
  Make(ClickParticle::MouseAction::CLICK, false);
  Pointer(Kind::Down, Screen(0, 0));
  EXPECT_TRUE(ptc->IsPlaying());
  ASSERT_EQ(Clicks().size(), 1u);
  EXPECT_EQ(Clicks()[0], 0);
}

TEST_F(ClickParticleTest, MoveTrailFollowsTheFingerAndStopsOnRelease) {
  Make(ClickParticle::MouseAction::MOVE, true);
  ExpectAt(ptc, 0, 0, "where the scene put it");
  EXPECT_EQ(ptc->emissionRateMultiplier, 0);

  Pointer(Kind::Down, Screen(1, 1));
  // The press alone is not enough to start the trail: the multiplier stays 0 until a move event
  // arrives.
  EXPECT_EQ(ptc->emissionRateMultiplier, 0) << "a touch without movement emits nothing";
  ExpectAt(ptc, 0, 0, "not moved by the touch alone");

  Pointer(Kind::Move, Screen(2, 1));
  EXPECT_EQ(ptc->emissionRateMultiplier, 20);
  ExpectAt(ptc, 2, 1, "follows the finger");
  Pointer(Kind::Move, Screen(3, -1));
  ExpectAt(ptc, 3, -1, "and again");

  // Resting after a move keeps the trail on at the last point.
  const int before = ptc->ParticleCount();
  // Frames without any event: the finger is still down, so the trail must keep emitting where it
  // last was.
  for (int i = 0; i < 30; ++i) t.Frames(1);
  EXPECT_EQ(ptc->emissionRateMultiplier, 20);
  ExpectAt(ptc, 3, -1, "rests");
  EXPECT_GT(ptc->ParticleCount(), before);

  Pointer(Kind::Up, Screen(3, -1));
  EXPECT_EQ(ptc->emissionRateMultiplier, 0);
  // Release sets the multiplier back to 0 but leaves the system playing, so a later move can emit
  // again without a restart.
  EXPECT_TRUE(ptc->IsPlaying()) << "the trail never stops the effect itself";
  EXPECT_TRUE(Clicks().empty()) << "no sound in MOVE mode";
}

}  // namespace
}  // namespace bt
