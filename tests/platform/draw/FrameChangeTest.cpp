#include <gtest/gtest.h>

#include <functional>

#include "platform/draw/DrawCollector.h"
#include "platform/draw/DrawFixture.h"
#include "platform/draw/FrameChange.h"
#include "platform/draw/SpriteRenderer.h"

namespace bt::test {
namespace {

// Each row: what happens between two frames, and whether the second shows anything new.
TEST(FrameChange, TellsAFrameThatShowsSomethingNewFromAStillOne) {
  const struct {
    const char* name;
    std::function<void(DrawScene&, SceneObject*, SpriteRenderer*)> act;
    bool changed;
  } rows[] = {
      {"nothing", [](DrawScene&, SceneObject*, SpriteRenderer*) {}, false},
      {"moved",
       [](DrawScene&, SceneObject* o, SpriteRenderer*) {
         o->SetLocalPosition({0.25f, 0, 0});
       },
       true},
      {"moved a hair",
       [](DrawScene&, SceneObject* o, SpriteRenderer*) {
         o->SetLocalPosition({1e-4f, 0, 0});
       },
       true},
      {"hidden", [](DrawScene&, SceneObject* o, SpriteRenderer*) { o->SetActive(false); }, true},
      {"other sprite", [](DrawScene& s, SceneObject*, SpriteRenderer* r) { r->sprite = s.Get("green"); }, true},
      {"fainter", [](DrawScene&, SceneObject*, SpriteRenderer* r) { r->color.a = 0.5f; }, true},
      // Below a step of the colour's bytes every renderer draws the same pixels.
      {"fainter by less than a byte", [](DrawScene&, SceneObject*, SpriteRenderer* r) { r->color.a = 0.9995f; }, false},
      {"mirrored", [](DrawScene&, SceneObject*, SpriteRenderer* r) { r->flipX = true; }, true},
      {"background",
       [](DrawScene& s, SceneObject*, SpriteRenderer*) {
         s.camera->backgroundColor = {0, 0, 0, 1};
       },
       true},
      {"screen size", [](DrawScene& s, SceneObject*, SpriteRenderer*) { s.t->SetScreenSize(64, 48); }, true},
  };
  for (const auto& row : rows) {
    DrawScene s;
    SceneObject* o = s.t->CreateObject("red");
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = s.Get("red");
    FrameChange change;
    DrawList list;
    auto frame = [&] {
      DrawCollector::Collect(*s.t, list);
      return change.Changed(list, s.camera->backgroundColor, s.t->ScreenWidth(), s.t->ScreenHeight());
    };
    EXPECT_TRUE(frame()) << row.name << ": the first frame is always new";
    EXPECT_FALSE(frame()) << row.name << ": the same again";
    row.act(s, o, r);
    s.t.Frames(1);
    EXPECT_EQ(frame(), row.changed) << row.name;
    EXPECT_FALSE(frame()) << row.name << ": and then still";
    change.Invalidate();
    EXPECT_TRUE(frame()) << row.name << ": drawn again once told to";
  }
}

}  // namespace
}  // namespace bt::test
