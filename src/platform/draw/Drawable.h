#pragma once

namespace bt {

class DrawList;

// What can be drawn: renderers collect quads from every active, enabled drawable.
class Drawable {
 public:
  virtual ~Drawable() = default;
  virtual void CollectDraw(DrawList& list) = 0;
};

}  // namespace bt
