#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/draw/DrawList.h"
#include "platform/draw/FrameChange.h"
#include "platform/draw/FramePipeline.h"
#include "platform/draw/SoftwareRasterizer.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace bt {

class Engine;
class SdlRenderer;

// Draws the loaded scenes: collects the draw list (DrawCollector's order) and draws it.
// - Window: Renderer(engine, sdlRenderer) draws in the engine's draw step with the SDL renderer, but only a
//   frame that shows something the last one drawn did not (the window loop presents only then). On SDL's software
//   renderer, and for frames with masks on a renderer without mask support, frames are drawn by our rasterizer and
//   shown through a streaming texture; on the software renderer a frame drawn in places is copied to the window
//   only there.
// - Headless: Renderer(engine) draws nothing per frame; Screenshot() and RequestScreenshot() draw in software.
// The draw list and the offscreen picture are reused from frame to frame.
class Renderer {
 public:
  explicit Renderer(Engine& engine);
  Renderer(Engine& engine, SDL_Renderer* sdl);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Sets the engine's draw hook to this renderer (and clears it again on destruction).
  void Install();
  // Collects and draws now on the SDL renderer (window mode; does nothing headless).
  void DrawFrame();
  // Collects, and draws only when the frame differs from the last one drawn; true when it drew.
  bool DrawFrameIfChanged();
  // Whether the last draw step drew (the window presents only then), and how many frames it drew.
  bool DrewLastStep() const { return drew_; }
  uint64_t FramesDrawn() const { return drawn_; }
  // The next draw step draws whatever it shows (the window was exposed or resized).
  void Invalidate() {
    pipeline_.Redraw();
    surfaceStale_ = true;
  }
  // While held, draw steps draw nothing (the window loop catching up on the clock after a wait).
  void Hold(bool on) { held_ = on; }
  // Quads the GL drawing started from its kept layer in the last frame (0: none kept).
  int KeptLayerQuads() const;
  // The plan of the last frame drawn in the window, and the screens of pixels it wrote.
  const FramePlan& LastPlan() const { return pipeline_.LastPlan(); }
  double LastFill() const { return pipeline_.LastFill(); }
  // Rectangles the last frame was drawn again in (0: drawn whole).
  size_t LastRegions() const { return lastRegions_; }
  // The window's last software frame (on SDL's software renderer, what the window shows).
  const Image& SoftwareFrame() const { return frame_; }
  // Draws the current state in software at the screen size and writes a PNG. False (and logged) on failure.
  // Headless, decoded pages stay for the next screenshot while its frame still draws from them; the pages
  // a frame no longer uses are freed before it draws, so only one frame's pages are held at a time.
  bool Screenshot(const std::filesystem::path& png);
  // Writes a PNG of the next frame, drawn in that frame's draw step.
  void RequestScreenshot(std::filesystem::path png);
  bool LastScreenshotOk() const { return lastShotOk_; }
  // Draws the current state in software into the offscreen picture (owned by the renderer); null when the
  // screen size cannot be had.
  const Image* RenderSoftware();
  void Collect();

 private:
  void OnDraw();
  bool DrawCollected(bool onlyIfChanged);
  void ReleaseUnusedPages();
  Color ClearColor() const;
  Engine& engine_;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<SdlRenderer> gpu_;
  SoftwareRasterizer software_;
  DrawList list_;
  FramePipeline pipeline_;  // the window's frames, on the GL or the software device
  bool drew_ = false;
  bool held_ = false;
  uint64_t drawn_ = 0;
  std::vector<std::weak_ptr<const Sprite>> decoded_;  // one sprite of each atlas the last frame drew from
  Image frame_;
  SDL_Texture* stream_ = nullptr;
  int streamW_ = 0, streamH_ = 0;
  bool streamStale_ = true;
  bool surfaceStale_ = true;  // the window's surface may not hold the last frame drawn (copy the frame whole)
  bool lastSoftware_ = false;
  size_t lastRegions_ = 0;
  std::filesystem::path pendingShot_;
  bool lastShotOk_ = false;
  bool installed_ = false;
  bool cpuOnly_ = false;
};

}  // namespace bt
