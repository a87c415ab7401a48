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
  // What draws the window: SDL's GL renderer, our rasterizer on SDL's software renderer, or (auto) GL unless
  // its GL is itself a CPU rasterizer, where ours, drawing only what changed, costs several times less.
  enum class Drawing { Auto, Gl, Software };
  std::string title = "Bedtime";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;  // desktop fullscreen
  bool vsync = true;
  // "1280x720" into width and height; false (and nothing changed) unless both are whole numbers 1..16384.
  bool ParseSize(std::string_view text);
  Drawing drawing = Drawing::Auto;
  // "auto", "gl" or "software" into drawing; false (and nothing changed) for anything else.
  bool ParseDrawing(std::string_view text);
};

// Whether a GL_RENDERER string names a rasterizer that runs on the CPU (llvmpipe, softpipe, SwiftShader...).
bool IsCpuRasterizer(std::string_view glRenderer);

// A resizable SDL window with an accelerated renderer (vsync where there is one), or SDL's software renderer on
// the system's own framebuffer when there is none, when asked, or (auto) when the accelerated one's GL is a CPU
// rasterizer; one log line says which and why. Its events feed the engine: mouse button 0 and the first
// finger become pointer down, move and up (screen pixels, origin bottom left), Escape and the Android back key
// become Back, size changes set the engine's screen size, closing the window asks to quit.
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
  // Whether SDL's software renderer draws the window (our rasterizer then draws each frame).
  bool Software() const { return software_; }
  // The GL_RENDERER string of the GL the window was offered (empty: not asked, or not a GL renderer).
  const std::string& GlRenderer() const { return glRenderer_; }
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
  bool software_ = false;
  std::string glRenderer_;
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
