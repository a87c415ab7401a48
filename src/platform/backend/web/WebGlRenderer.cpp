/*
 * Turns the collected draw list into WebGL calls on the canvas, queueing quads as vertices and
 * sending them in batches that end when the texture, the stencil state or the alpha cutoff
 * changes. DrawFrameIfChanged collects the quads and hands them to the frame pipeline with this
 * object as its device; DrawLayer and DrawPlanned then do the drawing, both through BeginPass and
 * DrawRange. The current_, cutoff_ and batchTexture_ fields mirror what the queued quads need, so
 * GL state may change only after Flush has sent them. Open must succeed before anything is drawn,
 * since it makes the context, program and buffers the later calls rely on.
 */
#include "platform/backend/web/WebGlRenderer.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/backend/web/StencilState.h"
#include "platform/draw/Camera.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/Sprite.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace bt {

namespace {

// 8192 quads of 4 vertices are 32768 vertices, so the highest index is 32767 and fits a uint16_t.
constexpr int kMaxQuads = 8192;  // 16-bit indices

// Maps screen pixels to clip space with y growing upwards: on a screen 800 wide, x = 400 gives 400
// / 800 * 2 - 1 = 0, the middle.
const char* kVertex = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec4 aColor;
uniform vec2 uScreen;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Pages are premultiplied; the quad's colour is straight and tints the texel as the rasterizer does. A mask
// shape marks the stencil only where texel alpha x colour alpha is above its cutoff.
const char* kFragment = R"(
precision mediump float;
uniform sampler2D uTex;
uniform float uCutoff;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  vec4 t = texture2D(uTex, vUv);
  vec4 c = t * vec4(vColor.rgb * vColor.a, vColor.a);
  if (c.a <= uCutoff) discard;
  gl_FragColor = c;
}
)";

// Gives 0 on failure, with the shader already deleted and the first 511 characters of the
// compiler's log in `error` if the caller passed one.
unsigned Compile(unsigned kind, const char* source, std::string* error) {
  const unsigned s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Clamps before scaling, so 1.5 becomes 255 instead of wrapping, and rounds to nearest: 0.5 gives
// 127.5, stored as 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The texels of a sprite's picture: its own (film frames) or its atlas page, premultiplied RGBA8 rows from the
// top, packed (WebGL 1 cannot skip row padding). Null when there is none.
const uint8_t* PixelsOf(const Sprite& sprite, int& w, int& h, bool& own, std::vector<uint8_t>& packed) {
  own = sprite.picture != nullptr;
  const Image* im = own ? sprite.picture.get() : (sprite.atlas ? sprite.atlas->Page() : nullptr);
  if (!im || im->Empty()) return nullptr;
  w = im->width;
  h = im->height;
  // Tightly packed rows are handed out in place, so the pointer is good only as long as the image
  // is. Otherwise it points into `packed`, which the caller has to keep until the upload is done.
  if (im->stride == w * 4) return im->pixels.data();
  packed.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    std::memcpy(packed.data() + static_cast<size_t>(y) * w * 4, im->pixels.data() + static_cast<size_t>(y) * im->stride,
                static_cast<size_t>(w) * 4);
  return packed.data();
}

}  // namespace

WebGlRenderer::WebGlRenderer(Engine& engine) : engine_(engine) {}

// The hook holds a bare pointer to this object, so it is taken off while the engine is still the
// current one. Each atlas is told that its texture is gone; the GL objects themselves go with the
// context.
WebGlRenderer::~WebGlRenderer() {
  if (Engine::Current() == &engine_) engine_.SetDrawHook(nullptr);
  for (auto& [id, t] : textures_) t.atlas->TextureFreed(this);
  if (context_ > 0) emscripten_webgl_destroy_context(context_);
}

bool WebGlRenderer::Open(const std::string& canvasSelector, bool keepPicture, std::string* error) {
  EmscriptenWebGLContextAttributes a;
  emscripten_webgl_init_context_attributes(&a);
  a.alpha = false;
  a.depth = false;
  a.stencil = true;
  a.antialias = false;
  a.premultipliedAlpha = true;
  // Kept always: a frame that changed in places is drawn over the last one (the test mode reads it back too).
  (void)keepPicture;
  a.preserveDrawingBuffer = true;
  a.majorVersion = 1;
  context_ = emscripten_webgl_create_context(canvasSelector.c_str(), &a);
  preserved_ = true;
  pipeline_.KeepLayer(true);
  // Handles are positive; zero or a negative result is an error code, and the other methods test
  // for the same `<= 0`.
  if (context_ <= 0) {
    if (error) *error = "no WebGL context";
    return false;
  }
  emscripten_webgl_make_context_current(context_);
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  if (stencilBits < 8)
    Log::Write("drawing: the canvas has " + std::to_string(stencilBits) + " stencil bits; masks may be wrong");

  const unsigned vs = Compile(GL_VERTEX_SHADER, kVertex, error);
  const unsigned fs = vs ? Compile(GL_FRAGMENT_SHADER, kFragment, error) : 0;
  if (!fs) return false;
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  // Attribute locations take effect at the link, so they are bound before it. They have to agree
  // with the pointers set for 0, 1 and 2 further down.
  glBindAttribLocation(program_, 0, "aPos");
  glBindAttribLocation(program_, 1, "aUv");
  glBindAttribLocation(program_, 2, "aColor");
  glLinkProgram(program_);
  GLint linked = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) {
    if (error) *error = "shader program does not link";
    return false;
  }
  glUseProgram(program_);
  uScreen_ = glGetUniformLocation(program_, "uScreen");
  uCutoff_ = glGetUniformLocation(program_, "uCutoff");
  uTex_ = glGetUniformLocation(program_, "uTex");
  glUniform1i(uTex_, 0);

  std::vector<uint16_t> indices;
  indices.reserve(kMaxQuads * 6);
  // Each quad is two triangles sharing a diagonal; quad 1 gets 4, 5, 6, 4, 6, 7. The pattern never
  // changes, so the index buffer is filled once and stays bound.
  for (int q = 0; q < kMaxQuads; ++q)
    for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(q * 4 + k));
  glGenBuffers(1, &indexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
               GL_STATIC_DRAW);
  // The attribute pointers below remember the buffer bound here. Flush and CopyLayer refill this
  // same buffer and so need not set the pointers again; binding another array buffer would send
  // their data elsewhere.
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, r)));

  // Solid rectangles sample one white texel.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

  glEnable(GL_BLEND);
  // The shader's output is already multiplied by its alpha, so it is added whole and only the
  // picture beneath is scaled down.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  vertices_.reserve(kMaxQuads * 4);
  return true;
}

void WebGlRenderer::Install() {
  engine_.SetDrawHook([this] { DrawFrame(); });
}

// Gives the texture for a sprite and its size in texels, uploading when needed. A null sprite
// means the white texel; 0 means there are no pixels now, and DrawRange then leaves the quad out.
unsigned WebGlRenderer::TextureFor(const std::shared_ptr<const Sprite>& sprite, int& pageW, int& pageH) {
  if (!sprite) {
    pageW = pageH = 1;
    return white_;
  }
  int w = 0, h = 0;
  bool own = false;
  std::vector<uint8_t> packed;
  // Makes a new name only when `tex` is 0, so a film frame slot keeps its texture and just gets
  // new contents. It changes the bound texture, which is harmless because Flush binds its own.
  auto upload = [&](unsigned& tex, const uint8_t* px) {
    if (!tex) glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Shrunk sprites take the nearest texel and enlarged ones blend four, as the software rasterizer does.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    ++stats_.uploads;
  };
  if (sprite->atlas && !sprite->picture) {
    const uint64_t id = sprite->atlas->Id();
    pageW = sprite->atlas->PageWidth();
    pageH = sprite->atlas->PageHeight();
    if (auto it = textures_.find(id); it != textures_.end()) {
      sprite->atlas->DrawnFromTexture();
      return it->second.texture;
    }
    // Decoded within the page budget (which may make other textures give way); the texture holds the pixels
    // from now on and counts in the budget in their place. A page left out is asked for again later.
    unsigned tex = 0;
    const uint8_t* px = PixelsOf(*sprite, w, h, own, packed);
    if (!px) return 0;
    upload(tex, px);
    // Entered in the map before the atlas is told, so that a DropTexture call from then on finds
    // it.
    textures_[id] = {tex, sprite->atlas};
    sprite->atlas->HeldAsTexture(this);
    return tex;
  }
  const uint8_t* px = PixelsOf(*sprite, w, h, own, packed);
  if (!px) return 0;
  pageW = w;
  pageH = h;
  if (own) {
    // Both sprite and pixel address must match, so a sprite that got a new picture buffer is
    // uploaded again. The slot's shared pointer keeps the sprite alive, and its address cannot
    // pass to another one meanwhile.
    for (auto& p : pictures_)
      if (p.sprite == sprite && p.pixels == px) return p.texture;
    // Slots grow to four and are then reused in turn: the first four pictures take 0, 1, 2 and 3,
    // and the fifth gives 4 % 4 = 0, replacing the oldest.
    if (pictures_.size() < 4) pictures_.emplace_back();
    OwnPicture& slot = pictures_[nextPicture_++ % pictures_.size()];
    slot.sprite = sprite;
    slot.pixels = px;
    upload(slot.texture, px);
    return slot.texture;
  }
  return 0;
}

// Draws the queued quads under whatever GL state is set at this moment, which is why callers flush
// before they change it. Three quads are 12 vertices and 12 / 4 * 6 = 18 indices.
void WebGlRenderer::Flush() {
  if (vertices_.empty()) return;
  glBindTexture(GL_TEXTURE_2D, batchTexture_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices_.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
  ++stats_.drawCalls;
  vertices_.clear();
}

void WebGlRenderer::Append(const DrawQuad& q, unsigned tex, int pageW, int pageH) {
  // A batch has one texture, and the index buffer covers kMaxQuads quads, so either limit sends
  // the batch first.
  if (tex != batchTexture_ || vertices_.size() >= static_cast<size_t>(kMaxQuads) * 4) {
    Flush();
    batchTexture_ = tex;
  }
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // v0: the sprite's bottom row
  if (q.sprite) {
    const float pw = static_cast<float>(pageW), ph = static_cast<float>(pageH);
    // Page rows start at the top, so the sprite's top edge has the smaller v. On a page 256 high,
    // a sprite at y = 64 with h = 32 gets v1 = 0.25 and v0 = 0.375.
    u0 = q.sprite->x / pw;
    u1 = (q.sprite->x + q.sprite->w) / pw;
    v1 = q.sprite->y / ph;
    v0 = (q.sprite->y + q.sprite->h) / ph;
  }
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  const uint8_t r = Byte(q.color.r), g = Byte(q.color.g), b = Byte(q.color.b), a = Byte(q.color.a);
  for (int k = 0; k < 4; ++k) vertices_.push_back(Vertex{q.screen[k].x, q.screen[k].y, uv[k][0], uv[k][1], r, g, b, a});
  ++stats_.quads;
}

Color WebGlRenderer::ClearColor() const {
  const Camera* cam = Camera::Main();
  return cam ? cam->backgroundColor : Color::Black();
}

bool WebGlRenderer::DrawFrameIfChanged() {
  if (context_ <= 0) return false;
  emscripten_webgl_make_context_current(context_);
  stats_ = {};
  DrawCollector::Collect(engine_, list_);
  // Read before the pipeline runs, because KeepsFrame, EnsureLayer and both drawing methods work
  // from w_ and h_.
  emscripten_webgl_get_drawing_buffer_size(context_, &w_, &h_);
  // The plan is in the quads' own screen pixels; the canvas may have another size (then drawn whole).
  return pipeline_.DrawIfChanged(list_, ClearColor(), engine_.ScreenWidth(), engine_.ScreenHeight(), *this);
}

void WebGlRenderer::DrawFrame() {
  pipeline_.Redraw();
  DrawFrameIfChanged();
}

// Scissor rectangles count canvas pixels while the plan's regions count screen pixels, so drawing
// in places needs the two sizes equal, besides an earlier frame to draw over.
bool WebGlRenderer::KeepsFrame(const DrawList&) {
  return frameValid_ && w_ == engine_.ScreenWidth() && h_ == engine_.ScreenHeight();
}

// Puts GL and the fields that mirror it into one known state; DrawRange sends only differences, so
// a mismatch here would leave later quads with wrong settings. The batch must be empty on entry,
// which DrawRange's closing Flush sees to. uScreen takes the engine's size and the viewport the
// target's, so the picture is scaled when they differ.
void WebGlRenderer::BeginPass(unsigned framebuffer, int w, int h) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, w, h);
  glUseProgram(program_);
  glUniform2f(uScreen_, static_cast<float>(engine_.ScreenWidth()), static_cast<float>(engine_.ScreenHeight()));
  glUniform1f(uCutoff_, 0.0f);
  cutoff_ = 0;
  glEnable(GL_BLEND);
  glStencilMask(0xff);
  glClearStencil(0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  current_ = StencilState{};
  batchTexture_ = 0;
}

// Makes or resizes the layer's texture; after a resize its old contents are gone. On failure the
// stored size is 0, so DrawPlanned does not use the layer and the next call tries again. Only
// colour is attached, so stencil tests have no effect while drawing into it.
bool WebGlRenderer::EnsureLayer() {
  if (layerTexture_ && layerW_ == w_ && layerH_ == h_) return true;
  if (!layerTexture_) glGenTextures(1, &layerTexture_);
  if (!layerBuffer_) glGenFramebuffers(1, &layerBuffer_);
  glBindTexture(GL_TEXTURE_2D, layerTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // WebGL 1 samples a texture whose sides are not powers of two only with clamped edges and no
  // mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w_, h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, layerBuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layerTexture_, 0);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  layerW_ = ok ? w_ : 0;
  layerH_ = ok ? h_ : 0;
  return ok;
}

// The kept layer: the unchanged bottom of the frame in a texture of its own, copied under each later frame.
bool WebGlRenderer::DrawLayer(const DrawList& list, int count, const FramePlan& plan) {
  // Decided before EnsureLayer, which updates layerW_ and layerH_: asked afterwards, a newly sized
  // and empty texture would pass for a kept layer and only its patches would be drawn.
  const bool patch = !plan.layerPatches.empty() && layerTexture_ && layerW_ == w_ && layerH_ == h_;
  if (context_ <= 0 || !EnsureLayer()) return false;
  BeginPass(layerBuffer_, w_, h_);
  glClearColor(plan.clear.r, plan.clear.g, plan.clear.b, 1);
  if (!patch) {
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawRange(list, 0, count, plan, nullptr);
  } else {
    // Patches: the layer drawn again only where quads of it changed, the rest of it kept.
    glEnable(GL_SCISSOR_TEST);
    for (const FrameChange::Rect& r : plan.layerPatches) {
      // Rectangles count y from the top and glScissor from the bottom: with h_ = 600, y = 100 and
      // h = 50 the scissor starts at 450.
      glScissor(r.x, h_ - r.y - r.h, r.w, r.h);
      glClear(GL_COLOR_BUFFER_BIT);
      DrawRange(list, 0, count, plan, &r);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  Flush();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

// Draws positions `from` up to but not including `to` of the sorted order. `cull` only saves work
// by leaving out quads that miss the region; the caller's scissor does the exact cutting.
void WebGlRenderer::DrawRange(const DrawList& list, int from, int to, const FramePlan& plan,
                              const FrameChange::Rect* cull) {
  bool stencilDirty = false;
  const void* canvas = nullptr;
  const auto& quads = list.Quads();
  const auto& order = list.Order();
  for (int k = from; k < to; ++k) {
    const DrawQuad& q = quads[static_cast<size_t>(order[static_cast<size_t>(k)])];
    // The world's masks never reach the UI, and each canvas starts clean.
    if (q.canvas != canvas) {
      if (stencilDirty) {
        // Queued quads still need the old stencil, so they go out before it is cleared. The clear
        // obeys the stencil mask, hence the full mask first.
        Flush();
        glStencilMask(0xff);
        glClear(GL_STENCIL_BUFFER_BIT);
        stencilDirty = false;
      }
      canvas = q.canvas;
    }
    if (!q.writesMask && q.color.a <= 0) continue;
    if (cull && !plan.Touches(q, *cull)) continue;
    const StencilState s = StencilState::For(q);
    if (s.skip) continue;
    int pw = 1, ph = 1;
    // Fetched before any state changes: making room for a page can call DropTexture, which may
    // flush, and the queued quads must still be drawn under their own state.
    const unsigned tex = TextureFor(q.sprite, pw, ph);
    if (!tex) continue;
    const float wantCutoff = q.writesMask ? q.alphaCutoff : 0.0f;
    if (s.test != current_.test || s.func != current_.func || s.ref != current_.ref || s.pass != current_.pass ||
        s.colour != current_.colour || wantCutoff != cutoff_) {
      Flush();
      if (s.test) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(s.func, s.ref, 0xff);
        // The stencil value changes only where the test passes, so a nested mask cannot mark
        // pixels outside the one around it.
        glStencilOp(GL_KEEP, GL_KEEP, s.pass);
      } else {
        glDisable(GL_STENCIL_TEST);
      }
      glColorMask(s.colour, s.colour, s.colour, s.colour);
      if (wantCutoff != cutoff_) glUniform1f(uCutoff_, wantCutoff);
      cutoff_ = wantCutoff;
      current_ = s;
    }
    if (q.writesMask) stencilDirty = true;
    Append(q, tex, pw, ph);
  }
  Flush();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  // Matches the stencil and colour state just restored, ready for the next region. cutoff_ is left
  // alone because the uniform keeps its value too.
  current_ = StencilState{};
}

// The canvas keeps its picture between frames (preserveDrawingBuffer), so a frame that changed in places is
// drawn again only there, straight on the canvas, with no copy of the whole frame.
void WebGlRenderer::DrawPlanned(const DrawList& list, const FramePlan& plan) {
  if (context_ <= 0) return;
  BeginPass(0, w_, h_);
  const bool partly = !plan.Whole() && KeepsFrame(list);
  // If the plan wants the layer but none of this size exists, `begin` falls back to 0 and the
  // whole list is drawn instead.
  const bool fromLayer = plan.base == FramePlan::Base::Layer && layerTexture_ && layerW_ == w_ && layerH_ == h_;
  const int begin = fromLayer || plan.base == FramePlan::Base::Cover ? plan.begin : 0;
  const size_t passes = partly ? plan.regions.size() : 1;
  const int n = static_cast<int>(list.Order().size());
  if (partly) glEnable(GL_SCISSOR_TEST);
  for (size_t r = 0; r < passes; ++r) {
    const FrameChange::Rect* cull = partly ? &plan.regions[r] : nullptr;
    if (cull) glScissor(cull->x, h_ - cull->y - cull->h, cull->w, cull->h);
    glClearColor(plan.clear.r, plan.clear.g, plan.clear.b, 1);
    // Colour is not cleared when the layer replaces it or when drawing starts past the first quad.
    // The stencil is cleared for each region, as marks from an earlier pass would cut the masks
    // wrongly.
    glClear((fromLayer || begin > 0 ? 0 : GL_COLOR_BUFFER_BIT) | GL_STENCIL_BUFFER_BIT);
    if (fromLayer) CopyLayer();
    DrawRange(list, begin, n, plan, cull);
  }
  glDisable(GL_SCISSOR_TEST);
  frameValid_ = preserved_;
}

void WebGlRenderer::DropTexture(const SpriteAtlas& atlas) {
  auto it = textures_.find(atlas.Id());
  if (it == textures_.end()) return;
  // Queued quads still sample this texture, so they are drawn before it is deleted. An atlas
  // without a texture here is ignored above.
  if (it->second.texture == batchTexture_) Flush();
  glDeleteTextures(1, &it->second.texture);
  if (batchTexture_ == it->second.texture) batchTexture_ = 0;
  textures_.erase(it);
}

// The layer over the whole target, texel for pixel, replacing what is there.
void WebGlRenderer::CopyLayer() {
  Flush();
  glDisable(GL_BLEND);
  const float sw = static_cast<float>(engine_.ScreenWidth()), sh = static_cast<float>(engine_.ScreenHeight());
  // The layer was drawn by GL, so its first row is the bottom one and v runs upwards with y,
  // unlike in the uploaded pages.
  const Vertex v[4] = {{0, 0, 0, 0, 255, 255, 255, 255},
                       {sw, 0, 1, 0, 255, 255, 255, 255},
                       {sw, sh, 1, 1, 255, 255, 255, 255},
                       {0, sh, 0, 1, 255, 255, 255, 255}};
  glBindTexture(GL_TEXTURE_2D, layerTexture_);
  glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  ++stats_.drawCalls;
  glEnable(GL_BLEND);
}

}  // namespace bt
