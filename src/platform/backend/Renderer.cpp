#include "platform/backend/Renderer.h"

#include <SDL.h>

#include "platform/backend/SdlRenderer.h"
#include "platform/draw/Camera.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/Png.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace bt {

Renderer::Renderer(Engine& engine) : engine_(engine) {}

Renderer::Renderer(Engine& engine, SDL_Renderer* sdl) : engine_(engine), sdl_(sdl) {
  if (!sdl_) return;
  gpu_ = std::make_unique<SdlRenderer>(sdl_);
  // On SDL's own software renderer our rasterizer is faster than its geometry path, and does masks.
  SDL_RendererInfo info{};
  cpuOnly_ = SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  pipeline_.KeepLayer(true);
}

// The GPU renderer's textures and the streaming texture belong to the SDL renderer, which is not
// destroyed here and must still be alive. The hook captures this object, so it is taken out while
// its engine is the current one.
Renderer::~Renderer() {
  if (installed_ && Engine::Current() == &engine_) engine_.SetDrawHook(nullptr);
  gpu_.reset();
  if (stream_) SDL_DestroyTexture(stream_);
}

void Renderer::Install() {
  engine_.SetDrawHook([this] { OnDraw(); });
  installed_ = true;
}

Color Renderer::ClearColor() const {
  if (Camera* c = Camera::Main()) return c->backgroundColor;
  return Color::Black();
}

void Renderer::Collect() { DrawCollector::Collect(engine_, list_); }

void Renderer::OnDraw() {
  drew_ = false;
  if (sdl_ && !held_) drew_ = DrawFrameIfChanged();
  if (!pendingShot_.empty()) {
    // The request is emptied before the shot is taken, so it is served once even when writing
    // fails.
    std::filesystem::path p = std::move(pendingShot_);
    pendingShot_.clear();
    lastShotOk_ = Screenshot(p);
  }
}

bool Renderer::DrawFrameIfChanged() {
  if (!sdl_) return false;
  Collect();
  return DrawCollected(true);
}

void Renderer::DrawFrame() {
  if (!sdl_) return;
  Collect();
  DrawCollected(false);
}

bool Renderer::DrawCollected(bool onlyIfChanged) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  const bool software = cpuOnly_ || (!gpu_->SupportsMasks() && SdlRenderer::UsesMasks(list_));
  FrameDevice* device = gpu_.get();
  if (software) {
    // Software renderer, or masks without blend-mode support: draw this frame in software and show it.
    if (frame_.width != w || frame_.height != h) {
      frame_ = Image::Make(w, h);
      pipeline_.Invalidate();
    }
    if (frame_.Empty()) return false;
    software_.SetTarget(&frame_);
    device = &software_;
  }
  if (!onlyIfChanged) pipeline_.Redraw();
  if (!pipeline_.DrawIfChanged(list_, ClearColor(), w, h, *device)) return false;
  ++drawn_;
  lastSoftware_ = software;
  const FramePlan& plan = pipeline_.LastPlan();
  lastRegions_ = plan.regions.size();
  if (!software) {
    surfaceStale_ = true;
    return true;
  }
  if (!stream_ || streamW_ != w || streamH_ != h) {
    if (stream_) SDL_DestroyTexture(stream_);
    stream_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
    streamStale_ = surfaceStale_ = true;
    streamW_ = w;
    streamH_ = h;
  }
  if (!stream_) return true;
  // SDL draws nothing on a hidden or minimised window: what it holds when it comes back is not this frame.
  SDL_Window* win = SDL_RenderGetWindow(sdl_);
  const bool hidden = win && (SDL_GetWindowFlags(win) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
  const bool inPlaces = !plan.Whole() && !streamStale_;
  if (inPlaces) {
    for (const FrameChange::Rect& r : plan.regions) {
      const SDL_Rect rect{r.x, r.y, r.w, r.h};
      SDL_UpdateTexture(stream_, &rect, frame_.Row(r.y) + r.x, frame_.stride);
    }
  } else {
    SDL_UpdateTexture(stream_, nullptr, frame_.pixels.data(), frame_.stride);
  }
  streamStale_ = false;
  SDL_SetTextureBlendMode(stream_, SDL_BLENDMODE_NONE);
  // SDL's software renderer keeps its window surface from present to present, so a frame drawn in places is
  // copied onto it only there; a GL back buffer is not kept, nor is a surface that is new, was exposed or
  // showed something else.
  if (inPlaces && cpuOnly_ && !surfaceStale_) {
    for (const FrameChange::Rect& r : plan.regions) {
      const SDL_Rect rect{r.x, r.y, r.w, r.h};
      SDL_RenderCopy(sdl_, stream_, &rect, &rect);
    }
  } else {
    SDL_RenderCopy(sdl_, stream_, nullptr, nullptr);
  }
  surfaceStale_ = hidden;
  return true;
}

int Renderer::KeptLayerQuads() const { return gpu_ && !lastSoftware_ ? pipeline_.KeptQuads() : 0; }

const Image* Renderer::RenderSoftware() {
  const int w = engine_.ScreenWidth(), h = engine_.ScreenHeight();
  if (frame_.width != w || frame_.height != h) frame_ = Image::Make(w, h);
  if (frame_.Empty()) {
    Log::Write("drawing: no offscreen picture of " + std::to_string(w) + "x" + std::to_string(h));
    return nullptr;
  }
  Collect();
  if (!sdl_) ReleaseUnusedPages();
  software_.Draw(list_, frame_, ClearColor());
  // The window's software frames are drawn again in places over the last one: this one is not it.
  if (sdl_) pipeline_.Redraw();
  return &frame_;
}

// Compares the atlases of this list with those of the previous one. If the last frame used A and B
// and this one uses B and C, A's page is released and B and C are remembered. The weak pointers
// keep no sprite alive, and entries whose sprite is gone are passed over.
void Renderer::ReleaseUnusedPages() {
  std::vector<std::weak_ptr<const Sprite>> now;
  auto has = [](const std::vector<std::weak_ptr<const Sprite>>& set, const SpriteAtlas* a) {
    for (auto& w : set)
      if (auto s = w.lock(); s && s->atlas == a) return true;
    return false;
  };
  for (const DrawQuad& q : list_.Quads())
    if (q.sprite && q.sprite->atlas && !has(now, q.sprite->atlas)) now.push_back(q.sprite);
  for (auto& w : decoded_)
    if (auto s = w.lock(); s && !has(now, s->atlas)) s->atlas->ReleasePage();
  decoded_ = std::move(now);
}

bool Renderer::Screenshot(const std::filesystem::path& png) {
  const Image* frame = RenderSoftware();
  if (!frame) return false;
  std::string error;
  const bool ok = WritePng(*frame, png, &error);
  if (!ok) Log::Write("screenshot not written: " + error);
  return ok;
}

void Renderer::RequestScreenshot(std::filesystem::path png) { pendingShot_ = std::move(png); }

}  // namespace bt
