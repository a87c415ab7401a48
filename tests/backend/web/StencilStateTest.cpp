#include <gtest/gtest.h>

#include "platform/backend/web/StencilState.h"
#include "platform/draw/Material.h"

namespace bt {
namespace {

// Each row: a quad's "_StencilComp" and "_Stencil" (or a mask shape's write), and the GL state that draws it.
TEST(StencilState, MaterialNumbersAndMaskWritesBecomeGlStencilState) {
  const struct {
    int comp, ref, write;  // write < -1: not a mask shape
    bool test, colour, skip;
    unsigned func, pass;
    int glRef;
  } rows[] = {
      {0, 3, -2, false, true, false, gl::kAlways, gl::kKeep, 3},  // disabled
      {1, 1, -2, false, true, true, 0, 0, 0},                     // never
      {2, 1, -2, true, true, false, gl::kLess, gl::kKeep, 1},
      {3, 1, -2, true, true, false, gl::kEqual, gl::kKeep, 1},
      {4, 1, -2, true, true, false, gl::kLequal, gl::kKeep, 1},   // a sprite inside its mask
      {5, 1, -2, true, true, false, gl::kGreater, gl::kKeep, 1},  // a sprite outside its mask
      {6, 2, -2, true, true, false, gl::kNotequal, gl::kKeep, 2},
      {7, 2, -2, true, true, false, gl::kGequal, gl::kKeep, 2},
      {8, 2, -2, false, true, false, gl::kAlways, gl::kKeep, 2},    // always
      {8, 0, 1, true, false, false, gl::kAlways, gl::kReplace, 1},  // a sprite mask, or the outermost UI mask
      {3, 1, 2, true, false, false, gl::kEqual, gl::kIncr, 1},      // a nested UI mask opens
      {3, 2, 1, true, false, false, gl::kEqual, gl::kDecr, 2},      // ...and closes
      {3, 1, 1, true, false, false, gl::kEqual, gl::kReplace, 1},
      {3, 1, 5, true, false, true, 0, 0, 0},   // not expressible with one reference
      {8, 0, -1, true, false, true, 0, 0, 0},  // a mask shape that writes nothing
  };
  for (const auto& r : rows) {
    Material m;
    m.SetInt("_StencilComp", r.comp);
    m.SetInt("_Stencil", r.ref);
    DrawQuad q;
    q.stencil = m.Comparison();
    q.stencilRef = m.StencilRef();
    if (r.write >= -1) {
      q.writesMask = true;
      q.stencilWrite = r.write;
    }
    const StencilState s = StencilState::For(q);
    const std::string row = std::to_string(r.comp) + "/" + std::to_string(r.ref) + "/" + std::to_string(r.write);
    EXPECT_EQ(s.skip, r.skip) << row;
    if (r.skip) continue;
    EXPECT_EQ(s.test, r.test) << row;
    EXPECT_EQ(s.colour, r.colour) << row;
    if (s.test) {
      EXPECT_EQ(s.func, r.func) << row;
      EXPECT_EQ(s.pass, r.pass) << row;
      EXPECT_EQ(s.ref, r.glRef) << row;
    }
  }
}

}  // namespace
}  // namespace bt
