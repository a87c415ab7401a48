/*
 * Tests sprite atlases from file to screen: a JSON manifest and its page image are loaded, sprites
 * are looked up by name, and pages are decoded, drawn and dropped under a memory budget. Each test
 * builds its own DrawScene, whose folder holds the atlases under res and whose log shows what was
 * reported. PageDecoded asks about a page without decoding it, while Page decodes on demand, so
 * the order of these calls matters. The budget is static in SpriteAtlas and outlives a test, which
 * is why PageBudgetOf puts the old value back.
 */
#include <gtest/gtest.h>

#include "platform/draw/DrawFixture.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/engine/Template.h"

namespace bt::test {
namespace {

TEST(SpriteAtlas, LoadsSpritesWithTheirRectanglesPivotsAndPpu) {
  DrawScene s;
  auto red = s.Get("red");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->w, 16);
  EXPECT_EQ(red->ppu, 16);
  // 16 px at 16 pixels per unit gives 1 unit on each side.
  EXPECT_EQ(red->WorldSize(), Vec2(1, 1));
  auto green = s.Get("green");
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->x, 20);
  EXPECT_EQ(green->pivot, Vec2(0.5f, 0.5f)) << "pivot defaults to the centre";
  // Sprites of one atlas point at the same atlas object, so its page is shared and not loaded per
  // sprite.
  EXPECT_EQ(red->atlas, green->atlas);
  EXPECT_EQ(s.Get("nope"), nullptr);
}

TEST(SpriteAtlas, ASpriteKeepsItsAtlasAlive) {
  DrawScene s;
  std::string error;
  auto atlas = SpriteAtlas::Load(s.t.dir / "res/Atlas/test.json", &error);
  ASSERT_NE(atlas, nullptr) << error;
  auto red = atlas->Find("red");
  std::weak_ptr<SpriteAtlas> weak = atlas;
  // From here on the sprite is the last owner. The weak pointer watches the atlas without holding
  // it.
  atlas.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_NE(red->atlas->Page(), nullptr);
  red.reset();
  // Expiry shows that neither Load nor Find keeps a hidden strong reference, which would hold page
  // memory for good.
  EXPECT_TRUE(weak.expired());
}

TEST(SpriteAtlas, PagesAreDecodedOnlyWhenDrawnAndABrokenOneIsReportedOnce) {
  DrawScene s;
  std::string error;
  auto atlas = SpriteAtlas::Load(s.t.dir / "res/Atlas/test.json", &error);
  ASSERT_NE(atlas, nullptr) << error;
  // This has to be asked before the first call of Page, which would decode the page.
  EXPECT_FALSE(atlas->PageDecoded()) << "loading reads the page's size from its header only";
  EXPECT_EQ(atlas->PageWidth(), 64);
  EXPECT_NE(atlas->Page(), nullptr);
  atlas->ReleasePage();
  EXPECT_FALSE(atlas->PageDecoded());
  EXPECT_NE(atlas->Page(), nullptr) << "decoded again on demand";

  // A page cut short after its header loads, and fails (once, logged) when first drawn.
  {
    // Binary mode keeps the image bytes unchanged on every platform.
    std::ifstream in(s.t.dir / "res/Atlas/test.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::create_directories(s.t.dir / "res/Cut");
    // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes in all. Keeping
    // 40 leaves the size readable but the pixel data missing, so loading passes and decoding
    // fails.
    std::ofstream(s.t.dir / "res/Cut/cut.png", std::ios::binary) << bytes.substr(0, 40);
    std::ifstream m(s.t.dir / "res/Atlas/test.json");
    std::string manifest((std::istreambuf_iterator<char>(m)), std::istreambuf_iterator<char>());
    // The 8 is the length of "test.png". If the manifest lacked that name, find would give npos
    // and replace would throw, so the test cannot go on with the wrong page.
    manifest.replace(manifest.find("test.png"), 8, "cut.png");
    std::ofstream(s.t.dir / "res/Cut/cut.json") << manifest;
  }
  auto cut = FindSprite("Cut/cut#red", &error);
  ASSERT_NE(cut, nullptr) << error;
  SceneObject* o = s.t->CreateObject("cut");
  o->AddComponent<SpriteRenderer>()->sprite = cut;
  EXPECT_TRUE(Near(s.At(32, 32), kBlue)) << "nothing drawn";
  // A second look at the same pixel must not add a second report, which the count below checks.
  EXPECT_TRUE(Near(s.At(32, 32), kBlue));
  int reports = 0;
  // The comparison yields 0 or 1, so the sum is the number of matching lines.
  for (auto& line : s.t.log) reports += line.find("cut.json: page cut.png cannot be loaded") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

// The page budget for one test, given back afterwards.
struct PageBudgetOf {
  // The member initialiser reads the old budget before the body sets the new one; the other way
  // round the new value would be saved as the old.
  explicit PageBudgetOf(size_t bytes) : before(SpriteAtlas::PageBudget()) { SpriteAtlas::SetPageBudget(bytes); }
  // Running in the destructor, the restore also happens when a failed ASSERT leaves the test
  // early.
  ~PageBudgetOf() { SpriteAtlas::SetPageBudget(before); }
  size_t before;
};

// Five one-colour atlases "Atlas/p0".."Atlas/p4" (64x64 pages, white), each shown as a half-unit square in
// a row across the middle of the screen: the centre of p<i> is at screen x 8 + 12 i.
struct FiveAtlases {
  // Four bytes a pixel: 64 * 64 * 4 = 16384 bytes, so a budget of three pages is 49152 bytes, or
  // 48 kB.
  static constexpr size_t kPage = 64 * 64 * 4;
  // Uses EXPECT throughout, since the ASSERT macros return from the function and do not compile in
  // a constructor.
  explicit FiveAtlases(DrawScene& s) {
    StoreWriter store(s.t.dir / "res");
    for (int i = 0; i < 5; ++i) {
      const std::string name = "p" + std::to_string(i);
      EXPECT_TRUE(store.Atlas(name, 64, 64, 0xffffffffu, {{"all", 0, 0, 16, 16, 32}}));
      auto sprite = FindSprite("Atlas/" + name + "#all");
      EXPECT_NE(sprite, nullptr);
      // A plain pointer that owns nothing. It stays valid because the renderer below holds the
      // sprite, and the sprite keeps its atlas alive.
      atlases.push_back(sprite->atlas);
      SceneObject* o = s.t->CreateObject(name);
      // One unit is 16 px here and x 0 is screen x 32: p0 at -1.5 lands on 32 - 24 = 8, and each
      // step of 0.75 adds 12.
      o->SetLocalPosition({-1.5f + 0.75f * static_cast<float>(i), 0, 0});
      o->AddComponent<SpriteRenderer>()->sprite = sprite;
      objects.push_back(o);
    }
  }
  // One character per atlas in order, '#' where the centre of its square is white, so "###.."
  // means p0 to p2 are visible.
  std::string Drawn(DrawScene& s) {
    std::string d;
    for (int i = 0; i < 5; ++i) d += Near(s.At(8 + 12 * i, 32), kWhite) ? '#' : '.';
    return d;
  }
  // The same form as Drawn, but for memory. It must use PageDecoded, because Page would decode the
  // pages being counted.
  std::string Decoded() const {
    std::string d;
    for (auto* a : atlases) d += a->PageDecoded() ? '#' : '.';
    return d;
  }
  std::vector<const SpriteAtlas*> atlases;
  std::vector<SceneObject*> objects;
};

// More pages on screen than the budget holds: those that fit are drawn, the rest are left out with one line
// each (not an abort from an allocation that fails), and drawn once the screen has room for them.
TEST(SpriteAtlas, DecodedPagesStayWithinTheBudgetAndWhatCannotFitIsLeftOut) {
  DrawScene s;
  PageBudgetOf budget(3 * FiveAtlases::kPage);
  FiveAtlases five(s);
  s.t.Frames(1);
  EXPECT_EQ(five.Drawn(s), "###..");
  EXPECT_EQ(five.Decoded(), "###..");
  EXPECT_LE(SpriteAtlas::DecodedPageBytes(), 3 * FiveAtlases::kPage);
  s.t.Frames(1);
  // A page already used in the current frame is not dropped for a later one. Otherwise p3 would
  // push out p0 and the picture would change while nothing in the scene did.
  EXPECT_EQ(five.Drawn(s), "###..") << "the same frame after frame, not a different three";
  int lines = 0;
  for (auto& line : s.t.log) lines += line.find("not drawn: the pages on screen take all of") != std::string::npos;
  EXPECT_EQ(lines, 2) << "one line for each page left out, however many frames";

  // Hiding p0 and p1 leaves three pages on screen, exactly the budget. p2 stays, and p3 and p4
  // take the room of the two hidden ones.
  five.objects[0]->SetActive(false);
  five.objects[1]->SetActive(false);
  s.t.Frames(1);
  EXPECT_EQ(five.Drawn(s), "..###");
  EXPECT_EQ(five.Decoded(), "..###");
}

// Pages drawn in earlier frames make way for new ones, the least recently drawn first; a page larger than the
// whole budget is refused with one line and never decoded.
TEST(SpriteAtlas, TheLeastRecentlyDrawnPageMakesWayAndAnOversizedOneIsRefused) {
  DrawScene s;
  PageBudgetOf budget(3 * FiveAtlases::kPage);
  FiveAtlases five(s);
  // With the objects hidden, the frames draw none of these pages and their order of use comes from
  // the draw lambda alone.
  for (auto* o : five.objects) o->SetActive(false);
  // Advances a frame first, so that pages used before count as belonging to an earlier frame and
  // may be dropped, then uses the given pages in list order.
  const auto draw = [&](std::initializer_list<int> which) {
    s.t.Frames(1);
    for (int i : which) EXPECT_NE(five.atlases[static_cast<size_t>(i)]->Page(), nullptr) << i;
  };
  draw({0, 1, 2});
  // Reversed on purpose: p2 is now older than p1 although both were used in the same frame, which
  // decides who goes when p0 returns.
  draw({2, 1});
  draw({3});
  EXPECT_EQ(five.Decoded(), ".###.") << "p0 was drawn longest ago";
  draw({0});
  EXPECT_EQ(five.Decoded(), "##.#.") << "then p2, drawn before p1 in their last frame";
  EXPECT_LE(SpriteAtlas::DecodedPageBytes(), 3 * FiveAtlases::kPage);

  // The page needs 128 * 128 * 4 = 65536 bytes, 64 kB, against a budget of 48 kB. Its sprite can
  // still be found, as loading does not decode.
  StoreWriter(s.t.dir / "res").Atlas("huge", 128, 128, 0xffffffffu, {{"all", 0, 0, 16, 16, 32}});
  auto huge = FindSprite("Atlas/huge#all");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->atlas->Page(), nullptr);
  // Asked twice to show that the refusal is remembered and logged once.
  EXPECT_EQ(huge->atlas->Page(), nullptr);
  EXPECT_FALSE(huge->atlas->PageDecoded());
  int lines = 0;
  for (auto& line : s.t.log)
    lines +=
        line.find("huge.json: page huge.png cannot be loaded (64 kB decoded, more than all pages may take: 48 kB)") !=
        std::string::npos;
  EXPECT_EQ(lines, 1);
  // The size is judged before room is made; dropping pages first would empty the budget for a page
  // that can never fit.
  EXPECT_EQ(five.Decoded(), "##.#.") << "refusing it dropped nothing";
}

// Each row: manifest text (the test page beside it) and a part of the expected error.
TEST(SpriteAtlas, BrokenManifestsFailWithTheFileAndTheReason) {
  DrawScene s;
  // Each manifest breaks one rule. For the sprite outside the page, x 60 plus w 16 ends at 76,
  // past the 64 px width.
  const struct {
    const char* manifest;
    const char* error;
  } rows[] = {
      {R"({"page": "test.png", "sprites": {)", "bad JSON"},
      {R"([1, 2])", "expected an object"},
      {R"({"sprites": {}})", "\"page\" must name the page image"},
      {R"({"page": "missing.png", "sprites": {}})", "page missing.png cannot be loaded"},
      {R"({"page": "../test.png", "sprites": {}})", "leaves the atlas folder"},
      {R"({"page": "test.png", "width": 128, "sprites": {}})", "\"width\" does not match the page (64 px)"},
      {R"({"page": "test.png"})", "\"sprites\" must be an object"},
      {R"({"page": "test.png", "sprites": {"a": {"x": 60, "y": 0, "w": 16, "h": 16}}})",
       "sprite 'a' lies outside the 64x32 page"},
      {R"({"page": "test.png", "sprites": {"a": {"x": 0, "y": 0, "w": 0, "h": 16}}})", "sprite 'a' lies outside"},
      {R"({"page": "test.png", "sprites": {"a": {"x": 0, "y": 0, "w": 4}}})",
       "sprite 'a' needs whole numbers x, y, w, h"},
      {R"({"page": "test.png", "sprites": {"a": {"x": 0, "y": 0, "w": 4, "h": 4, "ppu": 0}}})",
       "\"ppu\" must be a positive number"},
      {R"({"page": "test.png", "sprites": {"a": {"x": 0, "y": 0, "w": 4, "h": 4, "pivot": 1}}})",
       "\"pivot\" must be [x, y]"},
  };
  // Lies next to test.png, so rows with a valid page name get past the page check and reach the
  // rule they are about.
  const auto file = s.t.dir / "res/Atlas/broken.json";
  for (auto& row : rows) {
    // Opening truncates the previous row's text, and the temporary stream is closed at the end of
    // the statement, before Load reads the file.
    std::ofstream(file) << row.manifest;
    std::string error;
    EXPECT_EQ(SpriteAtlas::Load(file, &error), nullptr) << row.manifest;
    EXPECT_NE(error.find(file.string() + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(row.error), std::string::npos) << row.manifest << " gave: " << error;
  }
  std::string error;
  EXPECT_EQ(SpriteAtlas::Load(s.t.dir / "res/Atlas/none.json", &error), nullptr);
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(SpriteAtlas, SpriteFieldsReadAtlasAndNameFromDataFiles) {
  DrawScene s;
  std::string error;
  // One good sprite reference and three that fail in different ways. A bad reference is logged and
  // does not make the template fail.
  auto tmpl = Template::FromText(R"({"root": {"name": "r", "children": [
      {"name": "ok", "components": [{"type": "SpriteRenderer", "sprite": "Atlas/test#green", "sortingOrder": 2}]},
      {"name": "noSprite", "components": [{"type": "SpriteRenderer", "sprite": "Atlas/test#nope"}]},
      {"name": "noAtlas", "components": [{"type": "SpriteRenderer", "sprite": "Atlas/none#red"}]},
      {"name": "noHash", "components": [{"type": "SpriteRenderer", "sprite": "Atlas/test"}]}]}})",
                                 "sprites.json", &error);
  ASSERT_NE(tmpl, nullptr) << error;
  SceneObject* root = s.t->Instantiate(tmpl.get());
  ASSERT_NE(root, nullptr);
  auto* ok = root->FindChild("ok")->GetComponent<SpriteRenderer>();
  ASSERT_NE(ok->sprite, nullptr);
  EXPECT_EQ(ok->sprite->name, "green");
  EXPECT_EQ(ok->sortingOrder, 2);
  EXPECT_TRUE(s.t.Logged("no sprite 'nope' in atlas 'Atlas/test'"));
  EXPECT_TRUE(s.t.Logged("atlas not found: 'Atlas/none'"));
  EXPECT_TRUE(s.t.Logged("expected a sprite \"Atlas/Name#sprite\""));
}

TEST(SpriteAtlas, CopiedRenderersGetTheirOwnMaterial) {
  DrawScene s;
  std::string error;
  auto tmpl = Template::FromText(R"({"root": {"name": "r", "components": [
      {"type": "SpriteRenderer", "sprite": "Atlas/test#red", "material": {"name": "Sprites-Default", "ints": {"_StencilComp": 8}}}]}})",
                                 "mat.json", &error);
  ASSERT_NE(tmpl, nullptr) << error;
  SceneObject* a = s.t->Instantiate(tmpl.get());
  // Copies the live object, not the template, so b starts from the material settings of a.
  SceneObject* b = s.t->Instantiate(a);
  auto* ra = a->GetComponent<SpriteRenderer>();
  auto* rb = b->GetComponent<SpriteRenderer>();
  ASSERT_NE(ra->material, nullptr);
  EXPECT_EQ(ra->material->GetInt("_StencilComp"), 8);
  // The change goes through GetMaterial on the copy. If both renderers still shared one material
  // after it, the 6 would show up in a as well.
  rb->GetMaterial()->SetInt("_StencilComp", 6);
  EXPECT_EQ(ra->material->GetInt("_StencilComp"), 8);
}

}  // namespace
}  // namespace bt::test
