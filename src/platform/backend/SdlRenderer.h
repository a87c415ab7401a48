#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "platform/draw/DrawList.h"
#include "platform/draw/FrameChange.h"
#include "platform/draw/FramePipeline.h"
#include "platform/draw/SpriteAtlas.h"

namespace bt {

// Draws a sorted draw list with an SDL renderer: SDL_RenderGeometry for the quads (rotated, scaled,
// colour-modulated, alpha-blended), batched by texture. Masks: the stencil is kept as one coverage texture
// per nesting level; masked quads are drawn into a scratch target that is then multiplied by the coverage
// (or its inverse) and laid over the frame. That needs render targets and custom blend modes; without them
// (SDL's own software renderer) SupportsMasks() is false and masked frames must be drawn another way.
class SdlRenderer : public FrameDevice, public SpriteAtlas::TextureHolder {
 public:
  explicit SdlRenderer(SDL_Renderer* renderer);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  bool SupportsMasks() const { return masks_; }
  static bool UsesMasks(const DrawList& list);
  // Clears the current target to `clear` and draws the list in its order (through its own pipeline). With
  // regions (FrameChange::Damage) and the last frame kept, only those rectangles are drawn again.
  void Draw(const DrawList& list, Color clear, const std::vector<FrameChange::Rect>* regions = nullptr);
  // The next frame is drawn whole.
  void Invalidate() { frameValid_ = false; }
  // Draw's own pipeline (its last plan and fill).
  const FramePipeline& Pipeline() const { return pipeline_; }
  // As a frame device, for a pipeline of its caller's.
  bool KeepsFrame(const DrawList& list) override;
  Costs DrawCosts() const override { return {kQuadCost, kPassCost, kLayerCost, kFrameCost}; }
  bool DrawLayer(const DrawList& list, int count, const FramePlan& plan) override;
  void DrawPlanned(const DrawList& list, const FramePlan& plan) override;
  double PresentFill() const override { return presentFill_; }
  // The page budget takes a texture back (the page drawn longest ago makes way, or the atlas is gone).
  void DropTexture(const SpriteAtlas& atlas) override;
  size_t PageTextures() const { return textures_.size(); }
  SDL_Renderer* Get() const { return renderer_; }
  // Keeps the unchanged bottom of the frame in a texture and starts later frames from it (on by default
  // where render targets exist).
  void KeepLayer(bool on);
  int KeptLayerQuads() const { return layerTexture_ ? pipeline_.KeptQuads() : 0; }
  // One SDL_RenderGeometry call as Draw made it. With a list set, Draw copies its calls there (benchmarks
  // replay them as the bare floor of a frame).
  struct Batch {
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
  };
  void RecordBatches(std::vector<Batch>* out) { record_ = out; }

 private:
  SDL_Texture* TextureFor(const std::shared_ptr<const Sprite>& sprite);
  SDL_Texture* Upload(const Image& image);
  void Append(const DrawQuad& q, SDL_Color color, SDL_Texture* tex);
  void Flush();
  bool EnsureTargets(int w, int h);
  void DrawShape(const DrawQuad& q, int level);
  void BeginPass(const DrawList& list, Color clear, bool masks);
  void ClearTarget();
  void EndRun();
  void DrawRange(size_t from, size_t to, const FramePlan* plan, const FrameChange::Rect* cull);
  void FullScreen(SDL_Texture* tex, SDL_BlendMode mode);
  bool EnsureLayer(int w, int h);
  bool EnsureFrame(int w, int h);
  void DropLayer();

  SDL_Renderer* renderer_;
  bool masks_ = false;
  bool premultipliedTextures_ = false;  // false where custom blend modes are missing: textures go up straight
  SDL_BlendMode mulAlpha_{}, mulInvAlpha_{}, premultiplied_{};
  struct PageTexture {
    SDL_Texture* texture = nullptr;
    const SpriteAtlas* atlas = nullptr;
  };
  std::unordered_map<uint64_t, PageTexture> textures_;  // atlas id -> its page, within the page budget
  uint64_t lastAtlas_ = 0;
  SDL_Texture* lastTexture_ = nullptr;
  struct OwnPicture {
    std::shared_ptr<const Sprite> sprite;  // held, so that its address is not reused while cached
    SDL_Texture* texture = nullptr;
  };
  std::vector<OwnPicture> pictures_;  // a few film frames at most
  size_t nextPicture_ = 0;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  SDL_Texture* batchTexture_ = nullptr;
  SDL_Texture* scratch_ = nullptr;
  std::vector<SDL_Texture*> coverage_;  // [level], level 0 unused
  std::vector<bool> open_;
  int w_ = 0, h_ = 0, outH_ = 0;
  std::vector<Batch>* record_ = nullptr;
  bool layers_ = true;
  FramePipeline pipeline_;  // Draw's own, for callers that hand it the regions
  // One pass's state: the list, the canvas and the open mask run.
  const DrawList* list_ = nullptr;
  Color clear_ = Color::Black();
  bool maskPass_ = false;
  const void* canvas_ = nullptr;
  int runLevel_ = 0;
  bool runInvert_ = false;
  double presentFill_ = 0;
  // Submitting a quad again and starting a pass (SDL flushes its batch at every clip), against a pixel
  // filled: llvmpipe's figures, where six passes over the lobby's stars cost more than its whole frame.
  static constexpr double kQuadCost = 4096, kPassCost = 1 << 19;
  // Copying a texture just drawn (the layer under a frame, the frame to the screen) waits for the GPU: on
  // llvmpipe the layer held the lobby's submission at 1.2-1.5x whole frames for the one screen of sky it
  // spares, and its stars drawn in places through the frame texture at about 9x.
  static constexpr double kLayerCost = 3 << 20, kFrameCost = 1 << 22;
  SDL_Texture* layerTexture_ = nullptr;
  int layerW_ = 0, layerH_ = 0;
  SDL_Texture* frameTexture_ = nullptr;  // the frame last drawn, when it had no masks
  int frameW_ = 0, frameH_ = 0;
  bool frameValid_ = false;
};

}  // namespace bt
