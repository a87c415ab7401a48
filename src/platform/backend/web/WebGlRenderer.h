#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/draw/DrawList.h"
#include "platform/draw/FrameChange.h"
#include "platform/draw/FramePipeline.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/backend/web/StencilState.h"

namespace bt {

class Engine;
struct Sprite;

// Draws the draw list with WebGL on the page's canvas, in the collector's order: textured quads in batches,
// the stencil buffer for masks (the material's "_StencilComp" numbering), premultiplied blending as the
// software rasterizer blends, nearest texels when a sprite is shrunk and smooth ones when it is enlarged. Frames
// go through the frame pipeline: drawn only on change, in places over the kept canvas, from a kept layer.
class WebGlRenderer : public FrameDevice, public SpriteAtlas::TextureHolder {
 public:
  explicit WebGlRenderer(Engine& engine);
  ~WebGlRenderer();
  WebGlRenderer(const WebGlRenderer&) = delete;
  WebGlRenderer& operator=(const WebGlRenderer&) = delete;

  // Makes the WebGL context on the canvas (with a stencil buffer); false and why when the browser has none.
  // `keepPicture` keeps the drawn frame readable after the frame (the test mode's screenshots).
  bool Open(const std::string& canvasSelector, bool keepPicture, std::string* error);
  // Sets the engine's draw hook to this renderer.
  void Install();
  // Collects and draws the current state now.
  void DrawFrame();
  // Collects, and draws only when the frame shows something the last one drawn did not: a still page
  // leaves the canvas as it is and the browser composites nothing new.
  bool DrawFrameIfChanged();
  // The frame's quads, draw calls and texture uploads (for the page's figures).
  struct Stats {
    int quads = 0, drawCalls = 0, uploads = 0;
  };
  const Stats& LastStats() const { return stats_; }
  const FramePlan& LastPlan() const { return pipeline_.LastPlan(); }
  double LastFill() const { return pipeline_.LastFill(); }

  bool KeepsFrame(const DrawList& list) override;
  Costs DrawCosts() const override { return {2048, 65536}; }
  bool DrawLayer(const DrawList& list, int count, const FramePlan& plan) override;
  void DrawPlanned(const DrawList& list, const FramePlan& plan) override;
  // The page budget takes a texture back (the page drawn longest ago makes way, or the atlas is gone).
  void DropTexture(const SpriteAtlas& atlas) override;

 private:
  struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
  };
  unsigned TextureFor(const std::shared_ptr<const Sprite>& sprite, int& pageW, int& pageH);
  void Flush();
  void Append(const DrawQuad& q, unsigned tex, int pageW, int pageH);
  Color ClearColor() const;
  void BeginPass(unsigned framebuffer, int w, int h);
  bool EnsureLayer();
  void CopyLayer();
  void DrawRange(const DrawList& list, int from, int to, const FramePlan& plan, const FrameChange::Rect* cull);

  Engine& engine_;
  int context_ = 0;
  unsigned program_ = 0, buffer_ = 0, indexBuffer_ = 0, white_ = 0;
  int uScreen_ = -1, uCutoff_ = -1, uTex_ = -1;
  struct PageTexture {
    unsigned texture = 0;
    const SpriteAtlas* atlas = nullptr;
  };
  std::unordered_map<uint64_t, PageTexture> textures_;  // atlas id -> its page, within the page budget
  struct OwnPicture {
    std::shared_ptr<const Sprite> sprite;
    const void* pixels = nullptr;
    unsigned texture = 0;
  };
  std::vector<OwnPicture> pictures_;  // film frames: a few textures, replaced as the frames change
  size_t nextPicture_ = 0;
  DrawList list_;
  FramePipeline pipeline_;
  StencilState current_;
  float cutoff_ = 0;
  unsigned layerTexture_ = 0, layerBuffer_ = 0;
  int layerW_ = 0, layerH_ = 0;
  bool frameValid_ = false;
  bool preserved_ = false;  // the canvas keeps its picture after a frame
  std::vector<Vertex> vertices_;
  unsigned batchTexture_ = 0;
  Stats stats_;
  int w_ = 0, h_ = 0;
};

}  // namespace bt
