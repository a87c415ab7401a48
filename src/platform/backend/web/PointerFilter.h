#pragma once
#include "platform/engine/Input.h"

namespace bt {

// Browser pointer events to the engine's one pointer: the left mouse button or the first finger down, never
// both; a second finger is ignored until the first one lifts. Positions come in page pixels from the top left
// of the canvas and are scaled to the engine's screen (origin bottom left).
class PointerFilter {
 public:
  explicit PointerFilter(Input& input) : input_(input) {}
  // Canvas size in page pixels and the engine's screen size in pixels.
  void SetScale(float cssW, float cssH, int screenW, int screenH);

  void MouseDown(int button, float x, float y);
  void MouseMove(float x, float y);
  void MouseUp(int button, float x, float y);
  void TouchStart(long id, float x, float y);
  void TouchMove(long id, float x, float y);
  void TouchEnd(long id, float x, float y);
  // A touch the browser took over (a scroll, a system gesture) ends where it was last seen, clicking nothing.
  void TouchCancel(long id);
  // The page lost the pointer (hidden, blurred): a held pointer ends where it was, clicking nothing.
  void Release();
  bool Held() const { return mouse_ || finger_ >= 0; }

 private:
  Vec2 ToScreen(float x, float y) const;
  Input& input_;
  float sx_ = 1, sy_ = 1;
  int screenH_ = 0;
  bool mouse_ = false;
  long finger_ = -1;
  Vec2 last_{};
};

}  // namespace bt
