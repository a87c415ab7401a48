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
      return change.CompareAndRemember(list, s.camera->backgroundColor, s.t->ScreenWidth(), s.t->ScreenHeight());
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

// Under an opaque cover of the whole screen (the room once the night is over) nothing shows: what moves
// there changes nothing, while the cover itself still does.
TEST(FrameChange, NothingUnderAnOpaqueFullScreenCoverCounts) {
  DrawScene s;
  SceneObject* animal = s.t->CreateObject("animal");
  animal->AddComponent<SpriteRenderer>()->sprite = s.Get("green");
  SceneObject* cover = s.t->CreateObject("cover");
  auto* black = cover->AddComponent<SpriteRenderer>();
  black->sprite = s.Get("red");
  black->sortingOrder = 9;
  cover->SetLocalScale({5, 5, 1});
  s.renderer.RenderSoftware();  // the page decoded, as by the first frame drawn
  FrameChange change;
  DrawList list;
  auto frame = [&] {
    DrawCollector::Collect(*s.t, list);
    return change.CompareAndRemember(list, s.camera->backgroundColor, 64, 64);
  };
  EXPECT_TRUE(frame());
  EXPECT_EQ(FrameChange::CoverIndex(list, 64, 64), 1);
  animal->SetLocalPosition({0.5f, 0.25f, 0});
  EXPECT_FALSE(frame()) << "moved under the cover";
  cover->SetLocalScale({3, 3, 1});
  EXPECT_TRUE(frame()) << "the cover no longer covers the screen";
  EXPECT_EQ(FrameChange::CoverIndex(list, 64, 64), 0);
  animal->SetLocalPosition({0, 0, 0});
  EXPECT_TRUE(frame()) << "and what it left uncovered moves";
  cover->SetLocalScale({5, 5, 1});
  black->color.a = 0.9f;
  EXPECT_TRUE(frame());
  EXPECT_EQ(FrameChange::CoverIndex(list, 64, 64), 0) << "a see-through cover hides nothing";
}

// A full-screen sprite in an opaque colour whose texels are partly clear covers nothing: what is under its
// clear half is drawn, and moving it there is a change.
TEST(FrameChange, AnOpaqueColourOverClearTexelsIsNoCover) {
  DrawScene s;
  SceneObject* under = s.t->CreateObject("under");
  under->AddComponent<SpriteRenderer>()->sprite = s.Get("green");
  under->SetLocalPosition({1, 0, 0});  // under the clear half: screen x 40..56
  SceneObject* cover = s.t->CreateObject("cover");
  auto* lefthalf = cover->AddComponent<SpriteRenderer>();
  lefthalf->sprite = s.Get("lefthalf");  // left half opaque white, right half clear
  lefthalf->sortingOrder = 9;
  cover->SetLocalScale({5, 5, 1});
  s.renderer.RenderSoftware();  // the page decoded, its colours learnt
  FrameChange change;
  DrawList list;
  auto frame = [&] {
    DrawCollector::Collect(*s.t, list);
    return change.CompareAndRemember(list, s.camera->backgroundColor, 64, 64);
  };
  EXPECT_TRUE(frame());
  EXPECT_EQ(FrameChange::CoverIndex(list, 64, 64), 0);
  EXPECT_TRUE(Near(s.At(48, 32), kGreen)) << s.At(48, 32);
  EXPECT_TRUE(Near(s.At(16, 32), kWhite)) << s.At(16, 32);
  under->SetLocalPosition({1, 0.5f, 0});
  EXPECT_TRUE(frame()) << "moved under the clear half";
}

}  // namespace
}  // namespace bt::test
