/*
 * Checks the life of objects and components in a running engine: handles, lookup, parenting, world
 * transforms, messages, copies and scene changes. Each test drives a TestEngine by hand, and
 * engine time passes only in Frames, so a test can look at the state between a call and the end of
 * the frame. Destruction shows in handles at once, while a requested scene load waits for the end
 * of the frame. The small behaviours count or record their calls, and those counts tell whether
 * the engine ran a hook once, too often or not at all.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

class Bell : public Behaviour {
  BT_COMPONENT(Bell)
 public:
  int rings = 0;
  // Stays -1 until RingWith delivers a number.
  int last = -1;
  // Borrowed from the test, which must keep the vector alive while messages are sent. When null,
  // Ring only counts.
  std::vector<std::string>* order = nullptr;
  std::string label;
  void Ring() {
    ++rings;
    if (order) order->push_back(label);
  }
  void RingWith(int v) { last = v; }
};
BT_REGISTER_COMPONENT(Bell);
void Bell::Describe(Schema<Bell>& s) {
  // SendMessage finds a method by the text given here, so a method left out of the schema can't be
  // reached by name.
  s.Message("Ring", &Bell::Ring);
  s.Message("RingWith", &Bell::RingWith);
}

// Shares nothing with Bell but the message name, which shows that one send reaches components of
// different types.
class Other : public Behaviour {
  BT_COMPONENT(Other)
 public:
  int hits = 0;
  void Ring() { ++hits; }
};
BT_REGISTER_COMPONENT(Other);
void Other::Describe(Schema<Other>& s) { s.Message("Ring", &Other::Ring); }

// The handles are taken while everything is alive. They must read empty straight after Destroy,
// before a frame has run, and still do so after the next frame.
TEST(SceneGraph, HandlesReadEmptyOnceTheTargetIsDestroyed) {
  TestEngine t;
  auto* parent = t->CreateObject("parent");
  auto* child = t->CreateObject("child", parent);
  auto* bell = child->AddComponent<Bell>();
  Ref<SceneObject> p(parent), c(child);
  Ref<Bell> b(bell);
  t->Destroy(parent);
  EXPECT_FALSE(p);
  EXPECT_FALSE(c);  // children go with their parent
  EXPECT_FALSE(b);  // and so do their components
  t.Frames(1);
  EXPECT_FALSE(b);
  EXPECT_EQ(b.Get(), nullptr);
}

TEST(SceneGraph, FindByNameAndTagSeesOnlyActiveObjects) {
  TestEngine t;
  auto* a = t->CreateObject("a");
  a->tag = "Shop";
  auto* hidden = t->CreateObject("hidden");
  hidden->tag = "Shop";
  hidden->SetActive(false);
  auto* deep = t->CreateObject("deep", t->CreateObject("mid", a));
  EXPECT_EQ(t->Find("deep"), deep);
  EXPECT_EQ(t->Find("hidden"), nullptr);
  EXPECT_EQ(t->FindWithTag("Shop"), a);
  EXPECT_EQ(t->FindAllWithTag("Shop").size(), 1u);
  // A path with a slash steps down one child for each part.
  EXPECT_EQ(a->FindChild("mid/deep"), deep);
  a->SetActive(false);
  // deep is still switched on itself, but an inactive object above it is enough to hide it from
  // the search.
  EXPECT_EQ(t->Find("deep"), nullptr);
  EXPECT_EQ(t->FindWithTag("Shop"), nullptr);
}

TEST(SceneGraph, ParentingKeepsOrResetsTheWorldTransform) {
  TestEngine t;
  auto* wheel = t->CreateObject("wheel");
  wheel->SetLocalPosition({10, 0, 0});
  wheel->SetLocalEulerAngles({0, 0, 90});
  wheel->SetLocalScale(Vec3(2));
  auto* kept = t->CreateObject("kept");
  kept->SetLocalPosition({10, 4, 0});
  // With true the world position stays and the local one is worked out anew. The local scale
  // becomes a half to cancel the wheel's 2, so the world scale is still 1.
  kept->SetParent(wheel, true);
  const Vec3 p = kept->Position();
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.y, 4, 1e-4);
  EXPECT_NEAR(kept->LocalPosition().x, 2, 1e-4);  // 4 units up is 2 local units along the turned x axis
  EXPECT_NEAR(kept->LossyScale().x, 1, 1e-5);
  auto* reset = t->CreateObject("reset");
  reset->SetLocalPosition({1, 0, 0});
  reset->SetParent(wheel, false);
  EXPECT_EQ(reset->LocalPosition(), Vec3(1, 0, 0));
  // With false the local values stay: 1 along x is doubled by the wheel's scale and turned onto y,
  // which gives 2.
  EXPECT_NEAR(reset->Position().y, 2, 1e-4);
  // A parent can't be moved under its own child.
  wheel->SetParent(kept);
  EXPECT_EQ(wheel->Parent(), nullptr);
}

// World transforms are kept between reads; every kind of change must reach the whole subtree, whatever
// was read in between.
TEST(SceneGraph, KeptWorldTransformsFollowEveryChangeAbove) {
  TestEngine t;
  SceneObject* a = t->CreateObject("a");
  SceneObject* b = t->CreateObject("b", a);
  SceneObject* c = t->CreateObject("c", b);
  SceneObject* other = t->CreateObject("other");
  c->SetLocalPosition({1, 0, 0});
  // Reading the position is part of the test, not only the check: it makes the engine store a
  // world transform that the next change has to make stale.
  auto expect = [&](Vec3 want, const char* step) {
    const Vec3 p = c->Position();
    EXPECT_NEAR(p.x, want.x, 1e-5f) << step;
    EXPECT_NEAR(p.y, want.y, 1e-5f) << step;
  };
  expect({1, 0, 0}, "start");
  a->SetLocalPosition({10, 0, 0});
  (void)b->WorldMatrix();  // the middle read first: the grandchild must still see the move
  expect({11, 0, 0}, "grandparent moved");
  b->SetLocalScale({2, 2, 1});
  // The local 1 of c is doubled by its parent b, and 10 comes from a.
  expect({12, 0, 0}, "parent scaled");
  a->SetLocalEulerAngles({0, 0, 90});
  // Turning a by 90 degrees swings the 2 units from x to y, while its own place at 10 stays.
  expect({10, 2, 0}, "grandparent turned");
  other->SetLocalPosition({0, 5, 0});
  b->SetParent(other, false);
  // b keeps its scale of 2 under the new parent, so c lies 2 to the right of (0, 5).
  expect({2, 5, 0}, "parent moved to another object");
  a->SetLocalPosition({-3, 0, 0});
  expect({2, 5, 0}, "the old grandparent no longer counts");
  // Sets the world place by changing the local one. Under b's scale of 2 and the parent at y 5
  // that is (3.5, 1), and it is this local value that carries c along to y 8 in the next step.
  c->SetPosition({7, 7, 0});
  expect({7, 7, 0}, "placed in the world");
  other->SetLocalPosition({0, 6, 0});
  expect({7, 8, 0}, "and follows its new parent");
}

// A behaviour that counts its every-frame hooks, to see it outlive (or not) the frame's destruction.
class Ticker : public Behaviour {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

// What a frame's handlers do to an object destroyed earlier in the same frame; the engine must not keep
// a behaviour that is freed with that object (ASan reports a use after free in the next frame otherwise).
TEST(SceneGraph, ObjectsDestroyedThisFrameTakeNoNewChildrenOrComponents) {
  TestEngine t;
  auto* gone = t->CreateObject("gone");
  auto* live = t->CreateObject("live");
  auto* ticker = live->AddComponent<Ticker>();
  t.Frames(1);
  ASSERT_EQ(ticker->updates, 1);
  // From here until the next frame gone is destroyed but still reachable through its pointer, the
  // state a handler can meet in the middle of a frame.
  t->Destroy(gone);
  live->SetParent(gone);
  EXPECT_EQ(live->Parent(), nullptr) << "a destroyed object takes no child";
  // The new component goes straight into a handle, since the plain pointer must not be used once
  // the object is freed.
  Ref<Ticker> added(gone->AddComponent<Ticker>());
  EXPECT_FALSE(added) << "a component added to a destroyed object reads as destroyed at once";
  t.Frames(2);
  EXPECT_TRUE(Ref<SceneObject>(live));
  EXPECT_EQ(t->Find("live"), live);
  // One update before the destruction and two after it: the refused move neither stopped the live
  // object nor made it run twice.
  EXPECT_EQ(ticker->updates, 3);
  EXPECT_FALSE(added);
}

// A component whose disable or destroy hook does what the row asks, while its object is being destroyed.
class Hooked : public Behaviour {
 public:
  std::function<void()> onDisable, onDestroy;
  void OnDisable() override {
    if (auto f = std::exchange(onDisable, nullptr)) f();
  }
  void OnDestroy() override {
    if (auto f = std::exchange(onDestroy, nullptr)) f();
  }
};

// Hooks that change the lists the engine is walking: each row ran into freed or moved-from memory before.
TEST(SceneGraph, HooksOfADyingObjectMayChangeItsComponentsAndChildren) {
  // What a row's hook may touch. The objects are filled in after the struct is made, because first
  // and second need the parent to exist.
  struct World {
    test::TestEngine& t;
    SceneObject *parent, *first, *second;
    Ticker* sibling;
    std::vector<SceneObject*> live;
  };
  struct Row {
    const char* what;
    std::function<void(World&)> hook;
    // Picks the moment: false runs the hook while the component is being disabled, true while it
    // is being destroyed.
    bool onDestroy = false;
  };
  const Row rows[] = {
      {"moves live objects under the dying parent",
       [](World& w) {
         for (auto* l : w.live) l->SetParent(w.parent);
       }},
      {"adds components to its own object",
       [](World& w) {
         for (int i = 0; i < 16; ++i) w.first->AddComponent<Ticker>();
       }},
      {"destroys a sibling component", [](World& w) { w.t->Destroy(w.sibling); }},
      {"destroys a sibling object", [](World& w) { w.t->Destroy(w.second); }},
      {"destroys the dying parent again", [](World& w) { w.t->Destroy(w.parent); }},
      {"creates objects under the dying parent",
       [](World& w) {
         for (int i = 0; i < 16; ++i) w.t->CreateObject("late", w.parent);
       }},
      {"adds components from its destroy hook",
       [](World& w) {
         for (int i = 0; i < 16; ++i) w.first->AddComponent<Ticker>();
       },
       true},
      {"moves live objects under the dead parent from its destroy hook",
       [](World& w) {
         for (auto* l : w.live) l->SetParent(w.parent);
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestEngine t;
    World w{t, t->CreateObject("parent"), nullptr, nullptr, nullptr, {}};
    w.first = t->CreateObject("first", w.parent);
    w.second = t->CreateObject("second", w.parent);
    // Added before its sibling Ticker, and on the first of two children, so there is still a
    // component and an object beside it for a hook to destroy.
    auto* hooked = w.first->AddComponent<Hooked>();
    w.sibling = w.first->AddComponent<Ticker>();
    w.second->AddComponent<Ticker>();
    std::vector<Ticker*> liveTickers;
    for (int i = 0; i < 8; ++i) {
      w.live.push_back(t->CreateObject("live" + std::to_string(i)));
      liveTickers.push_back(w.live.back()->AddComponent<Ticker>());
    }
    (row.onDestroy ? hooked->onDestroy : hooked->onDisable) = [&] { row.hook(w); };
    // Gives each live ticker one update before anything dies. With the two frames after the
    // destruction that makes the 3 checked below.
    t.Frames(1);
    t->Destroy(w.parent);
    t.Frames(2);
    // These hold for every row: whatever the hook does, the parent and both its children are gone
    // afterwards.
    EXPECT_EQ(t->Find("parent"), nullptr);
    EXPECT_EQ(t->Find("first"), nullptr);
    EXPECT_EQ(t->Find("second"), nullptr);
    // As under a destroyed parent, an object made under a dying one starts as a root.
    if (SceneObject* late = t->Find("late")) { EXPECT_EQ(late->Parent(), nullptr); }
    for (size_t i = 0; i < w.live.size(); ++i) {
      EXPECT_EQ(t->Find("live" + std::to_string(i)), w.live[i]) << "a live object stays out of a dying one";
      EXPECT_EQ(w.live[i]->Parent(), nullptr);
      EXPECT_EQ(liveTickers[i]->updates, 3);
    }
  }
}

// Components get the message in the order they were added. The result says whether something took
// it, so an unknown name and a destroyed object both give false.
TEST(SceneGraph, MessagesReachEveryBehaviourThatRegisteredThem) {
  TestEngine t;
  auto* o = t->CreateObject("o");
  std::vector<std::string> order;
  auto* b1 = o->AddComponent<Bell>();
  b1->order = &order, b1->label = "first";
  auto* b2 = o->AddComponent<Bell>();
  b2->order = &order, b2->label = "second";
  auto* other = o->AddComponent<Other>();
  EXPECT_TRUE(t->SendMessage(o, "Ring"));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(other->hits, 1);
  EXPECT_TRUE(t->SendMessage(o, "RingWith", 7));
  EXPECT_EQ(b1->last, 7);
  EXPECT_FALSE(t->SendMessage(o, "Nobody"));
  t->Destroy(o);
  EXPECT_FALSE(t->SendMessage(o, "Ring"));
}

TEST(SceneGraph, InstantiateCopiesComponentsAndKeepsAcrossLoads) {
  TestEngine t;
  auto* tmpl = t->CreateObject("AS");
  auto* inner = t->CreateObject("inner", tmpl);
  inner->AddComponent<Bell>();
  auto* holder = t->CreateObject("SoundController");
  // Only the holder is marked to be kept. The copy survives the scene change because it is a child
  // of it, while the template, an unmarked root, goes with the old scene.
  t->DontDestroyOnLoad(holder);
  SceneObject* copy = t->Instantiate(tmpl, holder);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "AS(Clone)");
  EXPECT_EQ(copy->Parent(), holder);
  ASSERT_NE(copy->FindChild("inner"), nullptr);
  // The copy must own a Bell of its own; sharing the template's would leave it with a dead
  // component once the template goes.
  EXPECT_NE(copy->FindChild("inner")->GetComponent<Bell>(), inner->GetComponent<Bell>());
  t->NewScene("next");
  EXPECT_FALSE(Ref<SceneObject>(tmpl));
  EXPECT_EQ(t->Find("AS(Clone)"), copy);
}

TEST(SceneGraph, SceneLoadHappensAtTheEndOfTheFrame) {
  TestEngine t;
  // A scene written for the test.
  std::filesystem::create_directories(t.dir / "res" / "Scenes");
  {
    std::ofstream f(t.dir / "res" / "Scenes" / "Next.json");
    f << R"({"objects": [{"name": "fromNext"}]})";
  }
  // Must be set before the load: the plain name "Next" is looked up as Scenes/Next.json below this
  // folder.
  t->GetResources().SetRoot(t.dir / "res");
  std::vector<std::string> seen;
  // Asks for the next scene and then notes which one is active, so the recorded name tells whether
  // the load cut into the running frame.
  class Loader : public Behaviour {
   public:
    std::vector<std::string>* seen;
    void Update() override {
      Engine::Get().LoadScene("Next");
      seen->push_back(Engine::Get().ActiveScene()->Name());
    }
  };
  auto* l = t->CreateObject("loader")->AddComponent<Loader>();
  // The pointer has no initial value and Update uses it unchecked, so it has to be set before the
  // first frame.
  l->seen = &seen;
  std::string loaded;
  t->SetSceneLoadedHook([&](const std::string& n) { loaded = n; });
  t.Frames(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"Untitled"}));  // during the frame the old scene is still there
  EXPECT_EQ(loaded, "Next");
  EXPECT_EQ(t->ActiveScene()->Name(), "Next");
  EXPECT_NE(t->Find("fromNext"), nullptr);
  // The loader belonged to the old scene and wasn't marked to be kept, so it is gone and won't ask
  // for the scene again.
  EXPECT_EQ(t->Find("loader"), nullptr);
}

}  // namespace
}  // namespace bt
