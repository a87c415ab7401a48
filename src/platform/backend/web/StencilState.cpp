#include "platform/backend/web/StencilState.h"

#include <algorithm>

namespace bt {

namespace {
unsigned FuncOf(StencilComp c) {
  switch (c) {
    case StencilComp::Never: return gl::kNever;
    case StencilComp::Less: return gl::kLess;
    case StencilComp::Equal: return gl::kEqual;
    case StencilComp::LessEqual: return gl::kLequal;
    case StencilComp::Greater: return gl::kGreater;
    case StencilComp::NotEqual: return gl::kNotequal;
    case StencilComp::GreaterEqual: return gl::kGequal;
    case StencilComp::Disabled:
    case StencilComp::Always: break;
  }
  return gl::kAlways;
}
}  // namespace

StencilState StencilState::For(const DrawQuad& q) {
  StencilState s;
  const bool compares = q.stencil != StencilComp::Disabled && q.stencil != StencilComp::Always;
  if (q.stencil == StencilComp::Never) {
    s.skip = true;
    return s;
  }
  if (!q.writesMask) {
    s.test = compares;
    s.func = FuncOf(q.stencil);
    s.ref = std::clamp(q.stencilRef, 0, 255);
    s.pass = gl::kKeep;
    return s;
  }
  s.colour = false;
  s.test = true;
  const int write = q.stencilWrite;
  if (write < 0) {
    s.skip = true;
    return s;
  }
  if (!compares) {
    s.func = gl::kAlways;
    s.ref = std::min(write, 255);
    s.pass = gl::kReplace;
    return s;
  }
  // One reference serves both the test and the write in GL: a write of the reference itself, or one above or
  // below it (how nested masks open and close), can be said; other writes are not made by our content.
  s.func = FuncOf(q.stencil);
  s.ref = std::clamp(q.stencilRef, 0, 255);
  if (write == q.stencilRef) s.pass = gl::kReplace;
  else if (write == q.stencilRef + 1) s.pass = gl::kIncr;
  else if (write == q.stencilRef - 1) s.pass = gl::kDecr;
  else s.skip = true;
  return s;
}

}  // namespace bt
