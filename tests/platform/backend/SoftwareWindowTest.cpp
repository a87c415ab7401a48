// The window drawn by our rasterizer on SDL's software renderer, as it is where GL runs on the CPU. Needs a
// real display: the ctest entry SoftwareWindowUnderXvfb runs it under Xvfb (Mesa's llvmpipe); elsewhere it is
// skipped. What the X server shows is read back with ImageMagick's import.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ads/AdOverlay.h"
#include "platform/backend/Renderer.h"
#include "platform/backend/SdlWindow.h"
#include "platform/draw/Image.h"
#include "platform/draw/Png.h"
#include "platform/backend/GameOnScreen.h"
#include "support/LogCapture.h"

namespace bt {
namespace {

constexpr int kW = 1280, kH = 720;

// Pixels of `a`'s top left `b`-sized corner whose colour differs from `b`'s, and the first of them.
long Differing(const Image& a, const Image& b, std::string* first) {
  long n = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      if (Image::R(p) == Image::R(q) && Image::G(p) == Image::G(q) && Image::B(p) == Image::B(q)) continue;
      if (n++ == 0 && first) *first = std::to_string(x) + "," + std::to_string(y);
    }
  return n;
}

class SoftwareWindowUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: runs as SoftwareWindowUnderXvfb";
    if (!std::filesystem::exists(test::BuiltResources() / "Scenes" / "Play.json")) GTEST_SKIP() << "no built store";
    WindowOptions wo;
    wo.width = kW;
    wo.height = kH;
    wo.vsync = false;
    std::string error;
    {
      test::LogCapture log;
      window = SdlWindow::Open(wo, &error);
      ASSERT_TRUE(window) << error;
      said = log.lines.empty() ? "" : log.lines.front();
    }
    test::FreshGameState();
    t = test::GameEngine(kW, kH);
    AdOverlay::Install(**t);
    renderer = std::make_unique<Renderer>(**t, window->SdlRenderer());
    shot = std::filesystem::temp_directory_path() / ("bedtime_shown_" + std::to_string(::getpid()) + ".png");
  }
  void TearDown() override {
    renderer.reset();
    t.reset();
    test::EndGameState();
    std::error_code ec;
    if (!shot.empty()) std::filesystem::remove(shot, ec);
  }

  // What the X server shows (the window sits at the screen's top left).
  Image Shown() {
    const std::string command = "import -window root '" + shot.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string error;
    auto picture = LoadPng(shot, &error);
    EXPECT_TRUE(picture) << error;
    return picture ? *picture : Image::Make(1, 1);
  }
  // Steps until a frame is drawn again in places, presenting each frame drawn; false if none is in 5 s.
  bool DrawInPlaces() {
    for (int f = 0; f < 300; ++f) {
      t->Frames(1);
      if (!renderer->DrawFrameIfChanged()) continue;
      window->Present();
      if (renderer->LastRegions() > 0) return true;
    }
    return false;
  }
  // Drains the window's events into the engine; an exposed or resized window is drawn whole next.
  void Pump() {
    window->PumpEvents(**t);
    if (window->TakeExposed()) renderer->Invalidate();
  }

  std::unique_ptr<SdlWindow> window;
  std::string said;
  std::unique_ptr<test::TestEngine> t;
  std::unique_ptr<Renderer> renderer;
  std::filesystem::path shot;
};

// Auto drawing on llvmpipe takes the software renderer, and says why.
TEST_F(SoftwareWindowUnderXvfb, ChosenForACpuGl) {
  EXPECT_TRUE(window->Software()) << said;
  EXPECT_TRUE(IsCpuRasterizer(window->GlRenderer())) << window->GlRenderer();
  EXPECT_NE(said.find("GL is a CPU rasterizer (" + window->GlRenderer() + ")"), std::string::npos) << said;
}

// After frames drawn in places (each copied to the window only where it changed) the X server shows, pixel
// for pixel, the frame our rasterizer holds, and so what drawing it whole shows: also when the window's
// picture was lost (exposed) or its size changed just before.
TEST_F(SoftwareWindowUnderXvfb, ShowsWhatAWholeRedrawShows) {
  ASSERT_TRUE(window->Software());
  const struct {
    const char* what;
    double seconds;  // the room's time before the frames compared
    std::function<void()> before;
  } rows[] = {
      {"bedtime room", 6, [] {}},
      {"asleep", 50, [] {}},
      {"exposed",
       6,
       [this] {
         // Garbage where the window was, as after another window lay over it.
         SDL_Surface* s = SDL_GetWindowSurface(window->Window());
         ASSERT_NE(s, nullptr) << SDL_GetError();
         SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 0, 255));
         SDL_UpdateWindowSurface(window->Window());
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_EXPOSED;
         window->HandleEvent(e, **t);
         Pump();
       }},
      {"resized",
       6,
       [this] {
         SDL_SetWindowSize(window->Window(), kW * 3 / 4, kH * 3 / 4);
         for (int i = 0; i < 1000 && (*t)->ScreenWidth() != kW * 3 / 4; ++i) {
           SDL_Delay(10);
           Pump();
         }
         ASSERT_EQ((*t)->ScreenWidth(), kW * 3 / 4) << "the window's new size reached the engine";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SDL_SetWindowSize(window->Window(), kW, kH);
    for (int i = 0; i < 1000 && (*t)->ScreenWidth() != kW; ++i) {
      SDL_Delay(10);
      Pump();
    }
    ASSERT_TRUE((*t)->LoadSceneNow("Play"));
    t->Seconds(row.seconds);
    renderer->DrawFrame();
    window->Present();
    ASSERT_TRUE(DrawInPlaces()) << "the room's frames change in places";
    row.before();
    ASSERT_TRUE(DrawInPlaces());
    ASSERT_TRUE(DrawInPlaces());
    const Image shown = Shown();
    std::string first;
    const Image& held = renderer->SoftwareFrame();
    ASSERT_EQ(held.width, (*t)->ScreenWidth());
    EXPECT_EQ(Differing(shown, held, &first), 0) << "shown after frames drawn in places, first at " << first;
    renderer->DrawFrame();
    window->Present();
    EXPECT_EQ(renderer->LastRegions(), 0u);
    EXPECT_EQ(Differing(Shown(), held, &first), 0) << "drawn whole, first at " << first;
    EXPECT_EQ(Differing(shown, renderer->SoftwareFrame(), &first), 0) << "in places against whole, first at " << first;
  }
}

}  // namespace
}  // namespace bt
