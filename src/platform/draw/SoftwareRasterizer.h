#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/draw/DrawList.h"
#include "platform/draw/FrameChange.h"
#include "platform/draw/FramePipeline.h"
#include "platform/draw/Image.h"

namespace bt {

// Draws a sorted draw list on the CPU into a premultiplied RGBA picture, with an 8-bit stencil for the masks:
// nearest texel (bilinear where a sprite is magnified), colour modulation, alpha blending. Headless screenshots and
// renderers without blend-mode support use it. As a frame device it draws a pipeline's plan into the target set.
class SoftwareRasterizer : public FrameDevice {
 public:
  // Clears the target to `clear`, then draws the list in its order (through its own pipeline). With regions
  // (FrameChange::Damage), only those rectangles are drawn again, the rest of the target kept as it is.
  void Draw(const DrawList& list, Image& target, Color clear, const std::vector<FrameChange::Rect>* regions = nullptr);
  // Draw's own pipeline (its last plan and fill).
  const FramePipeline& Pipeline() const { return pipeline_; }
  // The picture a pipeline's plans are drawn into.
  void SetTarget(Image* target) { target_ = target; }
  bool KeepsFrame(const DrawList&) override { return target_ != nullptr; }
  Costs DrawCosts() const override { return {256, 0}; }
  bool DrawLayer(const DrawList& list, int count, const FramePlan& plan) override;
  void DrawPlanned(const DrawList& list, const FramePlan& plan) override;
  // The axis-aligned fast rows can be turned off, to check them against the general ones.
  void UseFastPaths(bool on) { fastPaths_ = on; }
  // Keeps the unchanged bottom of the frame as a picture and starts the next frames from it (a window
  // drawing frame after frame; a screenshot now and then gains nothing from it and keeps no second picture).
  void KeepLayer(bool on);
  // Screens of pixels the last Draw blended or wrote (the clear and a kept picture's copy not counted).
  double LastFill() const { return lastFill_; }
  int LastFirstDrawn() const { return firstDrawn_; }
  // Their SSE2 or NEON rows too, to check the portable rows on a processor that has either.
  void UseVectorRows(bool on) { vectorRows_ = on; }

 private:
  // A new target size drops the stencil, which is made again at that size when a quad needs it.
  void UseSize(int w, int h);
  void DrawQuad(const bt::DrawQuad& q, uint32_t* pixels, int pitch, int w, int h);
  void ClearStencil();
  // Axis-aligned quads: the texel column of every pixel column is the same on every row, so it is worked
  // out once a quad; bilinear rows interpolate the two texel rows once per texel, then across.
  struct Columns {
    int xs = 0, xe = -1;
    int lo = 0, hi = -1;        // texel columns the span reads
    std::vector<int32_t> a, b;  // texel column (and its right neighbour, bilinear) of each pixel
    std::vector<float> f;       // bilinear: weight of b in 1/256
  };
  void BuildColumns(int xs, int xe, float start, float step, bool bilinear, int sx, int maxX);
  Columns cols_;
  bool fastPaths_ = true;
  bool vectorRows_ = true;
  std::vector<float> vertical_;  // one bilinear row between its two texel rows, r g b a a texel
  std::vector<uint8_t> stencil_;
  FramePipeline pipeline_;  // Draw's own, for callers that hand it the regions
  Image* target_ = nullptr;
  Image picture_;
  double lastFill_ = 0;
  uint64_t filled_ = 0;
  int firstDrawn_ = 0;
  int clipX0_ = 0, clipY0_ = 0, clipX1_ = std::numeric_limits<int>::max(), clipY1_ = std::numeric_limits<int>::max();
  std::vector<uint32_t> outside_;
  int w_ = 0, h_ = 0;
  bool stencilDirty_ = false;
};

}  // namespace bt
