/*
 * Tests frame tasks, coroutines that a Behaviour starts and the engine resumes at fixed points of
 * a frame, either when a time is reached or at the end of the frame. Recorder and WaitStarter
 * write each step down with its frame number, so a test can compare the whole course of a task
 * with a list. Further tests end tasks by stopping, destroying, deactivating or unloading and
 * check that nothing resumes. The last test logs one complete frame through probes and engine
 * hooks to fix the order of its phases.
 */
#include <gtest/gtest.h>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

// Records on which frame and in which phase each step of its tasks ran.
class Recorder : public Behaviour {
 public:
  std::vector<std::string> events;
  // Gives entries such as "eof@2", the step and the frame count at that moment. Steps run before
  // the first frame or between two frames carry the number of the last finished frame.
  void Note(const std::string& what) { events.push_back(what + "@" + std::to_string(Engine::Get().FrameCount())); }
  void Update() override {
    // Off by default, so that the event lists of most tests hold task steps alone.
    if (noteUpdates) Note("update");
  }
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
  // Finishes without waiting. The co_return is what makes it a coroutine although it awaits
  // nothing.
  FrameTask Immediate() {
    Note("inner");
    co_return;
  }
  // Awaits one task that ends at once and one that takes time, to compare what each costs the
  // outer task.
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
  // Takes the tag by value, so the coroutine keeps its own copy. A reference would point to the
  // caller's temporary, gone by the time of the first resume.
  FrameTask Forever(std::string tag) {
    for (;;) {
      co_await EndOfFrame();
      Note(tag);
    }
  }
  FrameTask DestroySelf() {
    co_await EndOfFrame();
    Engine::Get().Destroy(GameObject());
    // Writes to a member after Destroy, so the object's memory must last until the task gives
    // control back.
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
  // The wait is due at once, yet it is resumed by the next frame and not inside StartTask.
  r->StartTask(r->Timed(0));
  t.Frames(2);
  EXPECT_EQ(r->events, (std::vector<std::string>{"timed-start@1", "timed-end@2"}));
}

TEST(FrameTask, EndOfFrameWaitResumesAfterUpdatesOfTheSameFrame) {
  TestEngine t;
  auto* r = t->CreateObject("r")->AddComponent<Recorder>();
  r->noteUpdates = true;
  t.Frames(1);
  // Started after frame 1 has ended, so the first end of frame it can meet is that of frame 2.
  r->StartTask(r->EndFrames(2));
  t.Frames(2);
  EXPECT_EQ(r->events, (std::vector<std::string>{"update@1", "update@2", "eof@2", "update@3", "eof@3"}));
}

TEST(FrameTask, NestedWaitOnImmediateTaskCostsNoFrame) {
  TestEngine t;
  auto* r = t->CreateObject("r")->AddComponent<Recorder>();
  t.Frames(1);
  r->StartTask(r->Outer());
  // Checked before another frame runs: StartTask runs the task up to its first real wait, and
  // awaiting a finished task goes straight on.
  EXPECT_EQ(r->events, (std::vector<std::string>{"outer-before@1", "inner@1", "outer-after@1"}));
  t.Seconds(1);
  // The inner wait ends on frame 31 and the outer task goes on in that same frame.
  EXPECT_EQ(r->events.back(), "outer-done@31");
  // Both entries carry frame 31, so the end of a nested task is passed on without losing a frame.
  EXPECT_EQ(r->events[r->events.size() - 2], "inner-done@31");
  EXPECT_EQ(r->RunningTaskCount(), 0u);
}

TEST(FrameTask, StopByNameStopsEveryTaskOfThatNameAndTheirNestedWaits) {
  TestEngine t;
  auto* r = t->CreateObject("r")->AddComponent<Recorder>();
  r->StartTask("a", r->Forever("a1"));
  r->StartTask("a", r->Forever("a2"));
  r->StartTask("b", r->Forever("b"));
  // By now this task is parked inside Inner, half a second from its end. If stopping reached the
  // outer task alone, "inner-done" would appear during the second that follows.
  r->StartTask("a", r->Outer());
  t.Frames(1);
  r->StopTask("a");
  // Drops what was recorded before the stop, so anything left afterwards comes from a task that is
  // still running.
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
  // A Ref turns false once its target is destroyed, so it can be tested when r itself may no
  // longer be used.
  Ref<Recorder> ref(r);
  r->StartTask(r->Timed(0.1));
  sink = &r->events;
  (void)sink;
  t->Destroy(obj);
  // Outside a frame the destruction takes effect at once, while the task is still parked in its
  // 0.1 second wait.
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
  // The first frame's end resumes the task, which destroys its object and waits again. The events
  // went with the object, so the test can look only at the Ref and at Find.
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
  // On an inactive object the call leaves no task behind.
  r->StartTask(r->Forever("y"));
  EXPECT_EQ(r->RunningTaskCount(), 0u);
  obj->SetActive(true);
  t.Frames(2);
  // Activating the object again revives neither the ended task nor the one that was refused.
  EXPECT_TRUE(r->events.empty());
}

// A disabled behaviour's tasks go on running (only its every-frame hook stops), but deactivating its object,
// or an ancestor, ends them as it ends an enabled one's.
TEST(FrameTask, DeactivationEndsTasksOfDisabledBehavioursToo) {
  // The four combinations of enabled or disabled with the object itself or its parent deactivated.
  const struct {
    bool enabled;
    bool viaParent;
  } rows[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (auto row : rows) {
    SCOPED_TRACE(std::string(row.enabled ? "enabled" : "disabled") + (row.viaParent ? ", parent deactivated" : ""));
    TestEngine t;
    auto* parent = t->CreateObject("parent");
    auto* obj = t->CreateObject("r", parent);
    auto* r = obj->AddComponent<Recorder>();
    r->StartTask(r->Forever("x"));
    // Comes after the start, so the disabled rows also show that disabling leaves a running task
    // alone.
    r->SetEnabled(row.enabled);
    t.Frames(1);
    ASSERT_EQ(r->events.size(), 1u) << "tasks run whether the behaviour is enabled or not";
    (row.viaParent ? parent : obj)->SetActive(false);
    EXPECT_EQ(r->RunningTaskCount(), 0u);
    (row.viaParent ? parent : obj)->SetActive(true);
    t.Frames(2);
    // Still the one event from before: two more frames after reactivation add nothing, so the task
    // was ended and not paused.
    EXPECT_EQ(r->events.size(), 1u);
  }
}

TEST(FrameTask, SceneUnloadEndsItsTasksButKeepsThoseOfKeptObjects) {
  TestEngine t;
  auto* gone = t->CreateObject("gone")->AddComponent<Recorder>();
  auto* keptObj = t->CreateObject("kept");
  auto* kept = keptObj->AddComponent<Recorder>();
  // Must come before the new scene, or the object would be unloaded with the old one.
  t->DontDestroyOnLoad(keptObj);
  gone->StartTask(gone->Forever("g"));
  kept->StartTask(kept->Forever("k"));
  Ref<Recorder> goneRef(gone);
  t->NewScene("next");
  t.Frames(2);
  EXPECT_FALSE(goneRef);
  // One event for each of the two frames: the task crossed the scene change without missing or
  // repeating a step.
  EXPECT_EQ(kept->events.size(), 2u);
  EXPECT_EQ(t->Find("kept"), keptObj);
}

// A timed wait never ends in the frame it began, wherever in that frame it began; each row: where the task
// starts its zero-second wait, and the frame it ends on.
class WaitStarter : public Behaviour {
 public:
  std::vector<std::string> events;
  // Chooses the hook that starts the wait. It is read in Start and Update, so it has to be set
  // before the first frame.
  std::string startIn;
  void Note(const std::string& what) { events.push_back(what + "@" + std::to_string(Engine::Get().FrameCount())); }
  FrameTask Zero() {
    Note("wait");
    co_await Seconds(0);
    Note("end");
  }
  // Reaches Zero from within the end-of-frame phase, after that frame's timed waits have already
  // been handled.
  FrameTask AtEndOfFrame() {
    co_await EndOfFrame();
    co_await Zero();
  }
  void Start() override {
    if (startIn == "start") StartTask(Zero());
  }
  void Update() override {
    // The test for frame 2 starts the task once; without it every update would start another.
    if (startIn == "update" && Engine::Get().FrameCount() == 2) StartTask(Zero());
    if (startIn == "end-of-frame" && Engine::Get().FrameCount() == 2) StartTask(AtEndOfFrame());
  }
};

TEST(FrameTask, ATimedWaitEndsNoEarlierThanTheNextFrame) {
  const struct {
    const char* startIn;
    const char* begins;
    const char* ends;
  } rows[] = {
      {"start", "wait@1", "end@2"},
      {"update", "wait@2", "end@3"},
      {"end-of-frame", "wait@2", "end@3"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.startIn);
    TestEngine t;
    auto* w = t->CreateObject("w")->AddComponent<WaitStarter>();
    // Setting this after AddComponent is early enough, because Start runs in the first frame and
    // not when the component is added.
    w->startIn = r.startIn;
    t.Frames(4);
    EXPECT_EQ(w->events, (std::vector<std::string>{r.begins, r.ends}));
  }
}

// The loop's order, every hook and phase of one frame: input, first-frame hooks, every-frame hooks, due
// timed waits, each engine system in turn, drawing, end-of-frame waits, the scene load, then OnDestroy.
std::vector<std::string>* gFrameLog = nullptr;
// Drops the text while no log is set, so hooks that run during set-up or teardown leave no trace.
void Log(const std::string& what) {
  if (gFrameLog) gFrameLog->push_back(what);
}

// The phase is a template parameter, so each phase gets its own component type and one object can
// carry a probe for each.
template <TickPhase P>
class PhaseProbe : public Component {
 public:
  const char* name_ = "";
  TickPhase Phase() const override { return P; }
  void Tick(float) override { Log(name_); }
};

class HookProbe : public Behaviour {
 public:
  void Start() override { Log("Start"); }
  void Update() override { Log("Update"); }
  void OnDestroy() override { Log("OnDestroy"); }
  FrameTask Timed() {
    co_await Seconds(0);
    Log("timed wait");
  }
  FrameTask Late() {
    co_await EndOfFrame();
    Log("end of frame");
  }
};

TEST(FrameOrder, EveryHookAndPhaseOfAFrameInItsPlace) {
  TestEngine t;
  std::vector<std::string> log;
  t->SetInputHook([] { Log("input"); });
  t->SetDrawHook([] { Log("draw"); });
  t->SetSceneLoadedHook([](const std::string& name) { Log("scene load " + name); });
  // Systems are added in the reverse of their order, so that only the loop can put them in it.
  SceneObject* kept = t->CreateObject("kept");
  t->DontDestroyOnLoad(kept);
  // The phase appears in no argument and cannot be deduced, hence the explicit operator() calls
  // below.
  auto add = [&]<TickPhase P>(const char* name) {
    auto* c = kept->AddComponent<PhaseProbe<P>>();
    c->name_ = name;
  };
  add.operator()<TickPhase::Audio>("audio");
  add.operator()<TickPhase::Video>("video");
  add.operator()<TickPhase::Particles>("particles");
  add.operator()<TickPhase::Animator>("animators");
  add.operator()<TickPhase::ClipAnimation>("clip animations");
  add.operator()<TickPhase::Tween>("tweens");
  auto* hooks = kept->AddComponent<HookProbe>();
  // Started before the timed task, yet logged after it: the phase decides the order, not the order
  // of starting.
  hooks->StartTask(hooks->Late());
  hooks->StartTask(hooks->Timed());
  // A second HookProbe, on an object that is not kept. It is why Start and Update appear twice in
  // the log but OnDestroy once, as the kept probe survives the load.
  t->CreateObject("unloaded")->AddComponent<HookProbe>();
  // Only requests the load. The change happens at the end of the coming frame, after the
  // end-of-frame waits.
  t->LoadScene("Next");

  gFrameLog = &log;
  t.Frames(1);
  // Has to be reset before the test ends: log is declared after t and so destroyed first, and a
  // hook running while t is torn down would write into a dead vector.
  gFrameLog = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"input", "Start", "Start", "Update", "Update", "timed wait", "tweens",
                                           "clip animations", "animators", "particles", "video", "audio", "draw",
                                           "end of frame", "scene load Next", "OnDestroy"}));
}

}  // namespace
}  // namespace bt
