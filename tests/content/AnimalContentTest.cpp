// The animal characters as the asset build makes them: built with the game's content only.
#ifdef BEDTIME_ANIMAL_TESTS

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "animals/AnimationController.h"
#include "platform/anim/Animator.h"
#include "platform/anim/ClipAnimation.h"
#include "platform/draw/SortingGroup.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/engine/Template.h"
#include "platform/engine/SceneObject.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using State = AnimationController::State;

// Ids run from 0 to 19, which are the templates Animal_00 to Animal_19.
constexpr int kAnimals = 20;
const char* const kClips[] = {"idle", "idle2", "sad", "happy", "hi", "rhythm", "sleepy", "sleep", "aMoment"};

// Pads to two digits as the asset names do: 7 gives "07", 12 gives "12".
std::string Two(int id) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", id);
  return buf;
}
std::string TemplatePath(int id) { return "Animal/Characters/Animal_" + Two(id); }

// Every "sprite" value in a template document.
void SpriteRefs(const nlohmann::json& j, std::vector<std::string>& out) {
  // A reference used twice is listed twice, so the size of the list counts uses, not different
  // sprites. A "sprite" value that is not a string is searched like any other value.
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "sprite" && it->is_string()) out.push_back(it->get<std::string>());
      else SpriteRefs(*it, out);
    }
  } else if (j.is_array()) {
    for (const auto& e : j) SpriteRefs(e, out);
  }
}

// Collects every match, so a test can tell one object from several of the same name.
std::vector<SceneObject*> Named(SceneObject* root, const std::string& name) {
  std::vector<SceneObject*> found;
  root->Walk([&](SceneObject& o) {
    if (o.name == name) found.push_back(&o);
  });
  return found;
}

// Gives -1 when the object or its renderer is missing. No real alpha has that value, so a
// comparison with 0 or 1 fails instead of passing by accident.
float Alpha(SceneObject* animal, const std::string& path) {
  SceneObject* o = animal->FindChild(path);
  auto* r = o ? o->GetComponent<SpriteRenderer>() : nullptr;
  return r ? r->GetColor().a : -1.0f;
}
// Relative to the animal's root object; the closing slash lets a part's name be added directly.
const std::string kHead = "rig/body/head/";

class BuiltAnimals : public ::testing::Test {
 protected:
  std::shared_ptr<Template> Load(const std::string& path) { return t->GetResources().Load<Template>(path); }
  // The shared pointer from Load lives until Instantiate has returned, so the template stays in
  // memory while it is copied.
  SceneObject* Make(int id, SceneObject* parent = nullptr) {
    return t->Instantiate(Load(TemplatePath(id)).get(), parent);
  }

  // A new engine for each test, so objects and logged lines do not carry over. Its log is read at
  // the end of several tests, where any line counts as a failure.
  test::TestEngine t;
};

TEST_F(BuiltAnimals, EveryTemplateIsACompleteCharacter) {
  for (int id = 0; id < kAnimals; ++id) {
    SCOPED_TRACE("animal " + Two(id));
    // Held in a variable because the template's document is searched again further down.
    auto tmpl = Load(TemplatePath(id));
    ASSERT_NE(tmpl, nullptr);
    SceneObject* a = t->Instantiate(tmpl.get());
    ASSERT_NE(a, nullptr);
    auto* c = a->GetComponent<AnimationController>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Index(), id);
    EXPECT_EQ(c->GetSorting(), a->GetComponent<SortingGroup>());
    ASSERT_NE(c->GetAnimation(), nullptr);
    EXPECT_EQ(c->GetAnimation(), a->GetComponent<ClipAnimation>());
    EXPECT_NE(c->GetCenter(), nullptr);
    // Exactly one, so that a search by name has a single possible result.
    EXPECT_EQ(Named(a, "ZzzPos").size(), 1u);

    // The clips the controller waits on end; the resting ones loop. Every curve finds its part.
    ClipAnimation* ani = c->GetAnimation();
    for (const char* name : kClips) {
      AnimationState* s = ani->GetState(name);
      ASSERT_NE(s, nullptr) << name;
      // Just these two repeat. A clip that ends has to be Once, or a controller waiting for its
      // end would wait for good.
      const bool loops = std::string(name) == "idle" || std::string(name) == "sleep";
      EXPECT_EQ(s->EffectiveWrapMode(), loops ? WrapMode::Loop : WrapMode::Once) << name;
      EXPECT_GT(s->Length(), 0.5f) << name;
      for (const ClipCurve& curve : s->Clip()->curves) {
        // Curve paths start at the animal's root, the object that carries the ClipAnimation.
        SceneObject* target = a->FindChild(curve.path);
        ASSERT_NE(target, nullptr) << name << ": " << curve.path;
        // Relies on the order of the enum: everything from ColorR on is taken for a colour, which
        // needs a renderer. A property of another kind added after it would be held to the same
        // demand.
        if (curve.property >= ClipProperty::ColorR) {
          EXPECT_NE(target->GetComponent<SpriteRenderer>(), nullptr) << curve.path;
        }
      }
    }

    // Each sprite is this animal's own, and comes out of its atlas.
    std::vector<std::string> refs;
    SpriteRefs(tmpl->doc, refs);
    // Counts references, repeated ones included, and is the same for each animal because they
    // share one set of parts.
    EXPECT_EQ(refs.size(), 18u);
    for (const std::string& ref : refs) {
      // rfind with position 0 tests only the beginning of the string. For animal 7 the reference
      // must start with "Atlas/Animal_07#".
      EXPECT_EQ(ref.rfind("Atlas/Animal_" + Two(id) + "#", 0), 0u) << ref;
      std::string why;
      EXPECT_NE(FindSprite(ref, &why), nullptr) << ref << ": " << why;
    }

    // A canvas draws in hierarchy order, a sorting group by orders: the two must agree.
    int last = -1000;
    std::string lastName;
    a->Walk([&](SceneObject& o) {
      auto* r = o.GetComponent<SpriteRenderer>();
      if (!r) return;
      // Inside the lambda ASSERT_NE leaves only this call; the walk goes on with the next object.
      ASSERT_NE(r->GetSprite(), nullptr) << o.name;
      // Equal orders are fine, a step down is not: 1, 2, 2, 5 passes, while 1, 3, 2 fails at the
      // last.
      EXPECT_GE(r->sortingOrder, last) << o.name << " comes after " << lastName << " in the hierarchy";
      last = r->sortingOrder;
      lastName = o.name;
    });
  }
  for (const auto& line : t.log) ADD_FAILURE() << "logged: " << line;
}

// One clip set for every rig: at the start of "idle" each part sits where its own rig put it, and the
// clips move it from there.
TEST_F(BuiltAnimals, SharedClipsStartFromEachRigsOwnPose) {
  for (int id = 0; id < kAnimals; ++id) {
    SCOPED_TRACE("animal " + Two(id));
    SceneObject* rest = Make(id);
    SceneObject* a = Make(id);
    // Switched off before the first frame, this copy is not animated and keeps the pose of its
    // template to compare with.
    rest->SetActive(false);
    a->GetComponent<AnimationController>()->Init();
    t.Frames(1);
    std::vector<SceneObject*> restParts, parts;
    // Both copies come from one template and are walked in the same order, so equal indices mean
    // the same part.
    rest->Walk([&](SceneObject& o) { restParts.push_back(&o); });
    a->Walk([&](SceneObject& o) { parts.push_back(&o); });
    // The animated copy may hold more objects, since its controller hangs a sleep mark below it.
    // The loop therefore runs over the shorter list.
    ASSERT_GE(parts.size(), restParts.size());
    for (size_t i = 0; i < restParts.size(); ++i) {
      const Vec3 p = parts[i]->LocalPosition(), q = restParts[i]->LocalPosition();
      // One frame of "idle" has passed: close to rest, far from any other rig's place for the part.
      EXPECT_NEAR(p.x, q.x, 1e-4) << parts[i]->name;
      EXPECT_NEAR(p.y, q.y, 1e-4) << parts[i]->name;
      EXPECT_NEAR(parts[i]->LocalEulerAngles().z, restParts[i]->LocalEulerAngles().z, 0.01) << parts[i]->name;
      EXPECT_NEAR(parts[i]->LocalScale().y, restParts[i]->LocalScale().y, 1e-4) << parts[i]->name;
    }
    // Both copies go before the next animal is made, so they do not pile up in the scene.
    t->Destroy(rest);
    t->Destroy(a);
  }
  // And it does move them: half-way through a breath the body is taller than at rest.
  SceneObject* a = Make(3);
  auto* c = a->GetComponent<AnimationController>();
  c->Init();
  t.Seconds(1.5);
  EXPECT_GT(a->FindChild("rig/body")->LocalScale().y, 1.01f);
}

TEST_F(BuiltAnimals, SleepMarkHasTheGraphTheControllerDrives) {
  // Uses the controller's own constant, so the template tested is the one the controller names.
  auto tmpl = Load(AnimationController::kSleepMarkPath);
  ASSERT_NE(tmpl, nullptr);
  std::vector<std::string> refs;
  SpriteRefs(tmpl->doc, refs);
  // Without a reference the loop below would check nothing and still pass.
  ASSERT_FALSE(refs.empty());
  for (const std::string& ref : refs) {
    EXPECT_EQ(ref.rfind("Atlas/SleepMark#", 0), 0u) << ref;
    EXPECT_NE(FindSprite(ref), nullptr) << ref;
  }

  SceneObject* mark = t->Instantiate(tmpl.get());
  ASSERT_NE(mark, nullptr);
  auto* anim = mark->GetComponent<Animator>();
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(anim->controller, nullptr);
  const AnimatorController& g = *anim->controller;
  EXPECT_GE(g.FindParameter("isStart"), 0);
  EXPECT_GE(g.FindParameter("isBubble"), 0);
  for (const char* s : {"Idle", "AwakeBubble", "SleepBubble", "SleepBubblePop"}) EXPECT_TRUE(anim->HasState(s)) << s;
  const AnimatorStateDef& loop = g.states[static_cast<size_t>(g.FindState("SleepBubble"))];
  const AnimatorStateDef& pop = g.states[static_cast<size_t>(g.FindState("SleepBubblePop"))];
  // The clips are dereferenced from here on, so a missing one has to stop the test.
  ASSERT_TRUE(loop.clip && pop.clip);
  EXPECT_EQ(loop.clip->name, "SleepBubble");
  EXPECT_EQ(pop.clip->name, "SleepBubblePop");
  // The growing bubble repeats until a trigger ends it, whereas the pop has to finish so that the
  // graph can move on.
  EXPECT_TRUE(loop.Loops());
  EXPECT_FALSE(pop.Loops());

  // Returns "" when the layer plays no clip, so front() is never called on an empty list.
  auto playing = [&] {
    const auto& info = anim->GetCurrentAnimatorClipInfo(0);
    return info.empty() ? std::string() : info.front().Name();
  };
  auto bubbleAlpha = [&] { return mark->FindChild("zzz/bubble")->GetComponent<SpriteRenderer>()->GetColor().a; };
  t.Frames(2);
  EXPECT_TRUE(anim->IsInState("Idle"));
  EXPECT_EQ(bubbleAlpha(), 0.0f) << "nothing shows while the animal is awake";
  // From here the graph is taken round once: isStart leads from Idle to SleepBubble, isBubble to
  // the pop, and the pop back to SleepBubble without another trigger.
  anim->SetTrigger("isStart");
  t.Frames(1);
  EXPECT_EQ(playing(), "SleepBubble");
  t.Seconds(2.5);
  EXPECT_GT(bubbleAlpha(), 0.9f) << "the bubble has grown";
  anim->SetTrigger("isBubble");
  t.Frames(1);
  EXPECT_EQ(playing(), "SleepBubblePop");
  t.Seconds(1.0);
  EXPECT_EQ(playing(), "SleepBubble") << "after the pop a new bubble grows";
  // Play enters the state directly, with no trigger. The state then leaves for Idle by itself
  // within the second.
  anim->Play("AwakeBubble");
  t.Seconds(1.0);
  EXPECT_TRUE(anim->IsInState("Idle"));
  EXPECT_EQ(bubbleAlpha(), 0.0f);
  for (const auto& line : t.log) ADD_FAILURE() << "logged: " << line;
}

// Every animal at once, as the play scene treats its one: idle, sleepy, asleep with one bubbling mark that
// floats at its ZzzPos, woken for a moment, and asleep again.
TEST_F(BuiltAnimals, FallAsleepWithOneSleepMarkAndWakeForAMoment) {
  SceneObject* stage = t->CreateObject("stage");
  std::vector<AnimationController*> animals;
  for (int id = 0; id < kAnimals; ++id) {
    SceneObject* slot = t->CreateObject("slot", stage);
    // Slots stand 400 apart, so each animal has a place of its own and a mark at the wrong animal
    // would miss the position check below.
    slot->SetLocalPosition({id * 400.0f, 0, 0});
    SceneObject* a = Make(id, slot);
    ASSERT_NE(a, nullptr);
    // One rig unit becomes 240 stage units. The distances checked below are in stage units: 100
    // there is about 0.42 of a rig unit.
    a->SetLocalScale(Vec3(240));
    animals.push_back(a->GetComponent<AnimationController>());
    animals.back()->Init();
  }
  // Stops at the first animal that fails and puts its index into the message, which a plain bool
  // could not do.
  auto all = [&](const std::function<bool(AnimationController*)>& f) {
    for (auto* c : animals)
      if (!f(c)) return ::testing::AssertionFailure() << "animal " << c->Index();
    return ::testing::AssertionSuccess();
  };
  // Counts direct children with an Animator, which the sleep mark has; the animal itself plays
  // through a ClipAnimation. Destroyed children may still be in the list, hence IsAlive.
  auto marks = [](AnimationController* c) {
    int n = 0;
    for (auto& ch : c->GameObject()->Children()) n += ch->IsAlive() && ch->GetComponent<Animator>() ? 1 : 0;
    return n;
  };
  // False, not a crash, for an animal that has no sleep effect.
  auto markIn = [](AnimationController* c, const char* state) {
    return c->GetSleepEffect() && c->GetSleepEffect()->IsInState(state);
  };

  t.Seconds(1);
  EXPECT_TRUE(all([](auto* c) { return c->CurrentState() == State::IDLE && c->GetAnimation()->IsPlaying("idle"); }));
  // The mark is there while the animal is awake and rests in Idle; falling asleep only starts it.
  EXPECT_TRUE(all([&](auto* c) { return marks(c) == 1 && markIn(c, "Idle"); }));

  for (auto* c : animals) c->SetSleep();
  // Still SLEEPY after 2.5 s and asleep after 5.5 s: the change has to fall between these two, so
  // a sleepy clip of another length may need other waits.
  t.Seconds(2.5);
  EXPECT_TRUE(
      all([](auto* c) { return c->CurrentState() == State::SLEEPY && c->GetAnimation()->IsPlaying("sleepy"); }));
  t.Seconds(3.0);
  EXPECT_TRUE(all([](auto* c) { return c->CurrentState() == State::SLEEP && c->GetAnimation()->IsPlaying("sleep"); }));
  EXPECT_TRUE(all([&](auto* c) { return marks(c) == 1 && markIn(c, "SleepBubble"); }));
  EXPECT_TRUE(all([](auto* c) {
    SceneObject* a = c->GameObject();
    // Exact comparison is meant: open and closed eyes are separate sprites, and one left half
    // faded would fail.
    return Alpha(a, kHead + "eye_l_closed") == 1 && Alpha(a, kHead + "eye_r_closed") == 1 &&
           Alpha(a, kHead + "eye_l_open") == 0 && Alpha(a, kHead + "eye_r_open") == 0;
  })) << "asleep with the eyes closed";
  EXPECT_TRUE(all([](auto* c) {
    const Vec3 m = c->GetSleepMark()->Position(), z = c->GetZzzPos()->Position();
    // It follows a frame behind the breathing head.
    return std::abs(m.x - z.x) < 1 && std::abs(m.y - z.y) < 1 && z.y > c->GetCenter()->Position().y + 100;
  })) << "the mark floats at ZzzPos, well above the centre";

  for (auto* c : animals) c->AwakeAnimal();
  t.Seconds(1.0);
  // One second after waking the animal is still in AMOUNT, the state that AwakeAnimal leads to.
  EXPECT_TRUE(all([](auto* c) {
    return c->CurrentState() == State::AMOUNT && Alpha(c->GameObject(), kHead + "eye_l_open") == 1;
  })) << "woken with the eyes open";
  EXPECT_TRUE(all([&](auto* c) { return markIn(c, "Idle"); })) << "the bubble went away";
  // No second SetSleep is made: the controller goes back to sleep by itself within 4 s of waking.
  // A mark count of 1 shows that this round added no other mark.
  t.Seconds(3.0);
  EXPECT_TRUE(
      all([&](auto* c) { return c->CurrentState() == State::SLEEP && markIn(c, "SleepBubble") && marks(c) == 1; }));
  for (const auto& line : t.log) ADD_FAILURE() << "logged: " << line;
}

}  // namespace
}  // namespace bt

#endif
