#include "platform/backend/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/backend/Renderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FramePacer.h"
#include "platform/engine/Log.h"

namespace bt {

bool WindowOptions::ParseSize(std::string_view text) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  auto number = [](std::string_view part, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc() || end != part.data() + part.size() || v < 1 || v > 16384) return false;
    out = v;
    return true;
  };
  int w = 0, h = 0;
  if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

bool WindowOptions::ParseDrawing(std::string_view text) {
  const struct {
    const char* name;
    Drawing drawing;
  } names[] = {{"auto", Drawing::Auto}, {"gl", Drawing::Gl}, {"software", Drawing::Software}};
  for (const auto& n : names)
    if (text == n.name) {
      drawing = n.drawing;
      return true;
    }
  return false;
}

bool IsCpuRasterizer(std::string_view glRenderer) {
  std::string lower(glRenderer);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Mesa's (llvmpipe, softpipe, swrast, "Software Rasterizer"), Google's, Apple's and Windows' own.
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader", "gdi generic"})
    if (lower.find(cpu) != std::string::npos) return true;
  return false;
}

namespace {

#if defined(_WIN32)
#define BT_GL_CALL __stdcall
#else
#define BT_GL_CALL
#endif
using GlGetString = const unsigned char*(BT_GL_CALL*)(unsigned);
constexpr unsigned kGlRendererName = 0x1F01;  // GL_RENDERER

// The GL_RENDERER string of an SDL renderer that draws with GL (it leaves its context current once made);
// empty for any other renderer.
std::string GlRendererOf(SDL_Renderer* renderer, SDL_Window* window) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::string_view(info.name).substr(0, 6) != "opengl")
    return {};
  if (!SDL_GL_GetCurrentContext() || SDL_GL_GetCurrentWindow() != window) return {};
  const auto get = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(kGlRendererName) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : std::string();
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& options, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  // Without a display SDL falls back to drivers that show nothing; a game nobody can see would run for ever.
  // A driver asked for by name (SDL_VIDEODRIVER, tests) is taken as it is.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool chosen = asked && *asked;
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  auto noDisplay = [&] {
    if (error) *error = "no display (DISPLAY and WAYLAND_DISPLAY name none)";
    return nullptr;
  };
  if (!chosen && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) return noDisplay();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("video");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!chosen && driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return noDisplay();
  }
  // Touches are handled as fingers; the mouse events SDL would make of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // SDL's software renderer draws on the system's own framebuffer: shown through a GL texture instead, each
  // present would cost a full-screen GL fill, the very cost it is chosen to spare.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  using Drawing = WindowOptions::Drawing;
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  auto create = [&](Uint32 more) {
    return SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            std::max(1, options.width), std::max(1, options.height), flags | more);
  };
  // While GL is on trial the window stays hidden: one that is given up for the software renderer never shows.
  const bool trial = options.drawing == Drawing::Auto;
  w->window_ = create(trial ? SDL_WINDOW_HIDDEN : 0);
  if (!w->window_) return fail("window");
  std::string why;
  if (options.drawing != Drawing::Software) {
    Uint32 rflags = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, rflags);
    if (!w->renderer_) why = std::string("no accelerated renderer (") + SDL_GetError() + ")";
    if (w->renderer_) w->glRenderer_ = GlRendererOf(w->renderer_, w->window_);
    if (w->renderer_ && trial && IsCpuRasterizer(w->glRenderer_)) {
      why = "GL is a CPU rasterizer (" + w->glRenderer_ + ")";
      // A new window: the one GL was made on keeps GL's visual and flags.
      SDL_DestroyRenderer(w->renderer_);
      w->renderer_ = nullptr;
      SDL_DestroyWindow(w->window_);
      w->window_ = create(0);
      if (!w->window_) return fail("window");
    }
  } else {
    why = "software drawing asked for";
  }
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) return fail("renderer");
  if (SDL_GetWindowFlags(w->window_) & SDL_WINDOW_HIDDEN) SDL_ShowWindow(w->window_);
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(w->renderer_, &info) == 0) {
    w->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    w->software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  const std::string name = info.name ? info.name : "?";
  if (w->software_) {
    Log::Write("window: " + (why.empty() ? "SDL chose its " + name + " renderer" : why) +
               ": drawn with our own rasterizer on SDL's software renderer");
  } else {
    const bool cpu = IsCpuRasterizer(w->glRenderer_);
    Log::Write("window: drawn with SDL's " + name + " renderer" +
               (w->glRenderer_.empty() ? std::string()
                                       : std::string(cpu ? " on a CPU rasterizer (" : " (") + w->glRenderer_ + ")") +
               (cpu ? ", as asked" : ""));
  }
  return w;
}

SdlWindow::~SdlWindow() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindow::OutputSize(int& w, int& h) const {
  w = h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  if ((w <= 0 || h <= 0) && window_) SDL_GetWindowSize(window_, &w, &h);
}

Vec2 SdlWindow::FromWindow(float x, float y) const {
  // Window points to drawable pixels, then flip to origin bottom left.
  int ww = 1, wh = 1, pw = 1, ph = 1;
  if (window_) SDL_GetWindowSize(window_, &ww, &wh);
  OutputSize(pw, ph);
  const float sx = ww > 0 ? static_cast<float>(pw) / ww : 1, sy = wh > 0 ? static_cast<float>(ph) / wh : 1;
  return {x * sx, ph - y * sy};
}

void SdlWindow::HandleEvent(const SDL_Event& e, Engine& engine) {
  Input& in = engine.GetInput();
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_RESTORED)
        exposed_ = true;
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        exposed_ = true;
        int w = 0, h = 0;
        OutputSize(w, h);
        if (w > 0 && h > 0) engine.SetScreenSize(w, h);
      }
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)) {
        in.Queue(Input::EventKind::Back);
        touched_ = true;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || finger_ >= 0) break;
      mouseDown_ = true;
      touched_ = true;
      in.Queue(Input::EventKind::Down, FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || finger_ >= 0) break;
      touched_ = touched_ || mouseDown_;
      in.Queue(Input::EventKind::Move, FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      touched_ = true;
      in.Queue(Input::EventKind::Up, FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int pw = 0, ph = 0;
      OutputSize(pw, ph);
      const Vec2 p{e.tfinger.x * pw, (1 - e.tfinger.y) * ph};
      const long long id = static_cast<long long>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        if (finger_ >= 0 || mouseDown_) break;
        finger_ = id;
        touched_ = true;
        in.Queue(Input::EventKind::Down, p);
      } else if (id == finger_) {
        touched_ = true;
        in.Queue(e.type == SDL_FINGERUP ? Input::EventKind::Up : Input::EventKind::Move, p);
        if (e.type == SDL_FINGERUP) finger_ = -1;
      }
      break;
    }
    default: break;
  }
}

bool SdlWindow::PumpEvents(Engine& engine) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, engine);
  return !quit_;
}

void SdlWindow::Present() {
  if (renderer_) SDL_RenderPresent(renderer_);
}

namespace {
// Tests stop the loop through keepRunning: it is asked at least this often.
constexpr double kAskEvery = 0.25;
}  // namespace

long long RunWindowLoop(Engine& engine, SdlWindow& window, Renderer& renderer, const std::function<bool()>& keepRunning,
                        WindowLoopStats* stats, const std::function<double()>& clockSource) {
  int w = 0, h = 0;
  window.OutputSize(w, h);
  if (w > 0 && h > 0) engine.SetScreenSize(w, h);
  renderer.Install();
  renderer.Invalidate();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  auto clock = [&] { return clockSource ? clockSource() : SDL_GetPerformanceCounter() / freq; };
  WindowLoopStats local;
  WindowLoopStats& st = stats ? *stats : local;
  st = {};
  FramePacer pacer(FramePacer::kWindowCatchUp, window.VsyncOn());
  auto pump = [&] {
    if (!window.PumpEvents(engine) || (keepRunning && !keepRunning())) return false;
    if (window.TakeTouched()) pacer.Touched(clock());
    return true;
  };
  int calm = -1;
  for (;;) {
    double wait = pacer.WaitFor(clock());
    if (wait > 0) {
      // A calm frame not due yet, or nothing moving on screen: sleep until an event (a touch is answered
      // at once; other events end only a still wait) or the next timed wait of the game; after the night's
      // end only a touch, a key or a timer wakes the window.
      if (keepRunning) wait = std::min(wait, kAskEvery);
      if (pacer.Waiting() == FramePacer::Why::Calm) ++st.calmWaits;
      if (pacer.Waiting() == FramePacer::Why::Still) ++st.waits;
      const bool event =
          std::isinf(wait)
              ? SDL_WaitEvent(nullptr) != 0
              : SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(std::min(wait, 3600.0) * 1000))) != 0;
      if (event) pacer.Woken();
      if (!pump()) break;
      continue;
    }
    const double start = clock();
    const FramePacer::Frame frame = pacer.Next(start, engine.TargetFrameRate());
    if (!pump()) break;
    if (window.TakeExposed()) renderer.Invalidate();
    if (frame.steps <= 0 && frame.catchUp <= 0) continue;
    ++st.frames;
    // The clock keeps real time across waits and slow frames (the sleep timer counts real minutes): every
    // step but the last is taken undrawn, and the last draws what they left.
    renderer.Hold(true);
    for (double left = frame.catchUp; left > 1e-9; left -= FramePacer::kMaxStep) {
      engine.Step(static_cast<float>(std::min(left, FramePacer::kMaxStep)));
      ++st.steps;
    }
    for (int i = 0; i < frame.steps; ++i) {
      if (i + 1 == frame.steps) renderer.Hold(false);
      engine.Step(static_cast<float>(frame.dt));
      ++st.steps;
    }
    renderer.Hold(false);
    const bool drew = frame.steps > 0 && renderer.DrewLastStep();
    if (drew) {
      window.Present();
      ++st.presented;
    }
    // The room's calm rates in the log, for the figures (not the full rate a window starts at).
    if (engine.CalmFrameRate() != calm) {
      if (!engine.Headless() && (calm >= 0 || engine.CalmFrameRate() > 0))
        Log::Write("window: calm frame rate " + std::to_string(engine.CalmFrameRate()));
      calm = engine.CalmFrameRate();
    }
    pacer.Done(start,
               {drew, engine.TargetFrameRate(), engine.CalmFrameRate(), engine.NextTimerIn(), engine.IsKeptAwake()});
    if (!drew || pacer.WaitFor(clock()) > 0) continue;
    // A hidden or minimised window presents without waiting for the display, and so does vsync on some
    // drivers: then the loop keeps the frame rate by the clock.
    const bool visible = !(SDL_GetWindowFlags(window.Window()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
    const double sleep = pacer.SleepAfter(start, clock(), engine.TargetFrameRate(), visible);
    if (sleep > 0 && !clockSource) SDL_Delay(static_cast<Uint32>(sleep * 1000));
  }
  return st.steps;
}

}  // namespace bt
