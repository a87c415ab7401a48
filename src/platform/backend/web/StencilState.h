#pragma once
#include "platform/draw/DrawList.h"

namespace bt {

// The WebGL stencil settings that draw one quad of the list as the software rasterizer does: the quad's
// comparison reads `ref OP stencil` (the order of glStencilFunc too), and a mask shape writes its value where
// the comparison passes and the shape is opaque (its fragment shader discards the rest).
struct StencilState {
  bool test = false;  // GL_STENCIL_TEST on
  unsigned func = 0;  // GL_NEVER ... GL_ALWAYS
  int ref = 0;
  unsigned pass = 0;   // the operation where the test passes: GL_KEEP, GL_REPLACE, GL_INCR or GL_DECR
  bool colour = true;  // colour writes on (off for mask shapes)
  bool skip = false;   // nothing to draw (a comparison that never passes, or a mask write it cannot express)

  static StencilState For(const DrawQuad& q);
};

// The GL numbers, so that the mapping builds and is tested without GL headers.
namespace gl {
constexpr unsigned kNever = 0x0200, kLess = 0x0201, kEqual = 0x0202, kLequal = 0x0203, kGreater = 0x0204,
                   kNotequal = 0x0205, kGequal = 0x0206, kAlways = 0x0207;
constexpr unsigned kKeep = 0x1E00, kReplace = 0x1E01, kIncr = 0x1E02, kDecr = 0x1E03;
}  // namespace gl

}  // namespace bt
