#pragma once
#include <vector>

#include "platform/engine/Math.h"

namespace bt {

// The primary pointer (mouse button 0 or the first touch) and the back key, as seen by one frame.
// Positions are screen pixels with the origin at the bottom left, y up.
class Input {
 public:
  // Cancel: the pointer went away without a release (a touch the browser took over, focus lost): it ends
  // like Up, but nothing is clicked.
  enum class EventKind { Down, Move, Up, Cancel, Back };
  struct Event {
    EventKind kind;
    Vec2 position;
  };

  // Backends and the headless runner queue events; the engine applies them at the start of a frame.
  void Queue(EventKind kind, Vec2 position = {}) { pending_.push_back({kind, position}); }
  void BeginFrame();

  bool PointerDown() const { return down_ && !pointerTaken_; }
  bool PointerHeld() const { return held_ && !pointerTaken_; }
  bool PointerUp() const { return up_ && !pointerTaken_; }
  // This frame's release was a cancel (PointerUp is true as well).
  bool PointerCancelled() const { return cancelled_ && !pointerTaken_; }
  Vec2 PointerPosition() const { return position_; }
  bool BackDown() const { return back_ && !backTaken_; }
  // The topmost layer that acts on the back key takes it: nothing that looks later this frame sees it.
  void TakeBack() { backTaken_ = true; }
  // Likewise for the pointer: a full-screen layer takes this frame's press, hold and release.
  void TakePointer() { pointerTaken_ = true; }

 private:
  std::vector<Event> pending_;
  std::vector<Event> deferred_;
  bool down_ = false, held_ = false, up_ = false, cancelled_ = false, back_ = false, backTaken_ = false,
       pointerTaken_ = false;
  Vec2 position_{};
};

}  // namespace bt
