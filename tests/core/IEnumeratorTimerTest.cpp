#include "core/IEnumeratorTimer.h"

#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "support/TestEngine.h"
#include "platform/engine/Behaviour.h"

namespace bt {
namespace {

using test::TestEngine;

// Waits on the shared timer from its own task and notes the frame it went on in.
class Waiter : public Behaviour {
 public:
  bool done = false;
  uint64_t endFrame = 0;
  float progress = -1;
  FrameTask Wait(float seconds) {
    co_await IEnumeratorTimer::Instance()->Timer(seconds, &progress);
    done = true;
    endFrame = Engine::Get().FrameCount();
  }
};

class IEnumeratorTimerTest : public ::testing::Test {
 protected:
  IEnumeratorTimerTest() {
    GameEnvironment::ResetForTests();
    waiter = t->CreateObject("waiter")->AddComponent<Waiter>();
  }
  ~IEnumeratorTimerTest() override { GameEnvironment::ResetForTests(); }
  TestEngine t;
  Waiter* waiter = nullptr;
};

TEST_F(IEnumeratorTimerTest, ZeroOrLessEndsWithoutWaitingAFrame) {
  for (float d : {0.0f, -1.0f}) {
    waiter->done = false;
    waiter->StartTask(waiter->Wait(d));
    EXPECT_TRUE(waiter->done) << d;
  }
}

TEST_F(IEnumeratorTimerTest, EndsOneStepAfterReachingItsTimeClamped) {
  t.Frames(1, 30);
  // Step 1 runs now; step k at the end of frame k.
  waiter->StartTask(waiter->Wait(1));
  t.Frames(28, 30);
  EXPECT_LT(waiter->progress, 1.0f);
  t.Frames(1, 30);  // frame 30: 1 s reached at the earliest, not yet gone on
  EXPECT_FALSE(waiter->done);
  t.Frames(2, 30);
  ASSERT_TRUE(waiter->done);
  EXPECT_TRUE(waiter->endFrame == 31 || waiter->endFrame == 32) << waiter->endFrame;
  EXPECT_EQ(waiter->progress, 1.0f);
}

TEST_F(IEnumeratorTimerTest, FollowsTheGameTimeScale) {
  GameEnvironment::Instance().timeScale = 0.5f;
  t.Frames(1);
  waiter->StartTask(waiter->Wait(2));
  t.Seconds(3.9);
  EXPECT_FALSE(waiter->done);
  t.Seconds(0.2);
  EXPECT_TRUE(waiter->done);

  GameEnvironment::Instance().timeScale = 0;
  waiter->done = false;
  waiter->StartTask(waiter->Wait(0.5f));
  t.Seconds(10);
  EXPECT_FALSE(waiter->done);
  EXPECT_EQ(waiter->progress, 0.0f);
  GameEnvironment::Instance().timeScale = 1;
  t.Seconds(0.55);
  EXPECT_TRUE(waiter->done);
}

TEST_F(IEnumeratorTimerTest, SharedObjectIsPerSceneAndWaitsRunOnTheCaller) {
  IEnumeratorTimer* first = IEnumeratorTimer::Instance();
  EXPECT_EQ(first->GameObject()->name, "IENumeratorTimer");
  EXPECT_EQ(IEnumeratorTimer::Instance(), first);
  Ref<IEnumeratorTimer> firstRef = first;

  // A caller kept across loads goes on waiting after the shared object has gone with its scene.
  SceneObject* kept = t->CreateObject("kept");
  t->DontDestroyOnLoad(kept);
  auto* keptWaiter = kept->AddComponent<Waiter>();
  t.Frames(1);
  keptWaiter->StartTask(keptWaiter->Wait(0.5f));
  t->NewScene("Next");
  EXPECT_FALSE(firstRef);
  t.Seconds(0.6);
  EXPECT_TRUE(keptWaiter->done);

  IEnumeratorTimer* second = IEnumeratorTimer::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GameObject()->name, "IENumeratorTimer");
  EXPECT_FALSE(second->GameObject()->GetScene()->Persistent());

  // Stopping the caller's tasks stops its wait.
  keptWaiter->done = false;
  keptWaiter->StartTask(keptWaiter->Wait(0.5f));
  keptWaiter->StopAllTasks();
  t.Seconds(1);
  EXPECT_FALSE(keptWaiter->done);
}

}  // namespace
}  // namespace bt
