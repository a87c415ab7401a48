#pragma once

#include <string>

namespace bt {

struct GlyphBox {
  double minX, minY, maxX, maxY;
};

// Rounded stroke glyphs for the game's numbers and letters, drawn as centre lines in a 140-unit
// em (digits and capitals from y 20 to 140, x-height from 70, descenders to 182), so that no
// font is needed at build time and every machine draws the same pixels.
class GlyphBook {
 public:
  static constexpr double kStroke = 22.0;

  // Path data of the glyph ('0'-'9', 'a'-'z', 'A', 'D', 'E', 'S', 'T', '+', '-'); empty if unknown.
  static std::string Path(char c);
  // Bounds of the centre line's points (curve control points included).
  static GlyphBox Bounds(const std::string& path);
};

}  // namespace bt
