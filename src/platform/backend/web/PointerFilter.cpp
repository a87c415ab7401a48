/*
 * Reduces mouse and touch events to one stream of pointer events queued on the engine's input. A
 * press is accepted only while neither mouse_ nor finger_ is set, and setting one claims the
 * pointer until its up, cancel or Release. SetScale supplies the factors ToScreen applies to each
 * position.
 */
#include "platform/backend/web/PointerFilter.h"

namespace bt {

void PointerFilter::SetScale(float cssW, float cssH, int screenW, int screenH) {
  sx_ = cssW > 0 ? static_cast<float>(screenW) / cssW : 1;
  sy_ = cssH > 0 ? static_cast<float>(screenH) / cssH : 1;
  screenH_ = screenH;
}

// Scales first, then flips y: with screenH_ 600 and sy_ 2, page y 100 becomes 600 - 200 = 400.
Vec2 PointerFilter::ToScreen(float x, float y) const { return {x * sx_, static_cast<float>(screenH_) - y * sy_}; }

void PointerFilter::MouseDown(int button, float x, float y) {
  if (button != 0 || mouse_ || finger_ >= 0) return;
  mouse_ = true;
  last_ = ToScreen(x, y);
  input_.Queue(Input::EventKind::Down, last_);
}

void PointerFilter::MouseMove(float x, float y) {
  // Moves without a button held pass too, as hovering; only a held finger silences the mouse.
  if (finger_ >= 0) return;
  last_ = ToScreen(x, y);
  input_.Queue(Input::EventKind::Move, last_);
}

void PointerFilter::MouseUp(int button, float x, float y) {
  // The up of a press that was refused queues nothing.
  if (button != 0 || !mouse_) return;
  mouse_ = false;
  last_ = ToScreen(x, y);
  input_.Queue(Input::EventKind::Up, last_);
}

void PointerFilter::TouchStart(long id, float x, float y) {
  if (finger_ >= 0 || mouse_) return;
  finger_ = id;
  last_ = ToScreen(x, y);
  input_.Queue(Input::EventKind::Down, last_);
}

void PointerFilter::TouchMove(long id, float x, float y) {
  if (id != finger_) return;
  last_ = ToScreen(x, y);
  input_.Queue(Input::EventKind::Move, last_);
}

void PointerFilter::TouchEnd(long id, float x, float y) {
  if (id != finger_) return;
  finger_ = -1;
  last_ = ToScreen(x, y);
  input_.Queue(Input::EventKind::Up, last_);
}

void PointerFilter::TouchCancel(long id) {
  if (id != finger_) return;
  finger_ = -1;
  input_.Queue(Input::EventKind::Cancel, last_);
}

void PointerFilter::Release() {
  if (!Held()) return;
  mouse_ = false;
  finger_ = -1;
  input_.Queue(Input::EventKind::Cancel, last_);
}

}  // namespace bt
