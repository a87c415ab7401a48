/*
 * Tests ClipAnimation, which plays named clips on an object and its children, together with clip
 * loading and curve evaluation. Ramp and Rig give a child whose x runs evenly from 0 to 10, so its
 * position after stepping the engine shows the clip's time directly. Later tests parse clips from
 * JSON, either inline or from files that the ClipFiles fixture writes, and cover relative clips,
 * sharing and error messages. The last test evaluates a curve on its own, without an engine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "AnimTestSupport.h"
#include "platform/anim/ClipAnimation.h"

namespace bt {
namespace {

using test::AnimTestGraphic;
using test::TestEngine;

// For values that should come out nearly exact. Checks where frame steps add up to a moving
// position use wider margins.
constexpr float kEps = 1e-3f;

// One second, x of the child "arm" from 0 to 10.
std::shared_ptr<AnimationClip> Ramp(const std::string& name, WrapMode wrap, float length = 1) {
  auto c = std::make_shared<AnimationClip>();
  c->name = name;
  c->length = length;
  c->wrapMode = wrap;
  ClipCurve curve;
  curve.path = "arm";
  curve.property = ClipProperty::PositionX;
  // The second key sits at the clip's length, so x reaches 10 at the end whatever the length: a
  // 2-second ramp is at 2.5 after half a second.
  curve.curve = AnimationCurve({{0, 0}, {length, 10}}, AnimationCurve::Mode::Linear);
  c->curves.push_back(curve);
  return c;
}

// A root with one child. The child's name must match the path in Ramp's curve, which is looked up
// from the object that holds the ClipAnimation.
struct Rig {
  SceneObject* root;
  SceneObject* arm;
  ClipAnimation* ani;
  explicit Rig(Engine& e) {
    root = e.CreateObject("animal");
    arm = e.CreateObject("arm", root);
    ani = root->AddComponent<ClipAnimation>();
  }
  float X() const { return arm->LocalPosition().x; }
};

TEST(ClipAnimation, WrapModesDecideWhatHappensAtTheEnd) {
  // Each row: wrap mode, seconds played, expected x, still playing.
  const struct {
    WrapMode wrap;
    double seconds;
    float x;
    bool playing;
  } rows[] = {
      {WrapMode::Once, 0.5, 5, true},          {WrapMode::Once, 1.5, 10, false},
      {WrapMode::Loop, 1.25, 2.5f, true},      {WrapMode::Loop, 3.75, 7.5f, true},
      {WrapMode::ClampForever, 1.5, 10, true}, {WrapMode::ClampForever, 30, 10, true},
      {WrapMode::PingPong, 1.25, 7.5f, true},  {WrapMode::PingPong, 2.5, 5, true},
  };
  // Loop at 3.75 seconds is 0.75 into its fourth cycle, so x is 7.5. PingPong at 1.25 is a quarter
  // of the way back, also 7.5, and at 2.5 it is halfway forward again, at 5. Once and ClampForever
  // both rest at 10, but only ClampForever still counts as playing.
  for (auto& r : rows) {
    TestEngine t;
    Rig rig(*t);
    rig.ani->AddClip(Ramp("walk", r.wrap));
    ASSERT_TRUE(rig.ani->Play("walk"));
    t.Seconds(r.seconds);
    EXPECT_NEAR(rig.X(), r.x, 0.02f) << "wrap " << static_cast<int>(r.wrap) << " after " << r.seconds;
    EXPECT_EQ(rig.ani->IsPlaying(), r.playing) << "wrap " << static_cast<int>(r.wrap) << " after " << r.seconds;
    EXPECT_EQ(rig.ani->IsPlaying("walk"), r.playing);
  }
}

TEST(ClipAnimation, SpeedScalesTimeAndZeroFreezesOnTheFrameShown) {
  TestEngine t;
  Rig rig(*t);
  rig.ani->AddClip(Ramp("idle", WrapMode::Loop, 2));
  rig.ani->SetDefaultClip("idle");
  AnimationState* idle = rig.ani->GetState("idle");
  ASSERT_NE(idle, nullptr);
  // Moved far away first, so that reading 0 below proves a clip at speed 0 still writes its pose.
  rig.arm->SetLocalPosition(Vec3(99, 0, 0));
  // Held at its first frame: speed 0, time 0, played.
  idle->speed = 0;
  idle->time = 0;
  // Play without a name plays the default clip set above.
  ASSERT_TRUE(rig.ani->Play());
  t.Seconds(1);
  EXPECT_NEAR(rig.X(), 0, kEps);
  EXPECT_NEAR(idle->time, 0, kEps);
  EXPECT_TRUE(rig.ani->IsPlaying());
  idle->speed = 0.5f;
  t.Seconds(1);
  // One second at half speed is 0.5 of clip time, a quarter of the 2-second clip, which puts x at
  // 2.5.
  EXPECT_NEAR(idle->time, 0.5f, kEps);
  EXPECT_NEAR(idle->NormalizedTime(), 0.25f, kEps);
  EXPECT_NEAR(rig.X(), 2.5f, 0.02f);
  idle->speed = 2;
  t.Seconds(1);
  // 0.5 plus 2 seconds of clip time is 2.5, which wraps to 0.5 in a 2-second loop.
  EXPECT_NEAR(idle->time, 0.5f, 0.01f) << "a loop keeps its time within one cycle";
}

TEST(ClipAnimation, PlayStopsTheOthersAndRestartsOnlyWhatHasStopped) {
  TestEngine t;
  Rig rig(*t);
  rig.ani->AddClip(Ramp("idle", WrapMode::Loop, 2));
  rig.ani->AddClip(Ramp("happy", WrapMode::Once));
  EXPECT_EQ(rig.ani->GetClipCount(), 2);
  EXPECT_EQ(rig.ani->GetState("rhythm"), nullptr);
  // An unknown name is refused with false.
  EXPECT_FALSE(rig.ani->Play("rhythm"));

  rig.ani->Play("idle");
  t.Seconds(0.5);
  rig.ani->Play("happy");
  EXPECT_FALSE(rig.ani->IsPlaying("idle"));
  EXPECT_NEAR(rig.ani->GetState("idle")->time, 0, kEps) << "a stopped clip is rewound";
  t.Seconds(0.5);
  rig.ani->Play("happy");  // already playing: goes on
  t.Seconds(0.25);
  // 0.5 and 0.25 seconds add up. Had the second Play restarted the clip, the time would be 0.25.
  EXPECT_NEAR(rig.ani->GetState("happy")->time, 0.75f, kEps);
  t.Seconds(0.5);
  EXPECT_FALSE(rig.ani->IsPlaying());
  EXPECT_NEAR(rig.X(), 10, kEps) << "a finished clip leaves its last frame";
  rig.ani->Play("happy");  // ended: from the start again
  t.Frames(1);
  EXPECT_NEAR(rig.X(), 10.0f / 60, 0.01f);
  rig.ani->Stop();
  EXPECT_FALSE(rig.ani->IsPlaying());
  t.Seconds(0.5);
  EXPECT_NEAR(rig.X(), 10.0f / 60, 0.01f) << "stopped clips leave the pose alone";
}

TEST(ClipAnimation, AClipLastsItsLengthFromTheFramePlayIsCalled) {
  TestEngine t;
  Rig rig(*t);
  rig.ani->AddClip(Ramp("hi", WrapMode::Once, 0.5f));
  rig.ani->Play("hi");
  int frames = 0;
  // The limit of 100 frames keeps a clip that never ends from hanging the test.
  while (rig.ani->IsPlaying() && frames < 100) {
    t.Frames(1);
    ++frames;
  }
  // Half a second at 60 frames per second is 30 frames, so the first frame after Play already
  // counts towards the clip.
  EXPECT_EQ(frames, 30);
}

TEST(ClipAnimation, AnimatesSpritesColoursAndActiveFlagsOfChildren) {
  TestEngine t;
  auto open = std::make_shared<Sprite>();
  open->name = "eye_open";
  auto closed = std::make_shared<Sprite>();
  closed->name = "eye_closed";
  // The resolver is set for the whole class and captures local variables by reference, so it must
  // not stay in place after this test.
  AnimationClip::SetSpriteResolver([&](std::string_view ref) -> std::shared_ptr<const Sprite> {
    if (ref == "Atlas/Animals#eye_open") return open;
    if (ref == "Atlas/Animals#eye_closed") return closed;
    return nullptr;
  });
  std::string err;
  auto clip = AnimationClip::FromJson(Json::parse(R"({"name": "blink", "wrap": "loop", "length": 2, "curves": [
      {"path": "head/eye", "property": "sprite", "keys": [[0, "Atlas/Animals#eye_open"], [1.5, "Atlas/Animals#eye_closed"]]},
      {"path": "head/eye", "property": "color.a", "keys": [[0, 1], [2, 0]]},
      {"path": "head/eye", "property": "color.g", "keys": [[0, 0.5]]},
      {"path": "zzz", "property": "active", "keys": [[0, false], [1, true]]},
      {"path": "head", "property": "localEulerAngles.z", "keys": [[0, 0], [1, 10], [2, 0]], "interp": "smooth"},
      {"path": "head/missing", "property": "localScale", "keys": [[0, 2]]}]})"),
                                      "blink.anim.json", "", &err);
  // Removed as soon as parsing is done and before the ASSERT, which could leave the function
  // early. The clip has its sprites by now and no longer needs the resolver.
  AnimationClip::SetSpriteResolver(nullptr);
  ASSERT_NE(clip, nullptr) << err;
  EXPECT_FLOAT_EQ(clip->length, 2);

  // No object is built for the curve on "head/missing"; the remaining curves must play all the
  // same.
  SceneObject* root = t->CreateObject("bear");
  SceneObject* head = t->CreateObject("head", root);
  SceneObject* eye = t->CreateObject("eye", head);
  SceneObject* zzz = t->CreateObject("zzz", root);
  auto* g = eye->AddComponent<AnimTestGraphic>();
  g->color = Color(1, 1, 1, 1);
  auto* ani = root->AddComponent<ClipAnimation>();
  ani->AddClip(clip);
  ani->Play("blink");
  // Sample applies the pose at once, so the first keys can be checked before a frame has run.
  ani->Sample();
  EXPECT_EQ(g->sprite, open);
  EXPECT_FALSE(zzz->ActiveSelf());
  t.Seconds(1.1);
  EXPECT_TRUE(zzz->ActiveSelf());
  // At 1.1 of 2 seconds alpha has fallen to 1 - 0.55 = 0.45. The sprite does not blend: it stays
  // at its first key until 1.5 seconds.
  EXPECT_NEAR(g->color.a, 0.45f, 0.01f);
  EXPECT_NEAR(g->color.g, 0.5f, kEps);
  EXPECT_NEAR(g->color.r, 1, kEps) << "other channels are kept";
  EXPECT_EQ(g->sprite, open);
  t.Seconds(0.65);
  EXPECT_EQ(g->sprite, closed);
  // At 1.75 seconds, three quarters of the way from 10 to 0, smooth easing has covered 0.84375 of
  // the drop and leaves 1.5625. A straight line would give 2.5.
  EXPECT_NEAR(head->LocalEulerAngles().z, 1.5625f, 0.15f) << "smooth, flat at the keys";
  t.Seconds(0.5);
  EXPECT_EQ(g->sprite, open) << "looped back to the first key";
  EXPECT_FALSE(zzz->ActiveSelf());
}

TEST(ClipAnimation, RelativeClipsMoveEachRigAboutItsOwnRestPose) {
  TestEngine t;
  std::string err;
  auto nod =
      AnimationClip::FromJson(Json::parse(R"({"name": "nod", "relative": true, "wrap": "loop", "length": 2, "curves": [
      {"path": "head", "property": "localPosition.y", "keys": [[0, 0], [1, 0.5], [2, 0]]},
      {"path": "head", "property": "localScale", "keys": [[0, 1], [1, 2], [2, 1]]},
      {"path": "head", "property": "localEulerAngles.z", "keys": [[0, 0], [1, 90], [2, 0]], "relative": false}]})"),
                              "nod.anim.json", "", &err);
  ASSERT_NE(nod, nullptr) << err;
  // The same curves under another name, so that switching between the two clips can reveal a
  // change of rest pose.
  auto blink = std::make_shared<AnimationClip>(*nod);
  blink->name = "blink";
  struct Animal {
    SceneObject* head;
    ClipAnimation* ani;
  };
  // Gives each animal its own head height and scale, and a 30 degree tilt that the absolute
  // rotation curve has to override.
  auto make = [&](float headY, float headScale) {
    SceneObject* root = t->CreateObject("animal");
    SceneObject* head = t->CreateObject("head", root);
    head->SetLocalPosition(Vec3(0, headY, 0));
    head->SetLocalScale(Vec3(headScale));
    head->SetLocalEulerAngles(Vec3(0, 0, 30));
    auto* ani = root->AddComponent<ClipAnimation>();
    ani->AddClip(nod);
    ani->AddClip(blink);
    return Animal{head, ani};
  };
  Animal bear = make(1.0f, 1.0f), rabbit = make(2.0f, 0.5f);
  bear.ani->Play("nod");
  rabbit.ani->Play("nod");
  t.Seconds(1);
  // Relative positions are added and relative scales multiplied: the rabbit's head goes to 2 + 0.5
  // = 2.5 and its scale to 0.5 * 2 = 1. The absolute rotation is 90, not 30 + 90.
  EXPECT_NEAR(bear.head->LocalPosition().y, 1.5f, 0.01f);
  EXPECT_NEAR(rabbit.head->LocalPosition().y, 2.5f, 0.01f);
  EXPECT_NEAR(rabbit.head->LocalScale().x, 1.0f, 0.01f);
  EXPECT_NEAR(rabbit.head->LocalEulerAngles().z, 90, 0.5f) << "an absolute curve in a relative clip";
  // Switching clips mid-way keeps the pose the first clip started from; so does a copy taken now.
  SceneObject* copy = t->Instantiate(rabbit.head->Parent());
  rabbit.ani->Play("blink");
  t.Frames(1);
  // The head was at 2.5 when the clips were switched. Taking that as the new rest pose would give
  // about 2.51 instead of 2.01, and repeated switches would make the animal drift.
  EXPECT_NEAR(rabbit.head->LocalPosition().y, 2.0f + 0.5f / 60, 0.01f);
  auto* copied = copy->GetComponent<ClipAnimation>();
  // The copy was made while the head was raised to 2.5, yet it must move about the rest height of
  // 2 as well.
  copied->Play("blink");
  t.Frames(1);
  EXPECT_NEAR(copy->FindChild("head")->LocalPosition().y, 2.0f + 0.5f / 60, 0.01f);
}

// Points the engine's resources at the test's own directory, so a reference such as
// "Animal/Clips/idle" finds the file written there.
class ClipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created first because std::ofstream does not make missing directories.
    std::filesystem::create_directories(t.dir / "Animal" / "Clips");
    t->GetResources().SetRoot(t.dir);
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // template loads it.
  void Write(const std::string& path, const std::string& text) { std::ofstream(t.dir / path) << text; }
  TestEngine t;
};

TEST_F(ClipFiles, AnimalsShareClipFilesAndKeepTheirOwnStates) {
  Write("Animal/Clips/idle.anim.json", R"({"wrap": "loop", "curves": [
      {"path": "body/head", "property": "localPosition.y", "keys": [[0, 0], [1, 1], [2, 0]]}]})");
  // Neither wrap mode nor length is given, so the clip plays once and lasts until its last key, at
  // 0.5 seconds. The idle file has no name either and is known by its file name.
  Write("Animal/Clips/happy.anim.json", R"({"name": "happy", "curves": [
      {"path": "body", "property": "localScale.y", "keys": [[0, 1], [0.5, 1.2]]}]})");
  const std::string animal = R"({"root": {"name": "bear", "components": [
      {"type": "ClipAnimation", "clips": ["Animal/Clips/idle", "Animal/Clips/happy",
        {"name": "wave", "length": 1, "curves": [{"path": "body", "property": "localEulerAngles.z", "keys": [[0, 0], [1, 30]]}]}],
       "defaultClip": "idle"}],
      "children": [{"name": "body", "children": [{"name": "head"}]}]}})";
  SceneObject* a = test::BuildTemplate(animal, "bear.json");
  SceneObject* b = test::BuildTemplate(animal, "bear.json");
  ASSERT_TRUE(t.log.empty()) << t.log.front();
  auto* aa = a->GetComponent<ClipAnimation>();
  auto* ba = b->GetComponent<ClipAnimation>();
  EXPECT_EQ(aa->GetClipCount(), 3);
  EXPECT_EQ(aa->GetClip("idle"), ba->GetClip("idle")) << "one clip file, loaded once";
  // A clip written inside the template belongs to each animal separately, unlike one loaded from a
  // file.
  EXPECT_NE(aa->GetClip("wave"), ba->GetClip("wave"));
  EXPECT_EQ(aa->GetState("idle")->EffectiveWrapMode(), WrapMode::Loop);
  EXPECT_EQ(aa->GetState("happy")->EffectiveWrapMode(), WrapMode::Once);
  EXPECT_FLOAT_EQ(aa->GetState("happy")->Length(), 0.5f);

  // Played automatically; each at its own speed.
  ba->GetState("idle")->speed = 0.5f;
  t.Seconds(1);
  // The default clip started without a call to Play. After 1 second the first animal is at the key
  // of height 1, and the second, at half speed, is halfway there.
  EXPECT_NEAR(a->FindChild("body/head")->LocalPosition().y, 1, 0.02f);
  EXPECT_NEAR(b->FindChild("body/head")->LocalPosition().y, 0.5f, 0.02f);

  // Changing the shared clip's wrap mode reaches every state that follows the clip.
  aa->GetClip("happy")->wrapMode = WrapMode::ClampForever;
  aa->Play("happy");
  t.Seconds(1);
  // The clip lasts 0.5 seconds, so still playing after 1 second shows that the new wrap mode took
  // effect.
  EXPECT_TRUE(aa->IsPlaying("happy"));
  EXPECT_EQ(ba->GetState("happy")->EffectiveWrapMode(), WrapMode::ClampForever);

  // A copy of a live character animates its own parts.
  SceneObject* c = t->Instantiate(a);
  auto* ca = c->GetComponent<ClipAnimation>();
  ca->Play("wave");
  t.Seconds(0.5);
  // Halfway through the 1-second wave the copy's body is at 15 degrees, and the original's has not
  // turned.
  EXPECT_NEAR(c->FindChild("body")->LocalEulerAngles().z, 15, 0.2f);
  EXPECT_NEAR(a->FindChild("body")->LocalEulerAngles().z, 0, kEps);
}

TEST_F(ClipFiles, BrokenClipsAreReportedWithFileAndReason) {
  Write("Animal/Clips/bad.anim.json",
        R"({"curves": [{"path": "x", "property": "localPosition.w", "keys": [[0, 1]]}]})");
  // Cut off in the middle of the list, so parsing itself fails.
  Write("Animal/Clips/worse.anim.json", R"({"curves": [)");
  const struct {
    const char* clips;
    const char* expect;
  } rows[] = {
      {R"(["Animal/Clips/bad"])", "unknown property 'localPosition.w'"},
      {R"(["Animal/Clips/worse"])", "bad JSON"},
      {R"(["Animal/Clips/none"])", "not found"},
      {R"([{"name": "a", "curves": [{"property": "active", "keys": [[1, true], [0, false]]}]}])", "times must"},
      {R"([{"name": "a", "wrap": "sometimes"}])", "wrap mode"},
      {R"([{"curves": []}])", "a clip needs a name"},
      {R"([{"name": "a", "curves": [{"property": "sprite", "keys": [[0, "Atlas/Gone#eye"]]}]}])",
       "atlas not found: 'Atlas/Gone'"},
      // Beyond float range a length or a key would play as infinity.
      {R"([{"name": "a", "length": 3.5e38, "wrap": "loop"}])", "clip length must be a number from 0 to 1e9"},
      {R"([{"name": "a", "length": 1e308}])", "clip length must be a number from 0 to 1e9"},
      {R"([{"name": "a", "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1e39, 1]]}]}])",
       "key 1: number out of range"},
      {R"([{"name": "a", "curves": [{"property": "active", "keys": [[-1e39, true]]}]}])",
       "key 0: times must be finite"},
  };
  for (auto& r : rows) {
    // One engine serves all the rows here, so the previous row's messages are cleared first.
    t.log.clear();
    SceneObject* o = test::BuildTemplate(
        std::string(R"({"root": {"name": "o", "components": [{"type": "ClipAnimation", "clips": )") + r.clips + "}]}}",
        "zoo.json");
    ASSERT_NE(o, nullptr);
    bool found = false;
    // A broken clip may log more than one line, so the reason is looked for in each of them, while
    // the last line has to name the template file.
    for (auto& line : t.log) found = found || line.find(r.expect) != std::string::npos;
    EXPECT_TRUE(found) << r.clips << " -> " << (t.log.empty() ? "(nothing logged)" : t.log.back());
    EXPECT_NE(t.log.back().find("zoo.json"), std::string::npos) << t.log.back();
    // An object whose clip was refused must still get through a few frames.
    t.Frames(2);
  }
}

// A time that compares false with every key (NaN) must not pick a key past the last one.
TEST(AnimationCurve, TimesOutsideTheKeysGiveTheEndKeys) {
  const AnimationCurve curve({{0, 1}, {1, 2}, {2, 3}}, AnimationCurve::Mode::Linear);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float t;
    float value;
  } rows[] = {{std::numeric_limits<float>::quiet_NaN(), 1}, {-inf, 1}, {inf, 3}, {-1, 1}, {5, 3}, {1.5f, 2.5f}};
  // NaN and times before the first key give 1, times after the last give 3. The time 1.5 lies
  // between keys and checks that ordinary blending still gives 2.5.
  for (const auto& r : rows) EXPECT_FLOAT_EQ(curve.Evaluate(r.t), r.value) << r.t;
}

}  // namespace
}  // namespace bt
