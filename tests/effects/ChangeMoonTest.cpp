#include <gtest/gtest.h>

#include <string>

#include "effects/ChangeMoon.h"
#include "platform/engine/SceneLoader.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

// A night scene with two moons; the ChangeMoon's fields come from the data file as a scene author writes them.
void EnterMoonScene(TestEngine& t, bool isChangeScene) {
  t->NewScene("Night");
  const std::string json = std::string(R"({"objects": [
    {"id": "moon0", "name": "Moon0"}, {"id": "moon1", "name": "Moon1"},
    {"name": "Sky", "components": [{"type": "ChangeMoon", "list_moon": [{"ref": "moon0"}, {"ref": "moon1"}],
                                    "isChangeScene": )") +
                           (isChangeScene ? "true" : "false") + "}]}]}";
  auto file = Template::FromText(json, "night.json", nullptr);
  ASSERT_TRUE(file);
  SceneLoader::BuildScene(*file);
  t.Frames(1);
}

// The variant on screen: 0 or 1 when exactly one moon shows, -1 otherwise.
int ShownMoon(TestEngine& t) {
  const bool m0 = t->Find("Moon0") != nullptr, m1 = t->Find("Moon1") != nullptr;
  return m0 == m1 ? -1 : (m0 ? 0 : 1);
}

void ForgetMoon() {
  ChangeMoon::moonIndex = 0;
  ChangeMoon::isSelect = false;
}

TEST(ChangeMoon, FirstSceneOfARunPicksFromTheEngineDraw) {
  bool seen[2] = {false, false};
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    ForgetMoon();
    EngineOptions o;
    o.seed = seed;
    TestEngine t(o);
    Random same(seed);
    const int want = same.Range(0, 9999) % 2;
    // Marked to switch, but the first moon of a run shows the random choice as it is.
    EnterMoonScene(t, seed % 2 == 0);
    EXPECT_EQ(ShownMoon(t), want) << "seed " << seed;
    seen[want] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  ForgetMoon();
}

TEST(ChangeMoon, KeptAcrossScenesAndSwitchedWhereAsked) {
  ForgetMoon();
  TestEngine t;
  EnterMoonScene(t, false);
  const int first = ShownMoon(t);
  ASSERT_NE(first, -1);
  // Each row: the next scene's isChangeScene, the variant it shows relative to the first.
  const struct {
    bool change;
    bool other;
  } rows[] = {
      {false, false}, {true, true}, {true, false}, {false, false}, {true, true}, {false, true},
  };
  int i = 0;
  for (auto r : rows) {
    EnterMoonScene(t, r.change);
    EXPECT_EQ(ShownMoon(t), r.other ? 1 - first : first) << "scene " << ++i;
  }
  ForgetMoon();
}

}  // namespace
}  // namespace bt
