/*
 * Follows ParticleInit frame by frame: the first frame sends the effect far away and plays it at a
 * high rate, the second restores its place, rate and play state. Both a playing and a stopped
 * effect are tried.
 */
#include <gtest/gtest.h>

#include "effects/ParticleInit.h"
#include "platform/fx/ParticleSystem.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

TEST(ParticleInit, WarmsUpOutOfSightAndPutsBackAsItWas) {
  TestEngine t;
  for (bool playing : {false, true}) {
    SceneObject* parent = t->CreateObject("Holder");
    parent->SetLocalPosition({10, 0, 0});
    SceneObject* fx = t->CreateObject("Warm", parent);
    fx->SetLocalPosition({1, 2, 0});
    auto* p = fx->AddComponent<ParticleSystem>();
    p->playOnAwake = playing;
    if (!playing) p->Stop();
    p->emissionRateMultiplier = 0.5f;
    fx->AddComponent<ParticleInit>();
    // Adding the component changes nothing yet; the warm-up starts with the next frame.
    EXPECT_EQ(p->IsPlaying(), playing);

    t.Frames(1);
    // The tolerance of 1 is smaller than the parent's offset of 10, so the far position must be
    // set in world space.
    EXPECT_NEAR(fx->Position().x, 999999, 1) << "out of sight, playing " << playing;
    EXPECT_EQ(p->emissionRateMultiplier, 100);
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_GT(p->ParticleCount(), 0) << "it really played";

    t.Frames(1);
    EXPECT_EQ(fx->LocalPosition(), Vec3(1, 2, 0)) << "back at its place, playing " << playing;
    EXPECT_EQ(p->emissionRateMultiplier, 0.5f);
    EXPECT_EQ(p->IsPlaying(), playing);
    if (!playing) { EXPECT_EQ(p->ParticleCount(), 0) << "nothing of the warm-up comes home with it"; }
  }
}

}  // namespace
}  // namespace bt
