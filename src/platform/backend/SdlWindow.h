#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Math.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace bt {

class Engine;
class Renderer;

struct WindowOptions {
  std::string title = "Bedtime";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;  // desktop fullscreen
  bool vsync = true;
  // "1280x720" into width and height; false (and nothing changed) unless both are whole numbers 1..16384.
  bool ParseSize(std::string_view text);
};

// A resizable SDL window with an accelerated renderer (vsync where there is one; SDL's software renderer
// otherwise). Its events feed the engine: mouse button 0 and the first finger become pointer down, move and
// up (screen pixels, origin bottom left), Escape and the Android back key become Back, size changes set the
// engine's screen size, closing the window asks to quit.
class SdlWindow {
 public:
  // Null (and why) when SDL's video or the window cannot be had.
  static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string* error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* Window() const { return window_; }
  SDL_Renderer* SdlRenderer() const { return renderer_; }
  bool VsyncOn() const { return vsync_; }
  // Drawable size in pixels (what the engine's screen size should be).
  void OutputSize(int& w, int& h) const;

  // Drains SDL's event queue into the engine's input; false once the window was asked to close.
  bool PumpEvents(Engine& engine);
  // Applies one event (public for tests).
  void HandleEvent(const SDL_Event& e, Engine& engine);
  bool QuitRequested() const { return quit_; }
  // Whether the window was shown, exposed or resized since the last call (its picture must be drawn again).
  bool TakeExposed() {
    const bool e = exposed_;
    exposed_ = false;
    return e;
  }
  // Whether a touch, a press or the back key came in since the last call (a hovering mouse is not one).
  bool TakeTouched() {
    const bool t = touched_;
    touched_ = false;
    return t;
  }
  void Present();

 private:
  SdlWindow() = default;
  Vec2 FromWindow(float x, float y) const;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool vsync_ = false;
  bool quit_ = false;
  bool exposed_ = false;
  bool touched_ = false;
  bool mouseDown_ = false;
  long long finger_ = -1;  // the finger that drives the pointer, -1: none
};

// What the window loop did: frames run, engine steps, frames presented, the times it slept waiting for an
// event with nothing changing, and the times it held a frame back to the engine's calm frame rate.
struct WindowLoopStats {
  long long frames = 0, steps = 0, presented = 0, waits = 0, calmWaits = 0;
};

// Runs the game in the window until it is closed (or `keepRunning` says stop), paced by FramePacer: events,
// the fixed steps the clock asks for (game time keeps the clock however slow the frames), drawing through
// the renderer's draw hook on the last of them, and a present only when it drew something new. Without vsync
// (or while minimised) it sleeps to the engine's target frame rate; when nothing changed it sleeps until the
// next event or timed wait (see Engine::NextTimerIn); with a calm frame rate (Engine::CalmFrameRate) and
// nothing touched for a while it presents at most that often, and a touch brings the full rate back at once.
// `clock` (seconds) replaces the real one in tests, which then never sleep to pace the frame rate.
// Returns the number of engine steps.
long long RunWindowLoop(Engine& engine, SdlWindow& window, Renderer& renderer,
                        const std::function<bool()>& keepRunning = {}, WindowLoopStats* stats = nullptr,
                        const std::function<double()>& clock = {});

}  // namespace bt
