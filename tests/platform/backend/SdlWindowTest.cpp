#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include "platform/backend/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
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
  WindowLoopStats stats;
  const long long steps = RunWindowLoop(
      *t, *window, renderer, [&] { return frames++ < 3; }, &stats);
  // A still screen sleeps between steps; a long sleep is stepped through in more than one step.
  EXPECT_GE(steps, 3);
  EXPECT_EQ(t->FrameCount(), static_cast<uint64_t>(steps));
  EXPECT_EQ(stats.presented, 1) << "an empty scene is drawn once";
  int w = 0, h = 0;
  window->OutputSize(w, h);
  EXPECT_EQ(t->ScreenWidth(), w) << "the loop takes the window's size";
}

// A still scene presents once and then sleeps; a moving one presents each step; after the night's end
// (the screen let go) nothing is drawn while the clock runs, and a touch still reaches the game.
TEST_F(WindowFixture, PresentsOnlyWhatChangedAndSleepsInTheDark) {
  Renderer renderer(*t, window->SdlRenderer());
  SceneObject* canvas = t->CreateObject("Canvas");
  canvas->AddComponent<Canvas>()->referenceResolution = {320, 200};
  canvas->AddComponent<UiRect>();
  SceneObject* dot = t->CreateObject("dot", canvas);
  dot->AddComponent<UiRect>()->SetSize({20, 20});
  dot->AddComponent<UiImage>()->color = {1, 0, 0, 1};
  int asks = 0;
  WindowLoopStats still;
  RunWindowLoop(
      *t, *window, renderer, [&] { return asks++ < 6; }, &still);
  EXPECT_EQ(still.presented, 1);
  EXPECT_GE(still.waits, 5);

  asks = 0;
  WindowLoopStats moving;
  RunWindowLoop(
      *t, *window, renderer,
      [&] {
        dot->SetLocalPosition({1.0f * asks, 0, 0});
        return asks++ < 6;
      },
      &moving);
  EXPECT_EQ(moving.presented, moving.steps) << "every step moved the dot";
  EXPECT_EQ(moving.waits, 0);

  // The night is over: a minute of the clock draws nothing, however the loop wakes.
  t->KeepAwake(false);
  t->Step(1.0f / 60);  // the dot's last move
  const uint64_t drawn = renderer.FramesDrawn();
  for (int i = 0; i < 60 * 60; ++i) t->Step(1.0f / 60);
  EXPECT_EQ(renderer.FramesDrawn(), drawn);
  EXPECT_TRUE(std::isinf(t->NextTimerIn())) << "no timer: the loop sleeps until an event";
  SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
  SDL_PushEvent(&down);
  asks = 0;
  WindowLoopStats dark;
  RunWindowLoop(
      *t, *window, renderer, [&] { return asks++ < 2 && !t->GetInput().PointerDown(); }, &dark);
  EXPECT_TRUE(t->GetInput().PointerDown()) << "the touch in the dark reached the game";
  EXPECT_EQ(dark.presented, 1) << "the loop's first frame only (a window is drawn when it starts)";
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
