// The window's GL drawing and the software drawing of screenshots must show the same picture.
// Needs a real display with OpenGL: the ctest entry RenderersAgreeUnderXvfb runs it under Xvfb (Mesa's
// llvmpipe); elsewhere it is skipped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/GameEnvironment.h"
#include "core/SpriteManager.h"
#include "panels/Setting.h"
#include "panels/ShopController.h"
#include "panels/Vaildation.h"
#include "panels/VorlekAdsController.h"
#include "platform/ads/AdOverlay.h"
#include "platform/ads/OfflineAdSdk.h"
#include "platform/backend/Renderer.h"
#include "platform/backend/SdlWindow.h"
#include "platform/draw/Image.h"
#include "platform/draw/Png.h"
#include "platform/ui/UiInput.h"
#include "platform/backend/GameOnScreen.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

constexpr int kW = 1280, kH = 720;

std::string Rgb(uint32_t p) {
  return std::to_string(Image::R(p)) + "," + std::to_string(Image::G(p)) + "," + std::to_string(Image::B(p));
}

// Mean absolute difference of each colour channel, in 0..255.
std::array<double, 3> MeanDifference(const Image& a, const Image& b) {
  std::array<double, 3> sum{};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      sum[0] += std::abs(static_cast<int>(Image::R(p)) - static_cast<int>(Image::R(q)));
      sum[1] += std::abs(static_cast<int>(Image::G(p)) - static_cast<int>(Image::G(q)));
      sum[2] += std::abs(static_cast<int>(Image::B(p)) - static_cast<int>(Image::B(q)));
    }
  for (double& v : sum) v /= static_cast<double>(kW) * kH;
  return sum;
}

// The largest difference of any colour channel of any pixel.
int LargestDifference(const Image& a, const Image& b) {
  int m = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      m = std::max({m, std::abs(static_cast<int>(Image::R(p)) - static_cast<int>(Image::R(q))),
                    std::abs(static_cast<int>(Image::G(p)) - static_cast<int>(Image::G(q))),
                    std::abs(static_cast<int>(Image::B(p)) - static_cast<int>(Image::B(q)))});
    }
  return m;
}

class RenderersUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: runs as RenderersAgreeUnderXvfb";
    if (!std::filesystem::exists(test::BuiltResources() / "Scenes" / "Main.json")) GTEST_SKIP() << "no built store";
    WindowOptions wo;
    wo.width = kW;
    wo.height = kH;
    wo.vsync = false;
    wo.drawing = WindowOptions::Drawing::Gl;  // llvmpipe would be given up for the software renderer
    std::string error;
    window = SdlWindow::Open(wo, &error);
    ASSERT_TRUE(window) << error;
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(window->SdlRenderer(), &info), 0);
    ASSERT_TRUE(info.flags & SDL_RENDERER_ACCELERATED) << "the window's renderer is " << info.name << ", not a GL one";
    int w = 0, h = 0;
    window->OutputSize(w, h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);

    sdk = test::FreshGameState();
    t = test::GameEngine(kW, kH);
    AdOverlay::Install(**t);
    renderer = std::make_unique<Renderer>(**t, window->SdlRenderer());
  }
  void TearDown() override {
    renderer.reset();
    t.reset();
    test::EndGameState();
  }

  // What the last drawing left on the window's back buffer.
  Image Read() {
    Image p = Image::Make(kW, kH);
    // ABGR8888 is the engine's byte order (R first) on a little-endian machine.
    EXPECT_EQ(SDL_RenderReadPixels(window->SdlRenderer(), nullptr, SDL_PIXELFORMAT_ABGR8888, p.pixels.data(), p.stride),
              0)
        << SDL_GetError();
    return p;
  }
  Image Software() {
    const Image* frame = renderer->RenderSoftware();
    return frame && frame->width == kW && frame->height == kH ? *frame : Image::Make(kW, kH);
  }
  // Writes both pictures for a look when BEDTIME_RENDERER_SHOTS names a folder.
  void Keep(const std::string& name, const Image& gl, const Image& sw) {
    const char* dir = std::getenv("BEDTIME_RENDERER_SHOTS");
    if (!dir) return;
    WritePng(gl, std::string(dir) + "/" + name + "_gl.png", nullptr);
    WritePng(sw, std::string(dir) + "/" + name + "_sw.png", nullptr);
  }

  std::unique_ptr<SdlWindow> window;
  std::shared_ptr<OfflineAdSdk> sdk;
  std::unique_ptr<test::TestEngine> t;
  std::unique_ptr<Renderer> renderer;
};

// Each row: the room, what is opened in it, and how long it then runs. The dims and the interstitial page are
// untextured quads: drawn without blending they cover what is under them.
TEST_F(RenderersUnderXvfb, GlAndSoftwareDrawTheSameFrames) {
  std::shared_ptr<InterstitialAd> interstitial;
  const struct {
    const char* name;
    const char* scene;
    std::function<void()> open;
  } rows[] = {
      {"lobby", "Main", [] {}},
      {"settings", "Main", [] { Setting::Instance()->OpenSetting(); }},
      {"gate", "Main", [] { Vaildation::Instance()->OpenValidation(); }},
      {"shop", "Main", [this] { Engine::Get().FindWithTag("Shop")->GetComponent<ShopController>()->OpenShop(); }},
      {"promotion", "Main", [] { VorlekAdsController::Instance()->OpenVorlekAds(); }},
      {"interstitial", "Main",
       [&] {
         interstitial = sdk->CreateInterstitial("agreement");
         interstitial->LoadAd(AdRequest::Builder().Build());
         t->Seconds(1.1);
         interstitial->Show();
       }},
      {"bedtime room", "Play", [] {}},
      // Asleep, the night's darkening under way.
      {"asleep", "Play", [this] { t->Seconds(58); }},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE((*t)->LoadSceneNow(row.scene));
    t->Seconds(std::string(row.scene) == "Play" ? 6 : 3);  // past the room's opening
    row.open();
    t->Seconds(1);
    // Frames as the window draws them: drawn again only where they changed, over the kept layer.
    renderer->DrawFrame();
    window->Present();
    for (int f = 0; f < 40; ++f) {
      t->Frames(1);
      if (renderer->DrawFrameIfChanged()) window->Present();
    }
    t->Frames(1);
    if (!renderer->DrawFrameIfChanged()) renderer->DrawFrame();  // a still frame: the back buffer is drawn whole
    const Image gl = Read();
    const size_t regions = renderer->LastRegions();
    const FramePlan::Base plan = renderer->LastPlan().base;
    // The same frame drawn whole, from the same plan but for its regions: pixel for pixel what was drawn in places.
    renderer->DrawFrame();
    EXPECT_LE(LargestDifference(gl, Read()), 1) << "drawn in " << regions << " places against drawn whole";
    const Image sw = Software();
    window->Present();
    if (std::string(row.scene) == "Play") {
      EXPECT_GT(renderer->KeptLayerQuads(), 0) << "the room's scenery is kept";
      // Where the kept layer holds most of the room, drawing the rest whole straight to the screen can be
      // cheaper on GL than drawing it in places through a frame texture: either way, not from scratch.
      EXPECT_TRUE(regions > 0 || plan == FramePlan::Base::Layer) << "the room's frame starts from what is kept";
    }
    Keep(row.name, gl, sw);
    const auto d = MeanDifference(gl, sw);
    std::printf("%-13s mean difference r %.2f g %.2f b %.2f; (1150,400) gl %s, software %s\n", row.name, d[0], d[1],
                d[2], Rgb(gl.At(1150, 400)).c_str(), Rgb(sw.At(1150, 400)).c_str());
    for (int c = 0; c < 3; ++c)
      EXPECT_LT(d[c], 8.0) << "channel "
                           << "rgb"[c];
    if (interstitial) interstitial->Destroy();
    interstitial.reset();
  }
}

}  // namespace
}  // namespace bt
