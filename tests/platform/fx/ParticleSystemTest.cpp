/*
 * Steps particle systems through simulated time and checks what they emit, how they play, stop and
 * pause, what they draw, and how their settings load and copy. A test takes a quiet system from
 * MakeSystem, or builds one from JSON, sets its fields, calls Play and advances the engine with
 * Frames or Seconds. Particles appear only as frames run, so counts are read after a step. The
 * states differ: IsEmitting covers the emission cycle, IsPlaying ends on Stop or Pause, and
 * IsAlive stays true while particles remain.
 */
#include <gtest/gtest.h>

#include "platform/draw/DrawList.h"
#include "platform/engine/SceneLoader.h"
#include "platform/fx/ParticleSystem.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

// A system on an object that starts inactive, so that play-on-awake does not run before the test's settings.
ParticleSystem* MakeSystem(TestEngine& t, SceneObject* parent = nullptr) {
  SceneObject* o = t->CreateObject("ptc", parent);
  o->SetActive(false);
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->playOnAwake = false;
  // Ten seconds outlasts the time simulated in tests that keep this value, so ParticleCount there
  // equals everything emitted so far.
  ps->startLifetime = 10;
  ps->startSpeed = 0;
  // With no steady rate, a test sees only the bursts or the rate it sets itself.
  ps->rateOverTime = 0;
  o->SetActive(true);
  return ps;
}

// Each row: emission rate multiplier, pool size, particles expected after one second of rate 10/s.
TEST(ParticleEmission, RateTimesMultiplierCappedByPool) {
  const struct {
    float multiplier;
    int max;
    int want;
  } rows[] = {
      {0, 1000, 0}, {1, 1000, 10}, {20, 1000, 200}, {20, 50, 50}, {100, 1000, 1000},
  };
  // The multiplier scales the rate before the pool limits it: 10/s times 20 gives 200 in one
  // second, but a pool of 50 holds it at 50. A system at its limit still counts as playing.
  for (auto r : rows) {
    TestEngine t;
    ParticleSystem* ps = MakeSystem(t);
    ps->rateOverTime = 10;
    ps->emissionRateMultiplier = r.multiplier;
    ps->maxParticles = r.max;
    ps->Play();
    t.Seconds(1);
    // One particle of slack allows for where the last frame falls against the emission interval.
    EXPECT_NEAR(ps->ParticleCount(), r.want, 1) << "multiplier " << r.multiplier << " max " << r.max;
    EXPECT_TRUE(ps->IsPlaying());
  }
}

TEST(ParticleEmission, BurstsIgnoreTheRateMultiplierAndRepeatEachCycle) {
  TestEngine t;
  ParticleSystem* ps = MakeSystem(t);
  ps->emissionRateMultiplier = 0;  // as a touch effect keeps it: only its bursts show
  ps->duration = 0.5f;
  ps->bursts = {{0, 5}, {0.25f, 2}};
  ps->Play();
  t.Frames(1);
  EXPECT_EQ(ps->ParticleCount(), 5);  // the burst at 0 comes on the first frame
  // Past 0.25 s but short of the 0.5 s cycle end, so the second burst adds 2 to the first 5.
  t.Seconds(0.3);
  EXPECT_EQ(ps->ParticleCount(), 7);
  t.Seconds(0.75);  // 1.05 s in: cycles began at 0, 0.5 and 1.0
  EXPECT_EQ(ps->ParticleCount(), 5 + 2 + 5 + 2 + 5);
}

TEST(ParticleEmission, OneShotEndsWhenItsParticlesHaveDied) {
  TestEngine t;
  ParticleSystem* ps = MakeSystem(t);
  ps->looping = false;
  ps->duration = 0.2f;
  // The range must start above 0.3 and end below 0.6: at the first check emission (0.2 s) is over
  // but even the shortest life (0.4 s) is not, and at the second the longest (0.5 s) has run out.
  ps->startLifetime = ParticleRange(0.4f, 0.5f);
  ps->bursts = {{0, 8}};
  ps->Play();
  t.Seconds(0.3);
  EXPECT_FALSE(ps->IsEmitting());
  EXPECT_TRUE(ps->IsPlaying());  // still showing its particles
  EXPECT_EQ(ps->ParticleCount(), 8);
  t.Seconds(0.3);
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_FALSE(ps->IsAlive());
  // A touch after the cycle has ended gives a fresh burst.
  ps->Play();
  t.Frames(1);
  EXPECT_EQ(ps->ParticleCount(), 8);
}

TEST(ParticlePlayback, StopWithChildrenLetsParticlesLiveOut) {
  TestEngine t;
  ParticleSystem* parent = MakeSystem(t);
  ParticleSystem* child = MakeSystem(t, parent->GameObject());
  ParticleSystem* grandchild = MakeSystem(t, child->GameObject());
  for (ParticleSystem* ps : {parent, child, grandchild}) {
    // Longer than the 0.25 s played before Stop, so no particle has died by then: 60/s for 0.25 s
    // gives about 15 in each system, above the 10 required below.
    ps->startLifetime = 0.5f;
    ps->rateOverTime = 60;
  }
  parent->Play();  // with children
  t.Seconds(0.25);
  for (ParticleSystem* ps : {parent, child, grandchild}) ASSERT_TRUE(ps->IsPlaying());
  const int before = grandchild->ParticleCount();
  EXPECT_GT(before, 10);

  parent->Stop();
  t.Frames(1);
  for (ParticleSystem* ps : {parent, child, grandchild}) {
    // Stop ends IsPlaying at once even though particles remain, unlike a one-shot that runs out by
    // itself and keeps IsPlaying true until its last particle dies.
    EXPECT_FALSE(ps->IsPlaying());
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_TRUE(ps->IsAlive());
  }
  EXPECT_LE(grandchild->ParticleCount(), before);
  EXPECT_GT(grandchild->ParticleCount(), 0);
  // Longer than the 0.5 s lifetime, so even a particle born just before Stop is gone.
  t.Seconds(0.6);
  EXPECT_FALSE(parent->IsAlive());  // with children: all have died out

  // Without children only the system itself changes.
  parent->Play();
  // The parent's Play started the child again, so the child still playing shows that false kept
  // Stop from reaching it.
  parent->Stop(false);
  EXPECT_FALSE(parent->IsPlaying());
  EXPECT_TRUE(child->IsPlaying());
}

TEST(ParticlePlayback, PlayAgainKeepsGoingAndPlayAfterStopRestarts) {
  TestEngine t;
  ParticleSystem* ps = MakeSystem(t);
  ps->bursts = {{0, 3}};
  ps->Play();
  t.Seconds(0.5);
  ps->Play();  // already playing: no restart, so no second burst at 0
  t.Frames(1);
  EXPECT_EQ(ps->ParticleCount(), 3);
  EXPECT_GT(ps->Time(), 0.5f);
  ps->Stop();
  ps->Play();
  t.Frames(1);
  // Stop leaves the first 3 particles alive and Play rewinds the clock to 0, so the burst at 0
  // fires again: 3 + 3.
  EXPECT_EQ(ps->ParticleCount(), 6);
  EXPECT_LT(ps->Time(), 0.1f);
}

TEST(ParticlePlayback, PauseFreezesUntilPlayResumes) {
  TestEngine t;
  ParticleSystem* ps = MakeSystem(t);
  ps->rateOverTime = 30;
  // The particles have to move, or the position check below would pass even if the system kept
  // running.
  ps->startSpeed = 2;
  ps->Play();
  t.Seconds(0.5);
  ps->Pause();
  EXPECT_TRUE(ps->IsPaused());
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_TRUE(ps->IsAlive());
  DrawList before, after;
  // About 15 particles exist by now (30/s for 0.5 s), so reading the last quad with back() is
  // valid.
  ps->CollectDraw(before);
  const float time = ps->Time();
  t.Seconds(1);
  ps->CollectDraw(after);
  ASSERT_EQ(after.Quads().size(), before.Quads().size());
  // Element (1, 3) is the vertical translation. Exact equality is meant: a paused system must not
  // advance by even one frame.
  EXPECT_EQ(after.Quads().back().transform.at(1, 3), before.Quads().back().transform.at(1, 3));
  EXPECT_EQ(ps->Time(), time);
  ps->Play();  // resumes where it was rather than starting over
  EXPECT_FALSE(ps->IsPaused());
  t.Frames(1);
  EXPECT_GT(ps->Time(), time);
  // The bound rules out a clock that kept counting through the paused second and jumped on
  // resuming.
  EXPECT_LT(ps->Time(), time + 0.05f);
}

TEST(ParticlePlayback, DeactivationClearsAndPlayOnAwakeRestarts) {
  TestEngine t;
  ParticleSystem* ps = MakeSystem(t);
  // Set after MakeSystem has already activated the object, so it takes effect only at the next
  // activation; the first run needs the explicit Play.
  ps->playOnAwake = true;
  ps->bursts = {{0, 4}};
  ps->Play();
  t.Frames(2);
  ps->GameObject()->SetActive(false);
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_FALSE(ps->IsPlaying());
  ps->Play();  // an inactive system does not play
  EXPECT_FALSE(ps->IsPlaying());
  ps->GameObject()->SetActive(true);
  EXPECT_TRUE(ps->IsPlaying());
  t.Frames(1);
  // Exactly 4 rather than 8, because deactivation discarded the earlier particles instead of
  // letting them live out as Stop does.
  EXPECT_EQ(ps->ParticleCount(), 4);
}

TEST(ParticleDraw, SimulationSpaceDecidesWhetherParticlesFollowTheEmitter) {
  for (ParticleSpace space : {ParticleSpace::Local, ParticleSpace::World}) {
    TestEngine t;
    ParticleSystem* ps = MakeSystem(t);
    ps->simulationSpace = space;
    ps->looping = false;
    ps->duration = 1;
    // A point shape and the helper's zero speed put the particle exactly on the emitter, so the x
    // read back depends only on the simulation space.
    ps->shape = ParticleShape::Point;
    ps->bursts = {{0, 1}};
    ps->startSize = 0.5f;
    ps->alphaOverLifetime = Curve({{0, 1}, {1, 0}});
    ps->sizeOverLifetime = Curve({{0, 1}, {1, 3}});
    ps->GameObject()->SetLocalPosition({2, 0, 0});
    ps->Play();
    // The burst has to fire while the object is still at x = 2; moving it first would make both
    // spaces give 5.
    t.Frames(1);
    ps->GameObject()->SetLocalPosition({5, 0, 0});
    t.Seconds(5);  // half its life of 10 s
    DrawList list;
    ps->CollectDraw(list);
    ASSERT_EQ(list.Quads().size(), 1u);
    const DrawQuad& q = list.Quads()[0];
    EXPECT_FLOAT_EQ(q.transform.at(0, 3), space == ParticleSpace::World ? 2.0f : 5.0f);
    // At half life the alpha curve from 1 to 0 gives 0.5, and the size curve from 1 to 3 gives 2,
    // which scales the start size of 0.5 to 1. The tolerances absorb the extra frame run before
    // the move.
    EXPECT_NEAR(q.color.a, 0.5f, 0.01f);
    EXPECT_NEAR(q.size.x, 0.5f * 2, 0.02f);
    // Local particles too are handed to the draw list in world space, with the emitter's position
    // already applied.
    EXPECT_EQ(q.space, DrawQuad::Space::World);
  }
}

TEST(ParticleData, FieldsLoadFromAFileAndBadValuesAreReported) {
  TestEngine t;
  std::string err;
  // A range may be a [min, max] pair or a single number, and enums are given as numbers. The
  // object "bad" holds a negative burst time, a range whose minimum exceeds its maximum, and curve
  // keys whose times run backwards. Such values do not make the template fail to parse; they are
  // reported in the log, by object and field.
  auto file = Template::FromText(R"({"objects": [{"name": "sparkle", "components": [{"type": "ParticleSystem",
      "playOnAwake": false, "looping": false, "duration": 1.5, "startLifetime": [0.5, 1], "startSize": 0.3,
      "startColor": "#ffcc00", "shape": 1, "shapeRadius": 2, "rateOverTime": 0, "maxParticles": 60,
      "simulationSpace": 1, "bursts": [{"time": 0, "count": 30}], "alphaOverLifetime": [[0, 1], [1, 0]],
      "sortingOrder": 7}]},
      {"name": "bad", "components": [{"type": "ParticleSystem", "bursts": [{"time": -1, "count": 3}],
      "startLifetime": [2, 1], "alphaOverLifetime": [[0.5, 1], [0.2, 0]]}]}]})",
                                 "fx.json", &err);
  ASSERT_TRUE(file) << err;
  SceneLoader::BuildScene(*file);
  auto* ps = t->Find("sparkle")->GetComponent<ParticleSystem>();
  ASSERT_TRUE(ps);
  EXPECT_FALSE(ps->looping);
  EXPECT_FLOAT_EQ(ps->startLifetime.min, 0.5f);
  EXPECT_FLOAT_EQ(ps->startLifetime.max, 1.0f);
  EXPECT_EQ(ps->shape, ParticleShape::Circle);
  EXPECT_EQ(ps->simulationSpace, ParticleSpace::World);
  ASSERT_EQ(ps->bursts.size(), 1u);
  EXPECT_EQ(ps->bursts[0].count, 30);
  EXPECT_FALSE(ps->IsPlaying());
  ps->Play();
  t.Frames(1);
  EXPECT_EQ(ps->ParticleCount(), 30);
  for (const char* field : {"bursts", "startLifetime", "alphaOverLifetime"})
    EXPECT_TRUE(t.Logged(std::string("object 'bad' field 'ParticleSystem.") + field + "'")) << field;
}

TEST(ParticleData, ACopyKeepsEverySettingAndStartsWithoutParticles) {
  TestEngine t;
  ParticleSystem* ps = MakeSystem(t);
  ps->looping = false;
  ps->duration = 2.5f;
  ps->startLifetime = ParticleRange(1, 2);
  ps->startSpeed = ParticleRange(3, 4);
  ps->startSize = 0.25f;
  ps->startColor = {0.5f, 0.25f, 1, 0.75f};
  ps->gravity = 9;
  ps->maxParticles = 77;
  ps->simulationSpace = ParticleSpace::World;
  ps->shape = ParticleShape::Circle;
  ps->shapeRadius = 3;
  ps->shapeAngle = 40;
  ps->rateOverTime = 12;
  // Cancels the rate of 12, leaving the burst at 0.5 s as the only source of particles.
  ps->emissionRateMultiplier = 0;
  ps->bursts = {{0.5f, 9}};
  ps->sizeOverLifetime = Curve({{0, 2}, {1, 0}});
  ps->alphaOverLifetime = Curve::Constant(0.5f);
  ps->sortingOrder = 5;
  ps->Play();
  t.Seconds(0.6);
  // The source must hold live particles here, or the copy's zero count would prove nothing. All 9
  // remain, since the shortest lifetime is 1 s and they are only about 0.1 s old.
  ASSERT_EQ(ps->ParticleCount(), 9);
  auto* c = t->Instantiate(ps->GameObject())->GetComponent<ParticleSystem>();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ParticleCount(), 0);
  EXPECT_FALSE(c->IsPlaying());  // play-on-awake is off
  EXPECT_EQ(c->looping, false);
  EXPECT_EQ(c->duration, 2.5f);
  EXPECT_EQ(c->startLifetime.max, 2.0f);
  EXPECT_EQ(c->startSpeed.min, 3.0f);
  EXPECT_EQ(c->startSize.min, 0.25f);
  EXPECT_EQ(c->startColor, ps->startColor);
  EXPECT_EQ(c->gravity, 9.0f);
  EXPECT_EQ(c->maxParticles, 77);
  EXPECT_EQ(c->simulationSpace, ParticleSpace::World);
  EXPECT_EQ(c->shape, ParticleShape::Circle);
  EXPECT_EQ(c->shapeRadius, 3.0f);
  EXPECT_EQ(c->shapeAngle, 40.0f);
  EXPECT_EQ(c->rateOverTime, 12.0f);
  EXPECT_EQ(c->emissionRateMultiplier, 0.0f);
  ASSERT_EQ(c->bursts.size(), 1u);
  EXPECT_EQ(c->bursts[0].count, 9);
  // Halfway along the copied curve from 2 to 0.
  EXPECT_EQ(c->sizeOverLifetime.Evaluate(0.5f), 1.0f);
  EXPECT_EQ(c->alphaOverLifetime.Evaluate(0.9f), 0.5f);
  EXPECT_EQ(c->sortingOrder, 5);
}

}  // namespace
}  // namespace bt
