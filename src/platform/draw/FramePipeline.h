#pragma once
#include <vector>

#include "platform/draw/DrawList.h"
#include "platform/draw/FrameChange.h"
#include "platform/draw/LayerPlanner.h"

namespace bt {

class FrameDevice;

// What a device draws for one frame, decided once for every renderer: where drawing starts (past an opaque
// cover of the whole screen, or over the kept layer), whether the layer is to be made again first, and the
// rectangles to draw again (none: the whole frame).
struct FramePlan {
  enum class Base { Clear, Layer, Cover };
  int width = 0, height = 0;
  Color clear = Color::Black();
  Base base = Base::Clear;  // under quad `begin`: the clear colour, the kept layer, or nothing (it covers all)
  int begin = 0;            // first quad drawn, in drawing order
  int keepAt = -1;          // > 0: the layer was drawn from quads [0, keepAt) before this frame
  // With keepAt: the layer was drawn again only in these boxes, the rest of it kept (none: drawn whole).
  std::vector<FrameChange::Rect> layerPatches;
  std::vector<FrameChange::Rect> regions;  // empty: the whole frame
  // Whether the next frame may be drawn in places over this one: false while frames change all over (the
  // lobby's stars), so that a device need not keep a copy of a frame no one draws over.
  bool keepFrame = true;

  bool Whole() const { return regions.empty(); }
  // Whether a quad can reach a pixel of `r` (a pixel more all round, as the damage is measured): drawing a
  // region skips the rest.
  bool Touches(const DrawQuad& q, const FrameChange::Rect& r) const;
};

// What a renderer does with a plan. The software rasterizer, SDL's GL renderer and WebGL implement it.
class FrameDevice {
 public:
  // What a pass and a quad cost against a pixel filled, for choosing between regions and the whole frame.
  struct Costs {
    double perQuad = 0;
    double perPass = 0;
    // Starting a frame from the kept layer rather than the clear colour, beyond the pixels copied: the layer
    // is used only where the quads it spares cost more.
    double perLayer = 0;
    // Keeping a frame to draw over in places, beyond the pixels (a frame texture copied to the screen).
    double perKeptFrame = 0;
  };
  virtual ~FrameDevice() = default;
  // The last frame drawn stays under the next, so that a frame can be drawn again in places.
  virtual bool KeepsFrame(const DrawList& list) = 0;
  virtual Costs DrawCosts() const { return {}; }
  // Draws quads [0, count) over the clear colour into the kept layer, whole or, with plan.layerPatches, only
  // in those boxes over the layer already kept; false when no layer can be kept.
  virtual bool DrawLayer(const DrawList& list, int count, const FramePlan& plan) = 0;
  // Draws the frame as planned: each region (or the whole) from its base, quads from plan.begin.
  virtual void DrawPlanned(const DrawList& list, const FramePlan& plan) = 0;
  // Screens of pixels a frame adds after drawing (a frame texture copied to the screen).
  virtual double PresentFill() const { return 0; }
};

// The one frame pipeline: detect change, skip under an opaque cover, plan the kept layer, choose the regions
// to draw again (or the whole frame where that is cheaper) and hand the plan to a device.
class FramePipeline {
 public:
  // Draws the collected list only when it shows something the last frame drawn did not; true when it drew.
  bool DrawIfChanged(const DrawList& list, Color clear, int width, int height, FrameDevice& device);
  // Draws it whatever it shows: whole, or in the given regions over the last frame drawn on this device.
  void Draw(const DrawList& list, Color clear, int width, int height, FrameDevice& device,
            const std::vector<FrameChange::Rect>* regions = nullptr);
  // The next frame is drawn, whole, whatever it shows (an exposed window; a screenshot drew over the frame).
  void Redraw() { change_.Invalidate(); }
  // That, and the layer made again (a new device, a lost context).
  void Invalidate();
  // Keeps the unchanged bottom of the frame as a layer (off: every frame from the clear colour or cover).
  void KeepLayer(bool on);
  const FramePlan& LastPlan() const { return plan_; }
  // Screens of pixels the last plan wrote: its base, each quad's box within the regions, the layer when
  // made, and the device's present.
  double LastFill() const { return fill_; }
  int KeptQuads() const { return planner_.KeptQuads(); }
  static int CoverIndex(const DrawList& list, int width, int height) {
    return FrameChange::CoverIndex(list, width, height);
  }

 private:
  void Run(const DrawList& list, Color clear, int width, int height, FrameDevice& device,
           const std::vector<FrameChange::Rect>* regions, bool allOver);
  FrameChange change_;
  LayerPlanner planner_;
  FramePlan plan_;
  std::vector<FrameChange::Rect> boxes_;  // of quads from plan_.begin, in drawing order
  FrameDevice* last_ = nullptr;
  bool keepLayer_ = false;
  double fill_ = 0;
};

}  // namespace bt
