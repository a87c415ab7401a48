#include "platform/backend/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/backend/SdlRenderer.h"
#include "platform/draw/Camera.h"
#include "platform/draw/DrawCollector.h"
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
}

Renderer::~Renderer() {
  if (installed_ && Engine::Current() == &engine_) engine_.SetDrawHook(nullptr);
  gpu_.reset();
  if (stream_) SDL_DestroyTexture(stream_);
  if (surface_) SDL_FreeSurface(surface_);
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
  if (sdl_) DrawFrame();
  if (!pendingShot_.empty()) {
    std::filesystem::path p = std::move(pendingShot_);
    pendingShot_.clear();
    lastShotOk_ = Screenshot(p);
  }
}

void Renderer::DrawFrame() {
  if (!sdl_) return;
  Collect();
  if (!cpuOnly_ && (gpu_->SupportsMasks() || !SdlRenderer::UsesMasks(list_))) {
    gpu_->Draw(list_, ClearColor());
    return;
  }
  // Software renderer, or masks without blend-mode support: draw this frame in software and show it.
  SDL_Surface* s = surface_;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  if (!s || s->w != w || s->h != h) {
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  }
  if (!s) return;
  software_.Draw(list_, s, ClearColor());
  if (!stream_ || streamW_ != w || streamH_ != h) {
    if (stream_) SDL_DestroyTexture(stream_);
    stream_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    streamW_ = w;
    streamH_ = h;
  }
  if (!stream_) return;
  SDL_UpdateTexture(stream_, nullptr, s->pixels, s->pitch);
  SDL_SetTextureBlendMode(stream_, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(sdl_, stream_, nullptr, nullptr);
}

SDL_Surface* Renderer::RenderSoftware() {
  const int w = engine_.ScreenWidth(), h = engine_.ScreenHeight();
  if (!surface_ || surface_->w != w || surface_->h != h) {
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
      Log::Write(std::string("drawing: no offscreen surface of ") + std::to_string(w) + "x" + std::to_string(h) + " (" + SDL_GetError() + ")");
      return nullptr;
    }
  }
  Collect();
  software_.Draw(list_, surface_, ClearColor());
  return surface_;
}

bool Renderer::Screenshot(const std::filesystem::path& png) {
  SDL_Surface* s = RenderSoftware();
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, png.string().c_str()) == 0;
  if (!ok) Log::Write(png.string() + ": screenshot not written (" + SDL_GetError() + ")");
  // Headless runs draw only for screenshots, which are rare: the decoded pages need not stay in between.
  if (!sdl_)
    for (const DrawQuad& q : list_.Quads())
      if (q.sprite && q.sprite->atlas) q.sprite->atlas->ReleasePage();
  return ok;
}

void Renderer::RequestScreenshot(std::filesystem::path png) { pendingShot_ = std::move(png); }

}  // namespace bt
