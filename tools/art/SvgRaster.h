#pragma once

#include <cairo.h>

#include <filesystem>
#include <memory>

namespace bt {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Turns one SVG file into a premultiplied ARGB image.
class SvgRaster {
 public:
  // The image is the SVG's own size (width/height, else its viewBox) times `scale`, rounded up.
  // Throws ToolError "<file>: <reason>" for anything that cannot be drawn.
  static SurfacePtr Render(const std::filesystem::path& file, double scale, int maxSide);
};

}  // namespace bt
