#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/TypeRegistry.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

// Records on which frame and in which phase each step of its tasks ran.
class Recorder : public Behaviour {
 public:
  std::vector<std::string> events;
  void Note(const std::string& what) { events.push_back(what + "@" + std::to_string(Engine::Get().FrameCount())); }
  void Update() override { if (noteUpdates) Note("update"); }
  bool noteUpdates = false;

  FrameTask Timed(double s) {
    Note("timed-start");
    co_await Seconds(s);
    Note("timed-end");
  }
  FrameTask EndFrames(int n) {
    for (int i = 0; i < n; ++i) {
      co_await EndOfFrame();
      Note("eof");
    }
  }
  FrameTask Immediate() {
    Note("inner");
    co_return;
  }
  FrameTask Outer() {
    Note("outer-before");
    co_await Immediate();
    Note("outer-after");
    co_await Inner();
    Note("outer-done");
  }
  FrameTask Inner() {
    co_await Seconds(0.5);
    Note("inner-done");
  }
  FrameTask Forever(std::string tag) {
    for (;;) {
      co_await EndOfFrame();
      Note(tag);
    }
  }
  FrameTask DestroySelf() {
    co_await EndOfFrame();
    Engine::Get().Destroy(GameObject());
    Note("after-destroy");  // the task goes on until it returns control
    co_await EndOfFrame();
    Note("never");
  }
};

using test::TestEngine;

TEST(FrameTask, TimedWaitLandsOnFirstFrameAtOrPastItsTime) {
  TestEngine t;
  auto* r = t->CreateObject("r")->AddComponent<Recorder>();
  t.Frames(1);
  r->StartTask(r->Timed(0.5));  // started between frames 1 and 2, at time 1/60
  t.Frames(40);
  // 1/60 + 0.5 = 31/60: reached on frame 31.
  EXPECT_EQ(r->events, (std::vector<std::string>{"timed-start@1", "timed-end@31"}));
}

TEST(FrameTask, ZeroSecondWaitTakesOneFrame) {
  TestEngine t;
  auto* r = t->CreateObject("r")->AddComponent<Recorder>();
  t.Frames(1);
  r->StartTask(r->Timed(0));
  t.Frames(2);
  EXPECT_EQ(r->events, (std::vector<std::string>{"timed-start@1", "timed-end@2"}));
}

TEST(FrameTask, EndOfFrameWaitResumesAfterUpdatesOfTheSameFrame) {
  TestEngine t;
  auto* r = t->CreateObject("r")->AddComponent<Recorder>();
  r->noteUpdates = true;
  t.Frames(1);
  r->StartTask(r->EndFrames(2));
  t.Frames(2);
  EXPECT_EQ(r->events, (std::vector<std::string>{"update@1", "update@2", "eof@2", "update@3", "eof@3"}));
}

TEST(FrameTask, NestedWaitOnImmediateTaskCostsNoFrame) {
  TestEngine t;
  auto* r = t->CreateObject("r")->AddComponent<Recorder>();
  t.Frames(1);
  r->StartTask(r->Outer());
  EXPECT_EQ(r->events, (std::vector<std::string>{"outer-before@1", "inner@1", "outer-after@1"}));
  t.Seconds(1);
  // The inner wait ends on frame 31 and the outer task goes on in that same frame.
  EXPECT_EQ(r->events.back(), "outer-done@31");
  EXPECT_EQ(r->events[r->events.size() - 2], "inner-done@31");
  EXPECT_EQ(r->RunningTaskCount(), 0u);
}

TEST(FrameTask, StopByNameStopsEveryTaskOfThatNameAndTheirNestedWaits) {
  TestEngine t;
  auto* r = t->CreateObject("r")->AddComponent<Recorder>();
  r->StartTask("a", r->Forever("a1"));
  r->StartTask("a", r->Forever("a2"));
  r->StartTask("b", r->Forever("b"));
  r->StartTask("a", r->Outer());
  t.Frames(1);
  r->StopTask("a");
  r->events.clear();
  t.Seconds(1);
  for (auto& e : r->events) EXPECT_EQ(e.substr(0, 2), "b@") << e;
  EXPECT_FALSE(r->IsTaskRunning("a"));
  EXPECT_TRUE(r->IsTaskRunning("b"));
  r->StopAllTasks();
  EXPECT_EQ(r->RunningTaskCount(), 0u);
}

TEST(FrameTask, DestroyedBehaviourNeverResumesAWaitingTask) {
  TestEngine t;
  auto* obj = t->CreateObject("r");
  auto* r = obj->AddComponent<Recorder>();
  std::vector<std::string>* sink = nullptr;
  Ref<Recorder> ref(r);
  r->StartTask(r->Timed(0.1));
  sink = &r->events;
  (void)sink;
  t->Destroy(obj);
  EXPECT_FALSE(ref);
  t.Seconds(0.5);  // would crash under ASan if the task resumed into freed memory
  EXPECT_FALSE(ref);
}

TEST(FrameTask, ObjectDestroyedFromItsOwnTaskIsFreedAfterTheTaskReturns) {
  TestEngine t;
  auto* obj = t->CreateObject("r");
  auto* r = obj->AddComponent<Recorder>();
  Ref<SceneObject> ref(obj);
  r->StartTask(r->DestroySelf());
  t.Frames(3);
  EXPECT_FALSE(ref);
  EXPECT_EQ(t->Find("r"), nullptr);
}

TEST(FrameTask, DeactivationEndsTasksAndInactiveObjectsStartNone) {
  TestEngine t;
  auto* obj = t->CreateObject("r");
  auto* r = obj->AddComponent<Recorder>();
  r->StartTask(r->Forever("x"));
  obj->SetActive(false);
  EXPECT_EQ(r->RunningTaskCount(), 0u);
  r->StartTask(r->Forever("y"));
  EXPECT_EQ(r->RunningTaskCount(), 0u);
  obj->SetActive(true);
  t.Frames(2);
  EXPECT_TRUE(r->events.empty());
}

// A disabled behaviour's tasks go on running (only its every-frame hook stops), but deactivating its object,
// or an ancestor, ends them as it ends an enabled one's.
TEST(FrameTask, DeactivationEndsTasksOfDisabledBehavioursToo) {
  const struct { bool enabled; bool viaParent; } rows[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (auto row : rows) {
    SCOPED_TRACE(std::string(row.enabled ? "enabled" : "disabled") + (row.viaParent ? ", parent deactivated" : ""));
    TestEngine t;
    auto* parent = t->CreateObject("parent");
    auto* obj = t->CreateObject("r", parent);
    auto* r = obj->AddComponent<Recorder>();
    r->StartTask(r->Forever("x"));
    r->SetEnabled(row.enabled);
    t.Frames(1);
    ASSERT_EQ(r->events.size(), 1u) << "tasks run whether the behaviour is enabled or not";
    (row.viaParent ? parent : obj)->SetActive(false);
    EXPECT_EQ(r->RunningTaskCount(), 0u);
    (row.viaParent ? parent : obj)->SetActive(true);
    t.Frames(2);
    EXPECT_EQ(r->events.size(), 1u);
  }
}

TEST(FrameTask, SceneUnloadEndsItsTasksButKeepsThoseOfKeptObjects) {
  TestEngine t;
  auto* gone = t->CreateObject("gone")->AddComponent<Recorder>();
  auto* keptObj = t->CreateObject("kept");
  auto* kept = keptObj->AddComponent<Recorder>();
  t->DontDestroyOnLoad(keptObj);
  gone->StartTask(gone->Forever("g"));
  kept->StartTask(kept->Forever("k"));
  Ref<Recorder> goneRef(gone);
  t->NewScene("next");
  t.Frames(2);
  EXPECT_FALSE(goneRef);
  EXPECT_EQ(kept->events.size(), 2u);
  EXPECT_EQ(t->Find("kept"), keptObj);
}

}  // namespace
}  // namespace bt
