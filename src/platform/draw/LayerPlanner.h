#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/draw/DrawList.h"
#include "platform/draw/FrameChange.h"

namespace bt {

// The bottom of a frame kept as a picture: the scenery under a room seldom changes while what is on it
// moves, so a renderer draws the unchanged run of quads once, keeps the picture, and starts later frames
// from it. This class only decides; the renderer keeps the picture. The kept run never reaches a quad that
// marks or tests the stencil (the picture holds no stencil). Small changes inside it (stars twinkling under
// the room's overlays) are patched in place: the picture is drawn again only in their boxes. The run is
// what stayed unchanged, or changed that little, between frames when it was made: it shrinks when more of
// it changes (a darkening step, the screen size) and grows back once a longer run has stayed so for a while.
class LayerPlanner {
 public:
  struct Plan {
    int reuse = 0;    // draw from this position in drawing order, starting from the kept picture (0: clear)
    int keepAt = -1;  // keep the picture when this many quads are drawn (-1: keep what there is)
    // With reuse and no keepAt: the picture is first drawn again in these boxes, where quads of it changed.
    std::vector<FrameChange::Rect> patches;
  };
  // Changes inside the kept run are patched while their boxes cover at most this share of the screen.
  static constexpr int kPatchShare = 32;
  Plan Next(const DrawList& list, Color clear, int width, int height);
  // The renderer kept its picture at plan.keepAt, or patched it.
  void Kept();
  // The picture is gone (the renderer could not keep it, the context was lost).
  void Invalidate() { kept_ = 0; }
  int KeptQuads() const { return kept_; }

 private:
  std::vector<FrameChange::Key> keys_, previous_, cached_;
  std::vector<std::shared_ptr<const Sprite>> held_, pending_;  // the kept run's pictures: no address is reused
  int kept_ = 0;                                               // quads in the kept picture
  int keepAt_ = -1;                                            // what the plan handed out asks to keep
  bool patching_ = false;                                      // or to patch
  int stillSince_ = 0;                                         // frames since the picture was made
  int stillRun_ = 0;  // the shortest run unchanged (or patchable) between frames since then
  uint32_t clear_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace bt
