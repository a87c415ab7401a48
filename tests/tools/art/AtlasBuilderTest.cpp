// The atlas tools are built with the game's content only.
#ifdef BEDTIME_ART_TESTS

#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <random>

#include "ToolError.h"
#include "AtlasBuilder.h"

namespace bt {
namespace {

namespace fs = std::filesystem;

// Each test works in a randomly named temporary folder: sources go below it through Put, and the
// builder's output lands in its "out" folder, so that TearDown removes everything at once.
class AtlasBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("bt_atlas_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "src");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Makes the parent folders as well, so a test can use a new source folder just by naming a file
  // in it.
  void Put(const fs::path& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  // The rectangle fills the whole picture, so every pixel of the drawn sprite, corners included,
  // should have the one colour.
  static std::string Rect(int w, int h, const char* colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\"><rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
           "\" fill=\"" + colour + "\"/></svg>";
  }
  // Folders are given relative to root_ and keep their order. The page is expected beside the
  // manifest under the same stem, as test.png.
  AtlasOptions Options(std::vector<fs::path> folders) {
    AtlasOptions o;
    for (auto& f : folders) o.folders.push_back(root_ / f);
    o.manifest = root_ / "out" / "Atlas" / "test.json";
    return o;
  }

  fs::path root_;
};

// Reads one page pixel as 0xAARRGGBB (premultiplied, as cairo keeps it).
uint32_t Pixel(cairo_surface_t* page, int x, int y) {
  // The stride counts bytes and may be more than 4 * width, so the row is found on the byte
  // pointer before it is read as 32-bit pixels.
  const unsigned char* row = cairo_image_surface_get_data(page) + y * cairo_image_surface_get_stride(page);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// The three sprites take their size in different ways: red from width and height, blue from its
// viewBox, green from a scale. That scale stands in src/atlas.json although green.svg lies in the
// other folder, so settings must reach across folders.
TEST_F(AtlasBuilderTest, DrawsEverySpriteWhereTheManifestSays) {
  Put("src/red.svg", Rect(40, 20, "#ff0000"));
  Put("src/blue.svg",
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 60\"><rect width=\"30\" height=\"60\" "
      "fill=\"#0000ff\"/></svg>");
  Put("more/green.svg", Rect(100, 50, "#00ff00"));
  Put("src/atlas.json", R"({"ppu": 100, "scale": 1, "pivots": {"red": [0.5, 0]}, "scales": {"green": 0.5}})");

  const nlohmann::json m = AtlasBuilder::Build(Options({"src", "more"}));

  EXPECT_EQ(m["page"], "test.png");
  const auto& s = m["sprites"];
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s["red"]["w"], 40);
  EXPECT_EQ(s["red"]["h"], 20);
  EXPECT_EQ(s["red"]["pivot"], nlohmann::json({0.5, 0.0}));
  EXPECT_EQ(s["blue"]["w"], 30);  // size from the viewBox
  EXPECT_EQ(s["blue"]["h"], 60);
  // Blue has no entry under "pivots", so it gets the centre.
  EXPECT_EQ(s["blue"]["pivot"], nlohmann::json({0.5, 0.5}));
  // 100 px at scale 0.5 gives 50 px, and ppu 100 * 0.5 = 50. The world width stays 50 / 50 = 1,
  // the same as 100 / 100 at full size.
  EXPECT_EQ(s["green"]["w"], 50);  // drawn at half size, so it keeps its world size through ppu
  EXPECT_EQ(s["green"]["ppu"], 50.0);
  EXPECT_EQ(s["red"]["ppu"], 100.0);

  const fs::path pagePath = root_ / "out" / "Atlas" / "test.png";
  cairo_surface_t* page = cairo_image_surface_create_from_png(pagePath.c_str());
  ASSERT_EQ(cairo_surface_status(page), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(page), m["width"]);
  EXPECT_EQ(cairo_image_surface_get_height(page), m["height"]);
  // The colours are opaque, so their premultiplied values equal the straight ones and can be
  // compared exactly.
  const struct {
    const char* name;
    uint32_t argb;
  } want[] = {{"red", 0xffff0000}, {"blue", 0xff0000ff}, {"green", 0xff00ff00}};
  for (auto w : want) {
    const auto& r = s[w.name];
    const int x = r["x"], y = r["y"], rw = r["w"], rh = r["h"];
    // Two opposite corners are enough to catch a sprite drawn one pixel off or at another size
    // than the manifest gives.
    EXPECT_EQ(Pixel(page, x, y), w.argb) << w.name;
    EXPECT_EQ(Pixel(page, x + rw - 1, y + rh - 1), w.argb) << w.name;
    // The padding right of and below each sprite stays clear.
    if (x + rw + 1 < cairo_image_surface_get_width(page)) { EXPECT_EQ(Pixel(page, x + rw + 1, y) >> 24, 0u) << w.name; }
    // Skipped for a sprite so close to the page's lower edge that there is no such row to read.
    if (y + rh + 1 < cairo_image_surface_get_height(page)) {
      EXPECT_EQ(Pixel(page, x, y + rh + 1) >> 24, 0u) << w.name;
    }
  }
  cairo_surface_destroy(page);
}

// Each row: what is in the source folder(s), the file the error must name, a word of its reason.
TEST_F(AtlasBuilderTest, BrokenSourcesNameTheFileAndWriteNothing) {
  // The blamed path is relative to root_, like the paths of the files.
  const struct {
    const char* label;
    std::vector<std::pair<const char*, std::string>> files;
    const char* blamed;
  } cases[] = {
      {"not xml", {{"src/ok.svg", Rect(8, 8, "#fff")}, {"src/bad.svg", "this is not an svg"}}, "src/bad.svg"},
      {"cut short",
       {{"src/bad.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect"}},
       "src/bad.svg"},
      {"no size",
       {{"src/bad.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"8\" height=\"8\"/></svg>"}},
       "src/bad.svg"},
      {"too big", {{"src/huge.svg", Rect(9000, 10, "#fff")}}, "src/huge.svg"},
      {"unknown key", {{"src/a.svg", Rect(8, 8, "#fff")}, {"src/atlas.json", R"({"pivot": {}})"}}, "src/atlas.json"},
      {"bad json", {{"src/a.svg", Rect(8, 8, "#fff")}, {"src/atlas.json", "{ppu: 100"}}, "src/atlas.json"},
      {"pivot of nothing",
       {{"src/a.svg", Rect(8, 8, "#fff")}, {"src/atlas.json", R"({"pivots": {"b": [0, 0]}})"}},
       "src/atlas.json"},
      {"bad scale", {{"src/a.svg", Rect(8, 8, "#fff")}, {"src/atlas.json", R"({"scale": 0})"}}, "src/atlas.json"},
      {"same name twice", {{"src/a.svg", Rect(8, 8, "#fff")}, {"more/a.svg", Rect(8, 8, "#000")}}, "more/a.svg"},
      {"empty folder", {{"src/readme.txt", "no art here"}}, "src"},
  };
  for (const auto& c : cases) {
    // Every row starts from an empty root, so neither a source nor an output of the row before can
    // affect it. Both source folders exist in each row, so a missing folder is not what fails.
    fs::remove_all(root_);
    fs::create_directories(root_ / "src");
    fs::create_directories(root_ / "more");
    for (const auto& [rel, text] : c.files) Put(rel, text);
    // A row that builds without error is recorded and the loop goes on. Just ToolError is caught:
    // an exception of another type ends the test as a failure.
    try {
      AtlasBuilder::Build(Options({"src", "more"}));
      ADD_FAILURE() << c.label << ": no error";
    } catch (const ToolError& e) {
      const std::string msg = e.what();
      const std::string prefix = (root_ / c.blamed).string() + ": ";
      // rfind from position 0 asks whether the message starts with the path, so naming the file
      // somewhere later does not count.
      EXPECT_EQ(msg.rfind(prefix, 0), 0u) << c.label << ": " << msg;
      EXPECT_GT(msg.size(), prefix.size()) << c.label << ": no reason given";
      // The tool prints the message as one line, so a parser's multi-line text must not come
      // through.
      EXPECT_EQ(msg.find('\n'), std::string::npos) << c.label << ": " << msg;
    }
    // In the "not xml" row a good sprite sits beside the broken one, so a builder that wrote its
    // output before reading all sources would be caught here.
    EXPECT_FALSE(fs::exists(root_ / "out" / "Atlas" / "test.json")) << c.label;
    EXPECT_FALSE(fs::exists(root_ / "out" / "Atlas" / "test.png")) << c.label;
  }
}

}  // namespace
}  // namespace bt

#endif
