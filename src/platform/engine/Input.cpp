/*
 * Turns queued pointer and back events into the flags one frame sees. At most one press or release
 * is reported per frame; the next one, and everything queued behind it, waits for the following
 * frame.
 */
#include "platform/engine/Input.h"

namespace bt {

void Input::BeginFrame() {
  down_ = up_ = cancelled_ = back_ = backTaken_ = pointerTaken_ = false;
  // A press and its release never land on the same frame, so that a frame always sees the press.
  pending_.insert(pending_.begin(), deferred_.begin(), deferred_.end());
  deferred_.clear();
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Event& e = pending_[i];
    switch (e.kind) {
      case EventKind::Down:
        if (down_ || up_) {
          // Down, Up, Down queued together take three frames, one event each. A Move behind a
          // deferred event waits with it, which keeps the order.
          deferred_.assign(pending_.begin() + i, pending_.end());
          i = pending_.size();
          break;
        }
        down_ = true;
        held_ = true;
        position_ = e.position;
        break;
      case EventKind::Move: position_ = e.position; break;
      case EventKind::Up:
      case EventKind::Cancel:
        if (down_ || up_) {
          deferred_.assign(pending_.begin() + i, pending_.end());
          i = pending_.size();
          break;
        }
        // A release with no press held reports nothing.
        up_ = held_;
        cancelled_ = up_ && e.kind == EventKind::Cancel;
        held_ = false;
        position_ = e.position;
        break;
      case EventKind::Back: back_ = true; break;
    }
  }
  pending_.clear();
}

}  // namespace bt
