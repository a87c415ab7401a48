/*
 * Checks which glyph slots a CountController shows for a number or a letter, and how the display
 * pops in, sparkles and fades. The CountTest fixture writes small sprite atlases, then builds a
 * scene with seven image slots, the tweens and the particle system, linked to the controller by
 * ids. SpriteManager and GameEnvironment outlive a single test, so both are reset on either side
 * of it. The controller hides its slots in its first frame, which is why the tests run one frame
 * before they count.
 */
#include "animals/CountController.h"

#include <gtest/gtest.h>

#include <map>

#include "core/GameEnvironment.h"
#include "core/SpriteManager.h"
#include "platform/anim/AlphaTween.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "support/FixtureAnimal.h"
#include "support/TestEngine.h"
#include "support/StoreWriter.h"

namespace bt {
namespace {

using test::TestEngine;

// A 4x4 page shared by every glyph; the digit 8 is left out to stand for a sprite the atlas lacks.
void WriteGlyphAtlases(const std::filesystem::path& root) {
  // The glyphs differ only in name, as the tests compare sprite names and not pixels.
  std::vector<test::StoreWriter::SpriteRect> digits, letters;
  for (int d = 0; d <= 9; ++d)
    if (d != 8) digits.push_back({"num_glow_0" + std::to_string(d), 0, 0, 4, 4});
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back({std::string("alpha_") + c + "_glow", 0, 0, 4, 4});
  const test::StoreWriter store(root);
  store.Atlas("numbers", 4, 4, 0xffffffffu, digits);
  store.Atlas("alphabat", 4, 4, 0xffffffffu, letters);
}

// The resets come before the atlases are written, so no sprite from an earlier test can answer for
// one of these.
class CountTest : public ::testing::Test {
 protected:
  CountTest() {
    GameEnvironment::ResetForTests();
    SpriteManager::ResetForTests();
    WriteGlyphAtlases(t.dir / "res");
    t->GetResources().SetRoot(t.dir / "res");
    std::string slots, refs;
    // Each slot gets an id, s0 to s6, and the refs list them in the same order, so position i in
    // count is slot i. The tweens start disabled; only the controller sets them going.
    for (int i = 0; i < 7; ++i) {
      slots +=
          (i ? ", " : "") + std::string(R"({"id": "s)") + std::to_string(i) + R"(", "name": "slot)" +
          std::to_string(i) +
          R"(", "components": [{"type": "UiImage", "color": [1, 0.8, 0.2, 1]}, {"type": "AlphaTween", "enabled": false, "from": 0, "to": 1, "duration": 0.5}]})";
      refs += (i ? ", " : "") + std::string(R"({"ref": "s)") + std::to_string(i) + "\"}";
    }
    std::string err;
    auto scene = Template::FromText(
        R"({"objects": [{"name": "Counter", "components": [
          {"type": "ScaleTween", "id": "pulse", "enabled": false, "duration": 0.5},
          {"type": "CountController", "count": [)" +
            refs + R"(], "allTween": {"ref": "glyphs"}, "ts_obj": {"ref": "pulse"}, "ptc": {"ref": "spark"}}],
        "children": [
          {"id": "glyphs", "name": "glyphs", "components": [{"type": "AllTweenPlay"}], "children": [)" +
            slots + R"(]},
          {"id": "spark", "name": "spark", "components": [{"type": "ParticleSystem", "playOnAwake": false}]}]}]})",
        "counter.json", &err);
    EXPECT_NE(scene, nullptr) << err;
    SceneLoader::BuildScene(*scene);
    // An unresolved reference or an unknown component would be expected to leave a line here, so
    // the tests start from an empty log.
    EXPECT_TRUE(t.log.empty()) << t.log.front();
    counter = t->Find("Counter")->GetComponent<CountController>();
  }
  ~CountTest() override {
    SpriteManager::ResetForTests();
    GameEnvironment::ResetForTests();
  }
  // Shown slots and their sprite names.
  std::map<int, std::string> Shown() const {
    // Hidden slots are absent from the map. A slot that is visible without a sprite appears as
    // "(none)", so a blank box cannot pass for a hidden one.
    std::map<int, std::string> out;
    for (size_t i = 0; i < counter->count.size(); ++i) {
      UiImage* img = counter->count[i].Get();
      if (img->GameObject()->ActiveSelf())
        out[static_cast<int>(i)] = img->GetSprite() ? img->GetSprite()->name : "(none)";
    }
    return out;
  }

  TestEngine t;
  CountController* counter = nullptr;
};

TEST_F(CountTest, InvisibleUntilTheFirstCount) {
  // Before the first frame the slots are as the scene made them: active.
  EXPECT_EQ(Shown().size(), 7u);
  t.Frames(1);
  EXPECT_TRUE(Shown().empty());
  for (auto& img : counter->count) {
    EXPECT_EQ(img->GetColor().a, 0.0f);
    EXPECT_FLOAT_EQ(img->GetColor().g, 0.8f) << "only the alpha goes";
  }
}

// Each call first hides every slot, so numbers and letters never leave a stale glyph behind.
TEST_F(CountTest, EveryGlyphSlot) {
  t.Frames(1);
  using M = std::map<int, std::string>;
  // A row with a letter calls SetAlphabat and its n is unused; the others call SetCount. Slot 0
  // serves one digit, 1 and 2 serve two, 3 to 5 serve three, and 6 the letter. So 100 fills slots
  // 3, 4 and 5 with 1, 0 and 0, while 1000 and -3 show nothing.
  const struct {
    int n;
    char letter;
    M want;
  } rows[] = {
      {0, 0, {{0, "num_glow_00"}}},
      {9, 0, {{0, "num_glow_09"}}},
      {-1, 'z', {{6, "alpha_z_glow"}}},
      {10, 0, {{1, "num_glow_01"}, {2, "num_glow_00"}}},
      {-1, 'a', {{6, "alpha_a_glow"}}},
      {99, 0, {{1, "num_glow_09"}, {2, "num_glow_09"}}},
      {100, 0, {{3, "num_glow_01"}, {4, "num_glow_00"}, {5, "num_glow_00"}}},
      {999, 0, {{3, "num_glow_09"}, {4, "num_glow_09"}, {5, "num_glow_09"}}},
      {-1, 'q', {{6, "alpha_q_glow"}}},
      {5, 0, {{0, "num_glow_05"}}},
      {1000, 0, {}},
      {-3, 0, {}},
      {8, 0, {}},  // no such sprite: the slot stays hidden, not a blank box
      {28, 0, {{1, "num_glow_02"}}},
      {-1, '?', {}},
  };
  for (auto& r : rows) {
    if (r.letter) counter->SetAlphabat(r.letter);
    else counter->SetCount(r.n);
    // The rows run on one controller without a reset in between, so each also checks that the
    // glyphs of the row before are gone.
    EXPECT_EQ(Shown(), r.want) << r.n << " " << r.letter;
  }
}

// Follows one count along its timeline: the pulse starts at once, the particles at about 1 second
// and the fade at about 3, each checked shortly before and after its moment.
TEST_F(CountTest, PopsSparklesAndFadesOutThreeSecondsLater) {
  t.Frames(1);
  auto* pulse = counter->ts_obj.Get();
  // The fade of slot 0 stands for the group that allTween drives.
  auto* fade = counter->count[0]->GameObject()->GetComponent<AlphaTween>();
  auto* spark = counter->ptc.Get();
  counter->SetCount(1000);  // shows nothing, still animates
  EXPECT_EQ(pulse->From(), Vec3(0.7f));
  EXPECT_EQ(pulse->To(), Vec3(1.0f));
  EXPECT_TRUE(pulse->Enabled() && pulse->IsForward());
  EXPECT_TRUE(fade->Enabled() && fade->IsForward()) << "the group fades in";
  // 0.9 seconds and then 0.2 more bracket the start of the particles at 1 second.
  t.Seconds(0.9);
  EXPECT_FALSE(spark->IsPlaying());
  t.Seconds(0.2);
  EXPECT_TRUE(spark->IsPlaying());
  EXPECT_EQ(pulse->To(), Vec3(1.0f));
  // The total is now 2.9 seconds, and the pulse still has its first target.
  t.Seconds(1.8);
  EXPECT_EQ(pulse->To(), Vec3(1.0f));
  // At 3.1 seconds the second pulse has taken over, growing from 1 to 1.3 while the slots fade.
  t.Seconds(0.2);
  EXPECT_EQ(pulse->From(), Vec3(1.0f));
  EXPECT_EQ(pulse->To(), Vec3(1.3f));
  EXPECT_TRUE(pulse->Enabled() && pulse->IsForward());
  EXPECT_FALSE(fade->IsForward()) << "the group fades out";
  // The pulse lasts 0.5 seconds, so one more second lets it reach 1.3 and the CountAni task come
  // to its end.
  t.Seconds(1);
  EXPECT_NEAR(counter->GameObject()->LocalScale().x, 1.3f, 1e-4f);
  EXPECT_FALSE(counter->IsTaskRunning("CountAni"));
}

}  // namespace
}  // namespace bt
