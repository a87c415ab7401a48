/*
 * Checks how sprites are looked up by name across three atlases, using small atlas files written
 * into a temporary resource root. The manager has its atlases in place as soon as it is first
 * asked for, so each test writes its files before calling Instance. The fixture resets the manager
 * on both sides of a test, which keeps one test's atlases out of the next.
 */
#include "core/SpriteManager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestEngine.h"
#include "support/StoreWriter.h"
#include "platform/draw/SpriteAtlas.h"

namespace bt {
namespace {

using test::TestEngine;

// A small atlas in <root>/Atlas/<name>.json: one page, 8x8 sprites side by side.
void WriteAtlas(const std::filesystem::path& root, const std::string& name, const std::vector<std::string>& sprites) {
  std::vector<test::StoreWriter::SpriteRect> rects;
  // Sprites start at x = 2, 12, 22 and so on. Three of them need a page 32 wide: the last ends at
  // 30, leaving the same gap of 2 as between neighbours.
  for (size_t i = 0; i < sprites.size(); ++i) rects.push_back({sprites[i], 2 + 10 * static_cast<int>(i), 2, 8, 8});
  ASSERT_TRUE(test::StoreWriter(root).Atlas(name, 10 * static_cast<int>(sprites.size()) + 2, 12, 0xffffffffu, rects));
}

class SpriteManagerTest : public ::testing::Test {
 protected:
  SpriteManagerTest() {
    SpriteManager::ResetForTests();
    root = t.dir / "res";
    t->GetResources().SetRoot(root);
  }
  ~SpriteManagerTest() override { SpriteManager::ResetForTests(); }
  static std::string AtlasOf(const std::shared_ptr<const Sprite>& s) { return s && s->atlas ? s->atlas->Path() : ""; }
  TestEngine t;
  std::filesystem::path root;
};

TEST_F(SpriteManagerTest, SearchesNumbersThenAlphabatThenBG) {
  // "shared" is in all three atlases and "late" in the last two, so the atlas each one comes from
  // reveals the search order.
  WriteAtlas(root, "numbers", {"num_01", "shared"});
  WriteAtlas(root, "alphabat", {"alpha_a_glow", "shared", "late"});
  WriteAtlas(root, "BG", {"bg_paper_02", "shared", "late"});
  SpriteManager& sm = SpriteManager::Instance();
  ASSERT_EQ(sm.list_atlas.size(), 3u);
  for (auto& a : sm.list_atlas) ASSERT_TRUE(a);

  auto bg = sm.GetSprite("bg_paper_02");
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->name, "bg_paper_02");
  EXPECT_EQ(bg->atlas, sm.list_atlas[2].get());
  EXPECT_EQ(sm.GetSprite("shared")->atlas, sm.list_atlas[0].get());
  EXPECT_EQ(sm.GetSprite("late")->atlas, sm.list_atlas[1].get());
  EXPECT_EQ(sm.GetSprite("num_01")->atlas, sm.list_atlas[0].get());
  EXPECT_EQ(sm.GetSprite("nothing"), nullptr);
  EXPECT_EQ(&SpriteManager::Instance(), &sm);
}

TEST_F(SpriteManagerTest, MissingAtlasLeavesAnEmptyEntryThatLookupsSkip) {
  WriteAtlas(root, "numbers", {"num_01"});
  WriteAtlas(root, "BG", {"bg_paper_03"});
  SpriteManager& sm = SpriteManager::Instance();
  ASSERT_EQ(sm.list_atlas.size(), 3u);
  // The failed atlas keeps its place in the list, so BG stays at index 2 and is still searched.
  EXPECT_FALSE(sm.list_atlas[1]);
  EXPECT_TRUE(sm.GetSprite("bg_paper_03"));
  EXPECT_EQ(sm.GetSprite("alpha_a_glow"), nullptr);
  EXPECT_TRUE(t.Logged("Atlas/alphabat"));
}

TEST_F(SpriteManagerTest, AnotherEngineGetsItsOwnAtlases) {
  WriteAtlas(root, "BG", {"bg_paper_02"});
  std::shared_ptr<const Sprite> kept = SpriteManager::Instance().GetSprite("bg_paper_02");
  ASSERT_TRUE(kept);
  {
    // While this second engine lives, Instance must answer with atlases from its root, without a
    // reset in between.
    TestEngine other;
    other->GetResources().SetRoot(other.dir / "res");
    WriteAtlas(other.dir / "res", "BG", {"bg_paper_03"});
    EXPECT_EQ(SpriteManager::Instance().GetSprite("bg_paper_02"), nullptr);
    EXPECT_TRUE(SpriteManager::Instance().GetSprite("bg_paper_03"));
  }
  // A sprite handed out earlier stays usable: it holds its atlas.
  EXPECT_EQ(kept->name, "bg_paper_02");
  EXPECT_EQ(AtlasOf(kept).empty(), false);
}

}  // namespace
}  // namespace bt
