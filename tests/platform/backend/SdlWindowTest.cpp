#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/backend/Renderer.h"
#include "platform/backend/SdlWindow.h"
#include "support/TestEngine.h"

namespace bt::test {
namespace {

// Runs with SDL's dummy video driver: a window without a display.
struct WindowFixture : ::testing::Test {
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    WindowOptions o;
    o.width = 320;
    o.height = 200;
    std::string error;
    window = SdlWindow::Open(o, &error);
    if (!window) GTEST_SKIP() << "no window: " << error;
  }
  SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    return e;
  }
  SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  TestEngine t;
  std::unique_ptr<SdlWindow> window;
};

TEST_F(WindowFixture, MouseBecomesThePointerWithTheOriginBottomLeft) {
  int w = 0, h = 0;
  window->OutputSize(w, h);
  ASSERT_EQ(h, 200);
  window->HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20), *t);
  t.Frames(1);
  EXPECT_TRUE(t->GetInput().PointerDown());
  EXPECT_EQ(t->GetInput().PointerPosition(), Vec2(10, 180));
  window->HandleEvent(Mouse(SDL_MOUSEMOTION, 30, 50), *t);
  t.Frames(1);
  EXPECT_TRUE(t->GetInput().PointerHeld());
  EXPECT_EQ(t->GetInput().PointerPosition(), Vec2(30, 150));
  SDL_Event right = Mouse(SDL_MOUSEBUTTONUP, 30, 50);
  right.button.button = SDL_BUTTON_RIGHT;
  window->HandleEvent(right, *t);
  t.Frames(1);
  EXPECT_TRUE(t->GetInput().PointerHeld()) << "only the left button drives the pointer";
  window->HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 30, 50), *t);
  t.Frames(1);
  EXPECT_TRUE(t->GetInput().PointerUp());
}

TEST_F(WindowFixture, OnlyTheFirstFingerDrivesThePointer) {
  window->HandleEvent(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.25f), *t);
  window->HandleEvent(Finger(SDL_FINGERDOWN, 6, 0.9f, 0.9f), *t);
  t.Frames(1);
  EXPECT_TRUE(t->GetInput().PointerDown());
  EXPECT_EQ(t->GetInput().PointerPosition(), Vec2(160, 150));
  window->HandleEvent(Finger(SDL_FINGERUP, 6, 0.9f, 0.9f), *t);
  window->HandleEvent(Finger(SDL_FINGERMOTION, 5, 0.25f, 0.5f), *t);
  t.Frames(1);
  EXPECT_TRUE(t->GetInput().PointerHeld()) << "the second finger's release is not the pointer's";
  EXPECT_EQ(t->GetInput().PointerPosition(), Vec2(80, 100));
  window->HandleEvent(Finger(SDL_FINGERUP, 5, 0.25f, 0.5f), *t);
  t.Frames(1);
  EXPECT_TRUE(t->GetInput().PointerUp());
}

TEST_F(WindowFixture, BackKeysResizeAndQuit) {
  for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    window->HandleEvent(e, *t);
    t.Frames(1);
    EXPECT_TRUE(t->GetInput().BackDown()) << k;
  }
  SDL_SetWindowSize(window->Window(), 400, 300);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  window->HandleEvent(e, *t);
  int w = 0, h = 0;
  window->OutputSize(w, h);
  EXPECT_EQ(t->ScreenWidth(), w);
  EXPECT_EQ(t->ScreenHeight(), h);
  EXPECT_FALSE(window->QuitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  Renderer renderer(*t, window->SdlRenderer());
  EXPECT_EQ(RunWindowLoop(*t, *window, renderer), 0);
  EXPECT_TRUE(window->QuitRequested());
}

TEST_F(WindowFixture, LoopStepsDrawsAndPresentsUntilAskedToStop) {
  Renderer renderer(*t, window->SdlRenderer());
  int frames = 0;
  EXPECT_EQ(RunWindowLoop(*t, *window, renderer, [&] { return frames++ < 3; }), 3);
  EXPECT_EQ(t->FrameCount(), 3u);
  int w = 0, h = 0;
  window->OutputSize(w, h);
  EXPECT_EQ(t->ScreenWidth(), w) << "the loop takes the window's size";
}

TEST(WindowOptions, ParsesWidthByHeight) {
  const struct {
    const char* text;
    bool ok;
    int w, h;
  } rows[] = {{"1280x720", true, 1280, 720}, {"800X600", true, 800, 600}, {"1920", false, 0, 0},
              {"0x720", false, 0, 0},        {"-5x720", false, 0, 0},     {"1280x", false, 0, 0},
              {"12a0x720", false, 0, 0},     {"99999x720", false, 0, 0}};
  for (auto& r : rows) {
    WindowOptions o;
    EXPECT_EQ(o.ParseSize(r.text), r.ok) << r.text;
    EXPECT_EQ(o.width, r.ok ? r.w : 1280) << r.text;
    EXPECT_EQ(o.height, r.ok ? r.h : 720) << r.text;
  }
}

}  // namespace
}  // namespace bt::test
