#pragma once

#include <vector>

namespace bt {

struct PackRect {
  int w = 0;
  int h = 0;
  int x = 0;
  int y = 0;
};

struct PackResult {
  bool fits = false;
  int pageW = 0;
  int pageH = 0;
};

// Skyline bottom-left packing into a page whose width is a power of two and whose height is a
// multiple of 4 (shortest longest side, then least area), with `padding` px between neighbours.
class AtlasPacker {
 public:
  static PackResult Pack(std::vector<PackRect>& rects, int padding, int maxSide);

 private:
  static int PackWidth(std::vector<PackRect>& rects, const std::vector<int>& order, int padding, int width);
};

}  // namespace bt
