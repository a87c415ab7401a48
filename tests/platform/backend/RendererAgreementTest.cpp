// The window's GL drawing and the software drawing of screenshots must show the same picture.
// Needs a real display with OpenGL: the ctest entry RenderersAgreeUnderXvfb runs it under Xvfb (Mesa's
// llvmpipe); elsewhere it is skipped.
#ifdef BEDTIME_ANIMAL_TESTS

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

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
#include "platform/ui/UiInput.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

constexpr int kW = 1280, kH = 720;

struct Picture {
  std::vector<Uint32> argb;  // rows from the top, as on screen
  Uint32 At(int x, int y) const { return argb[static_cast<size_t>(y) * kW + x]; }
};

std::string Rgb(Uint32 p) {
  return std::to_string((p >> 16) & 255) + "," + std::to_string((p >> 8) & 255) + "," + std::to_string(p & 255);
}

// Mean absolute difference of each colour channel, in 0..255.
std::array<double, 3> MeanDifference(const Picture& a, const Picture& b) {
  std::array<double, 3> sum{};
  for (size_t i = 0; i < a.argb.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      sum[c] += std::abs(static_cast<int>((a.argb[i] >> shift) & 255) - static_cast<int>((b.argb[i] >> shift) & 255));
    }
  for (double& s : sum) s /= static_cast<double>(a.argb.size());
  return sum;
}

class RenderersUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: runs as RenderersAgreeUnderXvfb";
    WindowOptions wo;
    wo.width = kW;
    wo.height = kH;
    wo.vsync = false;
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

    GameEnvironment::ResetForTests();
    SpriteManager::ResetForTests();
    OfflineAdSdk::Options o;
    o.manualClock = true;
    sdk = std::make_shared<OfflineAdSdk>(o);
    AdSdk::SetInstance(sdk);
    EngineOptions eo;
    eo.screenWidth = kW;
    eo.screenHeight = kH;
    t = std::make_unique<test::TestEngine>(eo);
    UiInput::Install(**t);
    AdOverlay::Install(**t);
    renderer = std::make_unique<Renderer>(**t, window->SdlRenderer());
  }
  void TearDown() override {
    renderer.reset();
    t.reset();
    AdSdk::SetInstance(nullptr);
    GameEnvironment::ResetForTests();
    SpriteManager::ResetForTests();
  }

  Picture Gl() {
    renderer->DrawFrame();
    Picture p{std::vector<Uint32>(static_cast<size_t>(kW) * kH)};
    EXPECT_EQ(SDL_RenderReadPixels(window->SdlRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, p.argb.data(), kW * 4), 0)
        << SDL_GetError();
    window->Present();
    return p;
  }
  Picture Software() {
    SDL_Surface* s = renderer->RenderSoftware();
    Picture p{std::vector<Uint32>(static_cast<size_t>(kW) * kH)};
    if (!s) return p;
    for (int y = 0; y < kH; ++y)
      std::memcpy(&p.argb[static_cast<size_t>(y) * kW], static_cast<const Uint8*>(s->pixels) + y * s->pitch, kW * 4);
    return p;
  }
  // Writes both pictures for a look when BEDTIME_RENDERER_SHOTS names a folder.
  void Keep(const std::string& name, Picture& gl, Picture& sw) {
    const char* dir = std::getenv("BEDTIME_RENDERER_SHOTS");
    if (!dir) return;
    for (auto [suffix, pic] : {std::pair{"_gl.png", &gl}, std::pair{"_sw.png", &sw}}) {
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pic->argb.data(), kW, kH, 32, kW * 4, SDL_PIXELFORMAT_ARGB8888);
      IMG_SavePNG(s, (std::string(dir) + "/" + name + suffix).c_str());
      SDL_FreeSurface(s);
    }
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
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE((*t)->LoadSceneNow(row.scene));
    t->Seconds(std::string(row.scene) == "Play" ? 6 : 3);  // past the room's opening
    row.open();
    t->Seconds(1.5);
    Picture gl = Gl(), sw = Software();
    Keep(row.name, gl, sw);
    const auto d = MeanDifference(gl, sw);
    std::printf("%-13s mean difference r %.2f g %.2f b %.2f; (1150,400) gl %s, software %s\n", row.name, d[0], d[1], d[2],
                Rgb(gl.At(1150, 400)).c_str(), Rgb(sw.At(1150, 400)).c_str());
    for (int c = 0; c < 3; ++c) EXPECT_LT(d[c], 8.0) << "channel " << "rgb"[c];
    if (interstitial) interstitial->Destroy();
    interstitial.reset();
  }
}

}  // namespace
}  // namespace bt

#endif
