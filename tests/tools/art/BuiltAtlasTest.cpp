// The atlas tools are built with the game's content only.
#ifdef BEDTIME_ART_TESTS

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>
#include "platform/draw/SpriteAtlas.h"

namespace bt {
namespace {

namespace fs = std::filesystem;

// A missing file gives null and broken JSON a discarded value. Neither is an object, so the tests'
// is_object check covers both without an exception.
nlohmann::json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return nullptr;
  return nlohmann::json::parse(in, nullptr, false);
}

// The tests read the finished resource store, so the asset build has to run before them.
const fs::path kRes = fs::path(BEDTIME_BINARY_DIR) / "res";

// Every sprite name the game's code asks for by name, per atlas.
TEST(BuiltAtlases, HoldTheSpritesTheGameLooksUp) {
  std::vector<std::pair<std::string, std::vector<std::string>>> wanted = {
      {"numbers", {"num_plus", "num_minus"}}, {"alphabat", {}}, {"BG", {"bg_paper_02", "bg_paper_03"}}};
  for (int d = 0; d <= 9; ++d) {
    // The digit follows a fixed 0, so the names run from num_glow_00 to num_glow_09.
    wanted[0].second.push_back("num_glow_0" + std::to_string(d));
    wanted[0].second.push_back("num_0" + std::to_string(d));
  }
  for (char c = 'a'; c <= 'z'; ++c) wanted[1].second.push_back(std::string("alpha_") + c + "_glow");

  for (const auto& [atlas, names] : wanted) {
    const nlohmann::json m = ReadJson(kRes / "Atlas" / (atlas + ".json"));
    ASSERT_TRUE(m.is_object()) << atlas;
    // The fallback "?" names no real file, so a manifest without a page fails the check instead of
    // throwing.
    EXPECT_TRUE(fs::is_regular_file(kRes / "Atlas" / m.value("page", std::string("?")))) << atlas;
    for (const std::string& n : names) EXPECT_TRUE(m["sprites"].contains(n)) << atlas << " lacks " << n;
  }
}

// A counter shows glyphs in one fixed image rectangle, so each family must share one size.
TEST(BuiltAtlases, CountGlyphsShareOneSize) {
  const struct {
    const char* atlas;
    const char* prefix;
  } families[] = {{"numbers", "num_glow_"}, {"alphabat", "alpha_"}};
  for (auto f : families) {
    const nlohmann::json m = ReadJson(kRes / "Atlas" / (std::string(f.atlas) + ".json"));
    ASSERT_TRUE(m.is_object()) << f.atlas;
    std::set<std::pair<int, int>> sizes;
    for (auto& [name, s] : m["sprites"].items()) {
      // The set keeps each different size once, however many glyphs have it.
      if (name.rfind(f.prefix, 0) == 0) sizes.insert({s["w"].get<int>(), s["h"].get<int>()});
    }
    // Exactly one also fails when no sprite has the prefix, as the set is then empty.
    EXPECT_EQ(sizes.size(), 1u) << f.atlas;
  }
}

// The 48 frames at 12 a second make a film of 4 seconds. Frame paths in the manifest are relative
// to the Film folder.
TEST(BuiltFilm, ListsFramesThatExist) {
  const nlohmann::json m = ReadJson(kRes / "Film" / "Intro.json");
  ASSERT_TRUE(m.is_object());
  EXPECT_EQ(m["fps"], 12);
  EXPECT_EQ(m["width"], 640);
  EXPECT_EQ(m["height"], 360);
  ASSERT_EQ(m["frames"].size(), 48u);
  for (const auto& f : m["frames"]) EXPECT_TRUE(fs::is_regular_file(kRes / "Film" / f.get<std::string>())) << f;
}

}  // namespace
}  // namespace bt

#endif
