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
  // A red dot on a canvas of the window's size: what the loop tests move to make a frame change.
  SceneObject* AddDot() {
    SceneObject* canvas = t->CreateObject("Canvas");
    canvas->AddComponent<Canvas>()->referenceResolution = {320, 200};
    canvas->AddComponent<UiRect>();
    SceneObject* dot = t->CreateObject("dot", canvas);
    dot->AddComponent<UiRect>()->SetSize({20, 20});
    dot->AddComponent<UiImage>()->color = {1, 0, 0, 1};
    return dot;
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
  // y is turned over as height minus y: 200 - 20 = 180, and after the move 200 - 50 = 150.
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
  // Fractions are scaled by the 320 by 200 window and y is turned over: 0.5 * 320 = 160 and 200 -
  // 0.25 * 200 = 150.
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
  // The engine is compared with the size the window reports, not with 400 by 300, which a platform
  // need not grant.
  window->OutputSize(w, h);
  EXPECT_EQ(t->ScreenWidth(), w);
  EXPECT_EQ(t->ScreenHeight(), h);
  EXPECT_FALSE(window->QuitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  Renderer renderer(*t, window->SdlRenderer());
  // The quit event is already queued, so the loop ends before its first step and returns 0 steps.
  EXPECT_EQ(RunWindowLoop(*t, *window, renderer), 0);
  EXPECT_TRUE(window->QuitRequested());
}

TEST_F(WindowFixture, LoopStepsDrawsAndPresentsUntilAskedToStop) {
  Renderer renderer(*t, window->SdlRenderer());
  int asks = 0;
  WindowLoopStats stats;
  // A still screen kept lit sleeps between steps and looks in now and then.
  const long long steps = RunWindowLoop(
      *t, *window, renderer, [&] { return t->FrameCount() < 3 && asks++ < 1000; }, &stats);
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
  SceneObject* dot = AddDot();
  int asks = 0;
  WindowLoopStats still;
  RunWindowLoop(
      *t, *window, renderer, [&] { return still.waits < 5 && asks++ < 1000; }, &still);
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

// Every frame slower than a step (its present takes a second more on the loop's clock, as software GL at a
// phone's size on a slow machine): the steps the clock asks for are all taken, and game time keeps the clock.
TEST_F(WindowFixture, GameTimeKeepsTheClockWhenEveryFrameIsSlow) {
  Renderer renderer(*t, window->SdlRenderer());
  SceneObject* dot = AddDot();
  WindowLoopStats st;
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  auto clock = [&] { return SDL_GetPerformanceCounter() / freq + 1.0 * static_cast<double>(st.presented); };
  const double start = t->Time(), clockStart = clock();
  int moves = 0;
  RunWindowLoop(
      *t, *window, renderer,
      [&] {
        dot->SetLocalPosition({static_cast<float>(++moves % 100), 0, 0});
        return st.presented < 30;
      },
      &st, clock);
  // The last present's second is the next frame's to step.
  const double game = t->Time() - start, real = clock() - clockStart - 1.0;
  EXPECT_EQ(st.presented, 30);
  EXPECT_GE(real, 29);
  EXPECT_NEAR(game, real, 0.005 * real + 1.0 / 60) << "game time within 0.5 % of the clock";
  EXPECT_GE(st.steps, 29 * 60) << "fixed steps of the target rate";
}

// Only what a person does with a hand counts as a touch: a hovering mouse, a right button or a window
// event does not bring the full frame rate back.
TEST_F(WindowFixture, TouchesAreTheHandsOnly) {
  SDL_Event right = Mouse(SDL_MOUSEBUTTONDOWN, 5, 5);
  right.button.button = SDL_BUTTON_RIGHT;
  SDL_Event back{};
  back.type = SDL_KEYDOWN;
  back.key.keysym.sym = SDLK_ESCAPE;
  SDL_Event otherKey = back;
  otherKey.key.keysym.sym = SDLK_a;
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  // The rows run in order on one window and build on each other. The same motion event is a drag
  // while the press is held and a hover after the release, and finger 4 is ignored because finger
  // 3 is still down.
  const struct {
    const char* what;
    SDL_Event event;
    bool touch;
  } rows[] = {
      {"hover", Mouse(SDL_MOUSEMOTION, 5, 5), false},
      {"right button", right, false},
      {"other key", otherKey, false},
      {"exposed", exposed, false},
      {"press", Mouse(SDL_MOUSEBUTTONDOWN, 5, 5), true},
      {"drag", Mouse(SDL_MOUSEMOTION, 9, 9), true},
      {"release", Mouse(SDL_MOUSEBUTTONUP, 9, 9), true},
      {"hover after", Mouse(SDL_MOUSEMOTION, 12, 12), false},
      {"finger", Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), true},
      {"finger moves", Finger(SDL_FINGERMOTION, 3, 0.6f, 0.5f), true},
      {"second finger", Finger(SDL_FINGERDOWN, 4, 0.1f, 0.1f), false},
      {"finger lifts", Finger(SDL_FINGERUP, 3, 0.6f, 0.5f), true},
      {"back", back, true},
  };
  for (const auto& r : rows) {
    window->HandleEvent(r.event, *t);
    // Reading the mark clears it, so a touch in one row cannot count for the next.
    EXPECT_EQ(window->TakeTouched(), r.touch) << r.what;
    EXPECT_FALSE(window->TakeTouched()) << r.what << ": taken once";
  }
}

// With a calm frame rate and nothing touched, a moving scene presents at most that many frames a game
// second while game time keeps up with the clock; a touch is answered at once and the full rate comes back.
TEST_F(WindowFixture, CalmRatePacesFramesUntilATouch) {
  Renderer renderer(*t, window->SdlRenderer());
  SceneObject* dot = AddDot();
  int moves = 0;
  auto move = [&] { dot->SetLocalPosition({static_cast<float>(++moves % 100), 0, 0}); };
  t->SetCalmFrameRate(1);
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());

  const double start = t->Time();
  const Uint64 clockStart = SDL_GetPerformanceCounter();
  WindowLoopStats calm;
  RunWindowLoop(
      *t, *window, renderer,
      [&] {
        move();
        return t->Time() - start < 3;
      },
      &calm);
  const double gameSeconds = t->Time() - start;
  const double clockSeconds = (SDL_GetPerformanceCounter() - clockStart) / freq;
  EXPECT_GE(calm.presented, 2) << "a calm scene still moves";
  EXPECT_LE(calm.presented, static_cast<long long>(gameSeconds) + 2) << "at most one frame a game second";
  EXPECT_GT(calm.calmWaits, 0);
  EXPECT_GE(gameSeconds, 0.75 * clockSeconds) << "the frames held back are caught up on in game time";

  // A touch while a frame is held back: the loop steps at once, and holds nothing back after it.
  bool pushed = false;
  double pushedAt = -1, seenAt = -1;
  long long waitsSeen = 0, stepsSeen = 0, presentedSeen = 0, framesSeen = 0;
  WindowLoopStats touched;
  RunWindowLoop(
      *t, *window, renderer,
      [&] {
        move();
        if (!pushed && touched.presented >= 2 && touched.calmWaits >= 1) {
          SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
          SDL_PushEvent(&down);
          pushed = true;
          pushedAt = t->Time();
        }
        if (seenAt < 0 && t->GetInput().PointerHeld()) {
          seenAt = t->Time();
          waitsSeen = touched.calmWaits;
          stepsSeen = touched.steps;
          presentedSeen = touched.presented;
          framesSeen = touched.frames;
        }
        return seenAt < 0 ? t->Time() - start < 60 : t->Time() - seenAt < 1;
      },
      &touched);
  ASSERT_GE(seenAt, 0) << "the touch reached the game";
  EXPECT_LT(seenAt - pushedAt, 0.3) << "answered at once, not at the next calm frame a second on";
  EXPECT_EQ(touched.calmWaits, waitsSeen) << "nothing held back after a touch";
  EXPECT_GT(touched.steps, stepsSeen);
  EXPECT_EQ(touched.presented - presentedSeen, touched.frames - framesSeen) << "every frame presented";
}

TEST(WindowOptions, ParsesWidthByHeight) {
  // The text must be two positive whole numbers joined by x or X. Zero, a minus sign, a stray
  // letter, a missing half and a width of 99999 are turned down.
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
    // A failed parse has to leave both defaults, 1280 and 720, untouched. The 800X600 row is the
    // one that shows a good parse writes them, since 1280x720 equals the defaults.
    EXPECT_EQ(o.width, r.ok ? r.w : 1280) << r.text;
    EXPECT_EQ(o.height, r.ok ? r.h : 720) << r.text;
  }
}

TEST(WindowOptions, ParsesTheDrawing) {
  using D = WindowOptions::Drawing;
  const struct {
    const char* text;
    bool ok;
    D drawing;
  } rows[] = {{"auto", true, D::Auto},  {"gl", true, D::Gl},      {"software", true, D::Software},
              {"GL", false, D::Auto},   {"", false, D::Auto},     {"soft", false, D::Auto},
              {"gl ", false, D::Auto}};
  for (auto& r : rows) {
    WindowOptions o;
    o.drawing = D::Auto;
    EXPECT_EQ(o.ParseDrawing(r.text), r.ok) << r.text;
    EXPECT_EQ(o.drawing, r.drawing) << r.text;
  }
  WindowOptions o;
  ASSERT_TRUE(o.ParseDrawing("software"));
  EXPECT_FALSE(o.ParseDrawing("nonsense"));
  EXPECT_EQ(o.drawing, D::Software) << "a bad name changes nothing";
}

// GL_RENDERER strings as drivers give them: the CPU rasterizers are given up for our own, a GPU is kept.
TEST(WindowDrawing, TellsACpuRasterizerFromAGpu) {
  const struct {
    const char* renderer;
    bool cpu;
  } rows[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
      {"Apple Software Renderer", true},
      {"GDI Generic", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"AMD Radeon RX 580 (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)", false},
      {"V3D 4.2", false},
      {"Mali-G52", false},
      {"", false},
  };
  for (auto& r : rows) EXPECT_EQ(IsCpuRasterizer(r.renderer), r.cpu) << r.renderer;
}

}  // namespace
}  // namespace bt::test
