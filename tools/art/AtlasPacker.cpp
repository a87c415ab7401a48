#include "AtlasPacker.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace bt {

namespace {

struct Segment {
  int x;
  int y;
  int w;
};

}  // namespace

int AtlasPacker::PackWidth(std::vector<PackRect>& rects, const std::vector<int>& order, int padding, int width) {
  // The padding of the last column and row may fall outside the page.
  const int binW = width + padding;
  std::vector<Segment> sky{{0, 0, binW}};
  int usedH = 0;
  for (int idx : order) {
    PackRect& r = rects[idx];
    const int rw = r.w + padding;
    const int rh = r.h + padding;
    int bestTop = INT_MAX;
    int bestX = 0;
    int bestY = 0;
    size_t bestSeg = 0;
    for (size_t i = 0; i < sky.size(); ++i) {
      const int x = sky[i].x;
      if (x + rw > binW) break;
      int y = 0;
      int covered = 0;
      for (size_t j = i; j < sky.size() && covered < rw; ++j) {
        y = std::max(y, sky[j].y);
        covered = sky[j].x + sky[j].w - x;
      }
      if (y + rh < bestTop || (y + rh == bestTop && x < bestX)) {
        bestTop = y + rh;
        bestX = x;
        bestY = y;
        bestSeg = i;
      }
    }
    if (bestTop == INT_MAX) return INT_MAX;
    r.x = bestX;
    r.y = bestY;
    usedH = std::max(usedH, bestY + r.h);

    // Raise the skyline under the new rectangle.
    const int end = bestX + rw;
    std::vector<Segment> next(sky.begin(), sky.begin() + static_cast<long>(bestSeg));
    next.push_back({bestX, bestY + rh, rw});
    for (size_t j = bestSeg; j < sky.size(); ++j) {
      const int segEnd = sky[j].x + sky[j].w;
      if (segEnd <= end) continue;
      const int start = std::max(sky[j].x, end);
      next.push_back({start, sky[j].y, segEnd - start});
    }
    sky.clear();
    for (const Segment& s : next) {
      if (!sky.empty() && sky.back().y == s.y) {
        sky.back().w += s.w;
      } else {
        sky.push_back(s);
      }
    }
  }
  return usedH;
}

PackResult AtlasPacker::Pack(std::vector<PackRect>& rects, int padding, int maxSide) {
  PackResult best;
  if (rects.empty()) return best;
  // Tallest first, then widest, then by input order, so the same input always gives the same page.
  std::vector<int> order(rects.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (rects[a].h != rects[b].h) return rects[a].h > rects[b].h;
    return rects[a].w > rects[b].w;
  });
  int widest = 0;
  for (const PackRect& r : rects) widest = std::max(widest, r.w);

  long bestArea = -1;
  std::vector<PackRect> bestRects;
  for (int width = 16; width <= maxSide; width *= 2) {
    if (width < widest) continue;
    std::vector<PackRect> trial = rects;
    const int usedH = PackWidth(trial, order, padding, width);
    if (usedH == INT_MAX) continue;
    const int pageH = (usedH + 3) / 4 * 4;
    if (pageH > maxSide) continue;
    const long area = static_cast<long>(width) * pageH;
    // The longest side first: textures have a size limit and long thin pages waste nothing but
    // help nobody; then the smallest area.
    const int side = std::max(width, pageH);
    const int bestSide = std::max(best.pageW, best.pageH);
    if (bestArea < 0 || side < bestSide || (side == bestSide && area < bestArea)) {
      bestArea = area;
      best = {true, width, pageH};
      bestRects = std::move(trial);
    }
  }
  if (best.fits) rects = std::move(bestRects);
  return best;
}

}  // namespace bt
