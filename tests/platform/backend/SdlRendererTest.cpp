/*
 * Draws small scenes through SDL and checks the pixels against a picture the software rasterizer
 * makes of the same scene, or against known colours. Scene objects are gathered into a draw list,
 * a renderer turns the list into SDL calls, and the result is read back from a surface or from the
 * renderer itself. The tests cover plain sprites, masks with and without GPU support, the memory
 * budget for atlas pages, and frames redrawn only where they changed. In each test SDL's renderer
 * has to outlive the objects that draw with it, which is why several bodies sit in inner blocks.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>

#include "core/GameEnvironment.h"
#include "core/SpriteManager.h"
#include "panels/Setting.h"
#include "platform/ads/OfflineAdSdk.h"
#include "platform/backend/GameOnScreen.h"
#include "platform/backend/Renderer.h"
#include "platform/backend/SdlRenderer.h"
#include "platform/draw/Camera.h"
#include "platform/draw/SoftwareRasterizer.h"
#include "platform/ui/UiInput.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/DrawFixture.h"
#include "platform/draw/SpriteMask.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/engine/Schema.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiMask.h"
#include "platform/ui/UiRect.h"

namespace bt::test {
namespace {

// The pixel of an ARGB8888 surface at (x, y), origin bottom left.
Rgba SurfacePixel(SDL_Surface* s, int x, int y) {
  // Surfaces store the top row first, so y is flipped: with 64 rows, y = 2 reads row 61. The pitch
  // counts bytes, so it is applied before the cast to 32-bit pixels.
  const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(s->h - 1 - y) * s->pitch;
  const Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff),
          static_cast<int>(p >> 24)};
}

// SDL's own software renderer on a surface stands in for the window's renderer.
struct SdlTarget {
  // The surface comes first because the renderer draws straight into its memory; the destructor
  // goes in the opposite order for the same reason.
  SdlTarget() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl = SDL_CreateSoftwareRenderer(surface);
  }
  ~SdlTarget() {
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  SDL_Surface* surface;
  SDL_Renderer* sdl;
};

TEST(SdlDrawing, GeometryPathMatchesTheSoftwarePicture) {
  DrawScene s;
  SdlTarget target;
  ASSERT_NE(target.sdl, nullptr) << SDL_GetError();
  // The name serves both as the object's name and as the key of its sprite in the scene's store.
  auto add = [&](const char* name, Vec3 pos, int order, Color c = {1, 1, 1, 1}) {
    SceneObject* o = s.t->CreateObject(name);
    o->SetLocalPosition(pos);
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = s.Get(name);
    r->sortingOrder = order;
    r->color = c;
  };
  add("green", {0, 0, 0}, 1);
  add("red", {0.5f, 0, 0}, 0);  // under green where they overlap
  add("half", {-1, 0, 0}, 2, {1, 1, 1, 1});
  SdlRenderer geometry(target.sdl);
  DrawList list;
  DrawCollector::Collect(*s.t, list);
  geometry.Draw(list, s.camera->backgroundColor);
  // SDL may queue draw commands, so presenting is what ensures they have reached the surface
  // before its pixels are read.
  SDL_RenderPresent(target.sdl);
  // A world unit is 16 pixels here and the origin sits at 32, so red at 0.5 is centred on 40 and
  // half at -1 on 16. The points take in green over red, red alone, half, and a corner with no
  // sprite centred near it.
  for (auto [x, y] : {std::pair{32, 32}, std::pair{44, 32}, std::pair{18, 32}, std::pair{2, 2}}) {
    const Rgba gpu = SurfacePixel(target.surface, x, y);
    const Rgba cpu = s.At(x, y);
    EXPECT_TRUE(Near(gpu, cpu, 3)) << x << "," << y << ": " << gpu << " vs " << cpu;
  }
  // Pins one point to a fixed colour, since two pictures that were wrong in the same way would
  // still match each other.
  EXPECT_TRUE(Near(SurfacePixel(target.surface, 44, 32), kRed));
}

TEST(SdlDrawing, SoftwareRendererFramesGoThroughTheRasterizerWithMasks) {
  DrawScene s;
  SdlTarget target;
  // Only asked whether masks are supported; the frame itself is drawn by the Renderer below, on
  // the same SDL renderer.
  SdlRenderer probe(target.sdl);
  SceneObject* m = s.t->CreateObject("mask");
  m->AddComponent<SpriteMask>()->sprite = s.Get("lefthalf");
  SceneObject* o = s.t->CreateObject("red");
  auto* r = o->AddComponent<SpriteRenderer>();
  r->sprite = s.Get("red");
  r->maskInteraction = MaskInteraction::VisibleInsideMask;
  Renderer window(*s.t, target.sdl);
  window.DrawFrame();
  SDL_RenderPresent(target.sdl);
  EXPECT_FALSE(probe.SupportsMasks()) << "SDL's software renderer has no custom blend modes";
  // The mask shows the left half only, so red must appear left of the centre column 32 and be cut
  // away right of it.
  EXPECT_TRUE(Near(SurfacePixel(target.surface, 27, 32), kRed));
  EXPECT_TRUE(Near(SurfacePixel(target.surface, 36, 32), kBlue));
}

// An image drawn only outside the mask that covers it.
class SdlTestInvertImage : public UiImage {
  BT_COMPONENT(SdlTestInvertImage)
 public:
  std::shared_ptr<Material> MaterialForRendering() override {
    auto m = UiImage::MaterialForRendering();
    // Changes just the comparison and leaves whatever else the base class put on the material, so
    // the image still tests against the same mask.
    m->SetInt("_StencilComp", 6);
    return m;
  }
};
BT_REGISTER_COMPONENT(SdlTestInvertImage);
void SdlTestInvertImage::Describe(Schema<SdlTestInvertImage>& s) { UiImage::DescribeImage(s); }

// With a GPU renderer (SDL's offscreen driver over EGL where there is one) masks go through render targets
// and blend modes; the picture must match the software one.
TEST(SdlDrawing, GpuMasksMatchTheSoftwarePicture) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler driverKeepsItsOwn;  // the GL driver's allocations outlive the test by design
#endif
  // The driver hint is read when video starts, so it would have no effect on a subsystem that is
  // already running.
  if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video already started with another driver";
  // Override priority makes the hint win over a driver named in the environment.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  SDL_Window* win = SDL_CreateWindow("gpu", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  SDL_Renderer* gl = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!gl) {
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GTEST_SKIP() << "no accelerated renderer: " << SDL_GetError();
  }
  {
    // This block ends before the SDL renderer is destroyed, so the scene and both renderers built
    // on it are gone by then.
    DrawScene s;
    SceneObject* m = s.t->CreateObject("mask");
    m->AddComponent<SpriteMask>()->sprite = s.Get("lefthalf");
    SceneObject* o = s.t->CreateObject("red");
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = s.Get("red");
    r->maskInteraction = MaskInteraction::VisibleInsideMask;
    SceneObject* o2 = s.t->CreateObject("green");
    o2->SetLocalPosition({0, -1, 0});
    auto* r2 = o2->AddComponent<SpriteRenderer>();
    r2->sprite = s.Get("green");
    r2->maskInteraction = MaskInteraction::VisibleOutsideMask;
    SceneObject* canvasObj = s.t->CreateObject("Canvas");
    // With 64 reference units across a 64 pixel picture, one canvas unit is one pixel, and the
    // sizes below can be read as pixels.
    canvasObj->AddComponent<Canvas>()->referenceResolution = {64, 64};
    canvasObj->AddComponent<UiRect>();
    SceneObject* maskObj = s.t->CreateObject("uimask", canvasObj);
    maskObj->AddComponent<UiRect>()->SetSize({16, 16});
    maskObj->GetComponent<UiRect>()->SetAnchoredPosition({0, 20});
    maskObj->AddComponent<UiImage>()->sprite = s.Get("lefthalf");
    // The mask still shapes its children but does not paint its own sprite, so only the children's
    // colours show up in the samples.
    maskObj->AddComponent<UiMask>()->showMaskGraphic = false;
    SceneObject* in = s.t->CreateObject("in", maskObj);
    // Wider than the 16 unit mask, so there is something to clip on both sides.
    in->AddComponent<UiRect>()->SetSize({40, 16});
    in->AddComponent<UiImage>()->color = {1, 1, 0, 1};
    SceneObject* out = s.t->CreateObject("out", maskObj);
    out->AddComponent<UiRect>()->SetSize({40, 6});
    out->AddComponent<SdlTestInvertImage>()->color = {1, 0, 1, 1};

    SdlRenderer probe(gl);
    EXPECT_TRUE(probe.SupportsMasks());
    Renderer window(*s.t, gl);
    window.DrawFrame();
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    // Read before any present, because the back buffer's contents are not defined after one.
    ASSERT_EQ(SDL_RenderReadPixels(gl, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch), 0)
        << SDL_GetError();
    // Columns 27 and 36 lie on either side of the mask's edge at 32. Row 32 tests red inside its
    // mask, row 16 green outside it (one unit, 16 pixels, lower), and rows 52 and 54 the canvas
    // images. Columns 14 and 50 lie beyond the canvas mask's width, where the inverted image
    // should remain.
    for (auto [x, y] :
         {std::pair{27, 32}, std::pair{36, 32}, std::pair{27, 16}, std::pair{36, 16}, std::pair{27, 54},
          std::pair{36, 54}, std::pair{27, 52}, std::pair{36, 52}, std::pair{14, 52}, std::pair{50, 52}}) {
      const Rgba gpu = SurfacePixel(shot, x, y);
      const Rgba cpu = s.At(x, y);
      EXPECT_TRUE(Near(gpu, cpu, 3)) << x << "," << y << ": gpu " << gpu << " vs software " << cpu;
    }
    SDL_FreeSurface(shot);
  }
  SDL_DestroyRenderer(gl);
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The shipped lobby and bedtime room as a window on SDL's software renderer draws them: only frames that
// changed, from the kept layer, again only where they changed. At every frame's draw step what the window
// holds must be what drawing that frame whole gives, to the byte.
// Pages uploaded as textures count in the page budget as decoded ones do: a store of more atlases than the
// budget holds gets textures for those that fit, one line for each page left out, and the page drawn longest
// ago gives its texture up for a new one.
TEST(SdlDrawing, TexturesOfPagesStayWithinTheBudget) {
  DrawScene s;
  SdlTarget target;
  ASSERT_NE(target.sdl, nullptr) << SDL_GetError();
  // Four bytes a pixel make 16384 bytes a page, so the budget of three pages set below is 49152
  // bytes.
  constexpr size_t kPage = 64 * 64 * 4;
  // The budget is static and shared by the whole process, so the old value is kept and put back at
  // the end.
  const size_t before = SpriteAtlas::PageBudget();
  SpriteAtlas::SetPageBudget(3 * kPage);
  std::vector<SceneObject*> objects;
  StoreWriter store(s.t.dir / "res");
  for (int i = 0; i < 8; ++i) {
    const std::string name = "big" + std::to_string(i);
    ASSERT_TRUE(store.Atlas(name, 64, 64, 0xffffffffu, {{"all", 0, 0, 16, 16, 32}}));
    SceneObject* o = s.t->CreateObject(name);
    // Spaces the sprites 8 pixels apart: object 0 at -1.75 is centred on column 32 - 28 = 4, and
    // object 3 at -0.25 on column 28. The frame helper samples these same centres, 4 + 8 * i.
    o->SetLocalPosition({-1.75f + 0.5f * static_cast<float>(i), 0, 0});
    o->AddComponent<SpriteRenderer>()->sprite = FindSprite("Atlas/" + name + "#all");
    objects.push_back(o);
  }
  {
    SdlRenderer gpu(target.sdl);
    DrawList list;
    // Steps the engine, draws, and returns one character per object, '#' where its centre is white
    // and '.' where its page got no texture.
    const auto frame = [&] {
      s.t.Frames(1);
      DrawCollector::Collect(*s.t, list);
      gpu.Draw(list, s.camera->backgroundColor);
      SDL_RenderPresent(target.sdl);
      std::string drawn;
      for (int i = 0; i < 8; ++i) drawn += Near(SurfacePixel(target.surface, 4 + 8 * i, 32), kWhite) ? '#' : '.';
      return drawn;
    };
    EXPECT_EQ(frame(), "###.....");
    EXPECT_EQ(gpu.PageTextures(), 3u);
    EXPECT_EQ(SpriteAtlas::DecodedPageBytes(), 0u) << "the textures hold the pixels";
    EXPECT_EQ(SpriteAtlas::TexturePageBytes(), 3 * kPage);
    EXPECT_EQ(frame(), "###.....") << "the same frame after frame";
    // Two frames have been drawn by now, and eight pages less the three that fit leaves five
    // lines; a message repeated each frame would give ten.
    int lines = 0;
    for (auto& line : s.t.log) lines += line.find("not drawn: the pages on screen take all of") != std::string::npos;
    EXPECT_EQ(lines, 5) << "one line for each page left out, however many frames";

    // Hidden objects no longer draw their pages, so those three textures can be replaced. Objects
    // 3 to 5 take the room, and 6 and 7 still find none.
    for (int i = 0; i < 3; ++i) objects[static_cast<size_t>(i)]->SetActive(false);
    EXPECT_EQ(frame(), "...###..") << "the textures drawn longest ago made way";
    EXPECT_EQ(gpu.PageTextures(), 3u);
    EXPECT_LE(SpriteAtlas::DecodedPageBytes() + SpriteAtlas::TexturePageBytes(), 3 * kPage);
  }
  EXPECT_EQ(SpriteAtlas::TexturePageBytes(), 0u) << "given back with the renderer";
  SpriteAtlas::SetPageBudget(before);
}

TEST(SdlDrawing, RoomsDrawnOnChangeShowWhatDrawingEveryFrameShows) {
  if (!std::filesystem::exists(test::BuiltResources() / "Scenes" / "Play.json")) GTEST_SKIP() << "no built store";
  constexpr int kW = 480, kH = 270;
  FreshGameState();
  {
    const auto engine = GameEngine(kW, kH);
    TestEngine& t = *engine;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    {
      Renderer renderer(*t, sdl);
      SoftwareRasterizer whole;
      DrawList list;
      Image fresh = Image::Make(kW, kH);
      int drawn = 0, still = 0, inPlaces = 0, differing = 0;
      // The hook captures locals of this block by reference, so it is removed below before they go
      // out of scope.
      t->SetDrawHook([&] {
        const bool drew = renderer.DrawFrameIfChanged();
        drawn += drew;
        still += !drew;
        // A region count of zero means the frame was drawn whole, so only a positive count is a
        // partial redraw.
        inPlaces += drew && renderer.LastRegions() > 0;
        DrawCollector::Collect(*t, list);
        const Color clear = Camera::Main() ? Camera::Main()->backgroundColor : Color::Black();
        whole.Draw(list, fresh, clear);
        // Compared on still frames too: if the renderer missed a change and skipped drawing, its
        // kept picture would differ from the fresh one here.
        if (renderer.SoftwareFrame().pixels != fresh.pixels) ++differing;
      });
      ASSERT_TRUE(t->LoadSceneNow("Main"));
      t.Seconds(4);
      // Opening and closing the settings makes large parts of the lobby change and then change
      // back, which tests that uncovered areas are redrawn.
      Setting::Instance()->OpenSetting();
      t.Seconds(2);
      Setting::Instance()->CloseSetting();
      t.Seconds(2);
      ASSERT_TRUE(t->LoadSceneNow("Play"));
      t.Seconds(12);
      t->SetDrawHook(nullptr);
      EXPECT_EQ(differing, 0) << "of " << drawn + still << " frames";
      // Guards against passing by redrawing everything: whole frames would match as well, but
      // would leave this count at zero.
      EXPECT_GT(inPlaces, drawn / 2) << "most frames are drawn again in places";
      std::printf("%d frames drawn (%d of them in places), %d still\n", drawn, inPlaces, still);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  EndGameState();
}

}  // namespace
}  // namespace bt::test
