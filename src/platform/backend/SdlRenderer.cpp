/*
 * Draws a list of quads through an SDL renderer, batching neighbours that share a texture into one
 * geometry call. DrawPlanned starts a pass, picks the screen or the kept frame texture as target
 * and has DrawRange walk the quads in list order; TextureFor finds their textures, Append gathers
 * corners and Flush submits them. Masked quads collect in a scratch texture, which EndRun
 * multiplies by a coverage texture and blends onto the screen. Batch, target and mask run are
 * shared state, so a waiting batch must be flushed before the target, the clip or its texture
 * changes.
 */
#include "platform/backend/SdlRenderer.h"
#include "platform/draw/SpriteAtlas.h"

#include <algorithm>
#include <cmath>

namespace bt {

namespace {
// Deepest mask nesting drawn. Coverage textures use indices 1 to 8, and DrawRange leaves out a
// quad that needs a higher level.
constexpr int kMaxLevels = 8;

// Clamps first, then rounds to nearest, so 0.5 becomes 128 (127.5 rounded up) and values outside 0
// to 1 cannot wrap around.
Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Which coverage level a comparison needs, and whether inverted; level 0: no mask; -1: never drawn.
void MaskFor(StencilComp c, int ref, int& level, bool& invert) {
  level = 0;
  invert = false;
  // The comparison has ref on the left and the stored value on the right. Coverage n stands for a
  // stored value of at least n, so Less with ref 1 needs coverage 2, and GreaterEqual with ref 1
  // needs the outside of coverage 2.
  switch (c) {
    case StencilComp::Disabled:
    case StencilComp::Always: return;
    case StencilComp::Never: level = -1; return;
    case StencilComp::Equal:
      // There is no coverage texture for value 0, so being equal to 0 is expressed as the outside
      // of level 1.
      level = ref == 0 ? 1 : ref;
      invert = ref == 0;
      return;
    case StencilComp::NotEqual:
      level = ref == 0 ? 1 : ref;
      invert = ref != 0;
      return;
    case StencilComp::LessEqual: level = ref; return;
    case StencilComp::Greater:
      if (ref <= 0) level = -1;
      else {
        level = ref;
        invert = true;
      }
      return;
    case StencilComp::Less: level = ref + 1; return;
    case StencilComp::GreaterEqual:
      level = ref + 1;
      invert = true;
      return;
  }
}
}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
  // Both mask modes ignore the source colour and scale what is already in the target: mulAlpha_
  // keeps it where the source is opaque, mulInvAlpha_ where it is transparent. Alpha is scaled
  // along with colour, so the target stays premultiplied.
  mulAlpha_ = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                         SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  mulInvAlpha_ =
      SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                 SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  premultiplied_ =
      SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                 SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  if (renderer_ && SDL_RenderTargetSupported(renderer_)) {
    SDL_Texture* probe = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 4, 4);
    if (probe) {
      // Setting a mode on a small texture shows whether the renderer accepts it. Masks need all
      // three modes as well as render targets; one refusal turns them off.
      masks_ = SDL_SetTextureBlendMode(probe, mulAlpha_) == 0 && SDL_SetTextureBlendMode(probe, mulInvAlpha_) == 0 &&
               SDL_SetTextureBlendMode(probe, premultiplied_) == 0;
      SDL_DestroyTexture(probe);
    }
  }
  if (renderer_) {
    if (SDL_Texture* probe = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1)) {
      // Asked separately from masks_, because premultiplied sprites need just this one mode and no
      // render target.
      premultipliedTextures_ = SDL_SetTextureBlendMode(probe, premultiplied_) == 0;
      SDL_DestroyTexture(probe);
    }
  }
  coverage_.assign(kMaxLevels + 1, nullptr);
  open_.assign(kMaxLevels + 2, false);
  pipeline_.KeepLayer(layers_);
}

SdlRenderer::~SdlRenderer() {
  // Each atlas still in the map is called here, so it must be alive until this destructor has run
  // or DropTexture has removed its entry.
  for (auto& [id, t] : textures_) {
    t.atlas->TextureFreed(this);
    SDL_DestroyTexture(t.texture);
  }
  for (auto& p : pictures_)
    if (p.texture) SDL_DestroyTexture(p.texture);
  for (SDL_Texture* t : coverage_)
    if (t) SDL_DestroyTexture(t);
  if (scratch_) SDL_DestroyTexture(scratch_);
  if (layerTexture_) SDL_DestroyTexture(layerTexture_);
  if (frameTexture_) SDL_DestroyTexture(frameTexture_);
}

bool SdlRenderer::UsesMasks(const DrawList& list) {
  for (const auto& q : list.Quads())
    if (q.writesMask || (q.stencil != StencilComp::Disabled && q.stencil != StencilComp::Always)) return true;
  return false;
}

SDL_Texture* SdlRenderer::TextureFor(const std::shared_ptr<const Sprite>& sprite) {
  if (!sprite) return nullptr;
  // Sprites with their own picture share four slots, reused in turn: the fifth picture replaces
  // the first. A failed upload stays in its slot as null and is not tried again until the slot is
  // reused.
  if (sprite->picture) {
    for (auto& p : pictures_)
      if (p.sprite == sprite) return p.texture;
    if (pictures_.size() < 4) pictures_.emplace_back();
    OwnPicture& slot = pictures_[nextPicture_++ % pictures_.size()];
    if (slot.texture) SDL_DestroyTexture(slot.texture);
    slot.sprite = sprite;
    slot.texture = Upload(*sprite->picture);
    return slot.texture;
  }
  if (!sprite->atlas) return nullptr;
  const SpriteAtlas* atlas = sprite->atlas;
  const uint64_t id = atlas->Id();
  // A run of quads from one atlas skips the map lookup. A failed upload is remembered too, so it
  // is not repeated for every quad of the run; BeginPass forgets it.
  if (id == lastAtlas_) return lastTexture_;
  SDL_Texture* t = nullptr;
  if (auto it = textures_.find(id); it != textures_.end()) {
    t = it->second.texture;
    atlas->DrawnFromTexture();
  } else if (const Image* page = atlas->Page()) {
    // Decoded within the page budget (which may make other textures give way); the texture holds the pixels
    // from now on and counts in the budget in their place.
    t = Upload(*page);
    if (t) {
      textures_[id] = {t, atlas};
      atlas->HeldAsTexture(this);
    }
  }
  lastAtlas_ = id;
  lastTexture_ = t;
  return t;
}

void SdlRenderer::DropTexture(const SpriteAtlas& atlas) {
  auto it = textures_.find(atlas.Id());
  if (it == textures_.end()) return;
  // The waiting batch still points at this texture, so its quads must be submitted before the
  // texture is destroyed.
  if (it->second.texture == batchTexture_) {
    Flush();
    batchTexture_ = nullptr;
  }
  // Without this, TextureFor would go on handing out the destroyed texture for this atlas from its
  // shortcut.
  if (lastAtlas_ == atlas.Id()) {
    lastAtlas_ = 0;
    lastTexture_ = nullptr;
  }
  SDL_DestroyTexture(it->second.texture);
  textures_.erase(it);
}

// Our pictures are premultiplied: they blend with ONE, ONE_MINUS_SRC_ALPHA and take premultiplied vertex colours.
// A renderer without custom blend modes gets a straight copy for its ordinary alpha blending.
SDL_Texture* SdlRenderer::Upload(const Image& image) {
  if (image.Empty()) return nullptr;
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
  if (!t) return nullptr;
  const Image* source = &image;
  Image straight;
  // SDL's ordinary blending multiplies colour by alpha itself. A half-transparent red is stored
  // premultiplied as 128 with alpha 128; uploaded like that it would be darkened twice, so the
  // straight copy holds about 255 instead.
  if (!premultipliedTextures_) {
    straight = image.Straight();
    source = &straight;
  }
  if (SDL_UpdateTexture(t, nullptr, source->pixels.data(), source->stride) != 0 ||
      SDL_SetTextureBlendMode(t, premultipliedTextures_ ? premultiplied_ : SDL_BLENDMODE_BLEND) != 0) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  return t;
}

void SdlRenderer::Flush() {
  // The batch lands on whatever target and clip are set at this moment, not on those in force when
  // its quads were appended.
  if (indices_.empty()) return;
  if (record_) record_->push_back({batchTexture_, vertices_, indices_});
  // Untextured quads (dims, the ad page) blend with the draw blend mode, which the clears leave at "none".
  if (!batchTexture_) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer_, batchTexture_, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
  vertices_.clear();
  indices_.clear();
}

void SdlRenderer::Append(const DrawQuad& q, SDL_Color color, SDL_Texture* tex) {
  if (tex != batchTexture_) {
    Flush();
    batchTexture_ = tex;
  }
  // Without a sprite texture the corners span 0 to 1, which has no effect on an untextured quad.
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // v0: the bottom row of the sprite in page coordinates
  if (q.sprite && tex) {
    const float pw = static_cast<float>(q.sprite->picture ? q.sprite->picture->width : q.sprite->atlas->PageWidth());
    const float ph = static_cast<float>(q.sprite->picture ? q.sprite->picture->height : q.sprite->atlas->PageHeight());
    // Page rows count downwards, so the sprite's bottom edge has the larger v. On a page 256 high,
    // a sprite at y 64 with height 32 gets v1 = 0.25 and v0 = 0.375.
    u0 = q.sprite->x / pw;
    u1 = (q.sprite->x + q.sprite->w) / pw;
    v1 = q.sprite->y / ph;
    v0 = (q.sprite->y + q.sprite->h) / ph;
  }
  const SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  const int base = static_cast<int>(vertices_.size());
  // Quad corners have y pointing up and SDL has it pointing down, hence the subtraction from
  // outH_, which must be set before any quad is appended.
  for (int k = 0; k < 4; ++k)
    vertices_.push_back(SDL_Vertex{{q.screen[k].x, static_cast<float>(outH_) - q.screen[k].y}, color, uv[k]});
  // Two triangles share the diagonal from corner 0 to corner 2. The second quad of a batch has
  // base 4 and adds 4, 5, 6, 4, 6, 7.
  for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
}

bool SdlRenderer::EnsureTargets(int w, int h) {
  if (w == w_ && h == h_ && scratch_) return true;
  // Coverage textures have the size of the output, so a new size discards them all; DrawShape
  // makes each again when its level is first needed.
  for (SDL_Texture*& t : coverage_)
    if (t) {
      SDL_DestroyTexture(t);
      t = nullptr;
    }
  if (scratch_) SDL_DestroyTexture(scratch_);
  w_ = w;
  h_ = h;
  scratch_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  return scratch_ != nullptr;
}

void SdlRenderer::FullScreen(SDL_Texture* tex, SDL_BlendMode mode) {
  // Set before each copy because a coverage texture is used with either mask mode, depending on
  // the run.
  SDL_SetTextureBlendMode(tex, mode);
  SDL_RenderCopy(renderer_, tex, nullptr, nullptr);
}

// Adds a shape to the coverage of its level. The caller must have flushed, or quads meant for the
// screen would end up in the coverage texture.
void SdlRenderer::DrawShape(const DrawQuad& q, int level) {
  SDL_Texture*& cov = coverage_[level];
  if (!cov) cov = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w_, h_);
  if (!cov) return;
  SDL_SetRenderTarget(renderer_, cov);
  // The first shape since the level was closed clears old coverage; later ones add to it, so
  // several shapes form a union.
  if (!open_[level]) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderClear(renderer_);
    open_[level] = true;
  }
  const Uint8 a = Byte(q.color.a);
  SDL_Texture* tex = TextureFor(q.sprite);
  // Premultiplied textures take a premultiplied colour; an untextured shape only counts by its alpha.
  Append(q, tex && premultipliedTextures_ ? SDL_Color{a, a, a, a} : SDL_Color{255, 255, 255, a}, tex);
  Flush();
  // A nested mask shows only inside its parent: a shape of alpha 1 at level 2, over coverage 0.5
  // at level 1, comes out as 0.5.
  if (level > 1 && coverage_[level - 1]) FullScreen(coverage_[level - 1], mulAlpha_);
  // The screen is the right target to return to, since DrawPlanned does not use the frame texture
  // for a list with masks.
  SDL_SetRenderTarget(renderer_, nullptr);
}

void SdlRenderer::KeepLayer(bool on) {
  layers_ = on;
  pipeline_.KeepLayer(on);
  if (!on) DropLayer();
  frameValid_ = false;
}

void SdlRenderer::DropLayer() {
  if (layerTexture_) SDL_DestroyTexture(layerTexture_);
  layerTexture_ = nullptr;
}

bool SdlRenderer::EnsureLayer(int w, int h) {
  if (layerTexture_ && layerW_ == w && layerH_ == h) return true;
  DropLayer();
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  layerTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  // Copied texel for pixel: the nearest texel is the same picture, and cheaper where the GPU is a CPU.
  if (layerTexture_) SDL_SetTextureScaleMode(layerTexture_, SDL_ScaleModeNearest);
  layerW_ = w;
  layerH_ = h;
  return layerTexture_ != nullptr;
}

void SdlRenderer::Draw(const DrawList& list, Color clear, const std::vector<FrameChange::Rect>* regions) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  // This is the object's own pipeline, with itself as the device. Renderer keeps a separate one
  // and passes this object to it.
  pipeline_.Draw(list, clear, w, h, *this, regions);
}

bool SdlRenderer::KeepsFrame(const DrawList& list) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return layers_ && frameValid_ && frameW_ == w && frameH_ == h && !UsesMasks(list);
}

// Resets the state of a pass. The batch texture is forgotten without a flush, so the previous pass
// must have left no quads waiting.
void SdlRenderer::BeginPass(const DrawList& list, Color clear, bool masks) {
  list_ = &list;
  clear_ = clear;
  maskPass_ = masks;
  canvas_ = nullptr;
  runLevel_ = 0;
  runInvert_ = false;
  std::fill(open_.begin(), open_.end(), false);
  batchTexture_ = nullptr;
  lastAtlas_ = 0;
  lastTexture_ = nullptr;
}

void SdlRenderer::ClearTarget() {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, Byte(clear_.r), Byte(clear_.g), Byte(clear_.b), 255);
  SDL_RenderClear(renderer_);
}

void SdlRenderer::EndRun() {
  // No run is open, so nothing is flushed here; callers about to switch targets flush for
  // themselves.
  if (runLevel_ <= 0) return;
  Flush();
  // The run is masked once as a finished picture, so overlapping quads in it are not faded
  // separately. The scratch began transparent, which leaves premultiplied colours in it under
  // either sprite blend mode, hence the premultiplied copy to the screen.
  FullScreen(coverage_[runLevel_], runInvert_ ? mulInvAlpha_ : mulAlpha_);
  SDL_SetRenderTarget(renderer_, nullptr);
  FullScreen(scratch_, premultiplied_);
  runLevel_ = 0;
}

void SdlRenderer::DrawRange(size_t from, size_t to, const FramePlan* plan, const FrameChange::Rect* cull) {
  const auto& quads = list_->Quads();
  const auto& order = list_->Order();
  const bool masks = maskPass_;
  for (size_t k = from; k < to; ++k) {
    const DrawQuad& q = quads[static_cast<size_t>(order[k])];
    // Masks do not carry over from one canvas to the next: the open run is finished and every
    // level closed.
    if (q.canvas != canvas_) {
      EndRun();
      std::fill(open_.begin(), open_.end(), false);
      canvas_ = q.canvas;
    }
    if (cull && !plan->Touches(q, *cull)) continue;
    if (q.writesMask) {
      if (!masks) continue;
      // Quads already gathered must be masked with the coverage as it was before this shape
      // changes it.
      EndRun();
      Flush();
      const int v = q.stencilWrite;
      // Writing v over v - 1 opens or extends level v. Writing ref - 1 over ref ends that level:
      // ref 2 with write 1 closes level 2, so the next shape there starts from cleared coverage.
      if (v >= 1 && v <= kMaxLevels && (q.stencil == StencilComp::Always || q.stencilRef == v - 1)) DrawShape(q, v);
      else if (q.stencilRef >= 1 && q.stencilRef <= kMaxLevels && v == q.stencilRef - 1) open_[q.stencilRef] = false;
      continue;
    }
    if (q.color.a <= 0) continue;
    SDL_Texture* tex = TextureFor(q.sprite);
    // With a null texture Append would draw a plain coloured rectangle, so a sprite that could not
    // be loaded is left out.
    if (q.sprite && !tex) continue;
    int level = 0;
    bool invert = false;
    if (masks) MaskFor(q.stencil, q.stencilRef, level, invert);
    if (level < 0 || level > kMaxLevels) continue;
    if (level > 0 && !open_[level]) {
      // No coverage at that level: the quad is wholly outside the mask.
      if (!invert) continue;
      // With nothing covered, everything counts as outside, so an inverted quad is drawn without a
      // mask.
      level = 0;
    }
    // Neighbouring quads with the same level and side share one run, which saves a clear and two
    // full-screen copies for each.
    if (level != runLevel_ || invert != runInvert_) {
      EndRun();
      if (level > 0) {
        // Unmasked quads still waiting belong on the screen and must go there before the scratch
        // becomes the target.
        Flush();
        SDL_SetRenderTarget(renderer_, scratch_);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderClear(renderer_);
        runLevel_ = level;
        runInvert_ = invert;
      }
    }
    const Uint8 a = Byte(q.color.a);
    // A premultiplied texture needs its tint scaled by alpha as well: red 1 at alpha 0.5 is passed
    // as 128 with alpha 128, but as 255 with alpha 128 for straight blending.
    if (tex && premultipliedTextures_)
      Append(q, SDL_Color{Byte(q.color.r * q.color.a), Byte(q.color.g * q.color.a), Byte(q.color.b * q.color.a), a},
             tex);
    else Append(q, SDL_Color{Byte(q.color.r), Byte(q.color.g), Byte(q.color.b), a}, tex);
  }
}

// The kept layer: the unchanged bottom of the frame, drawn into a texture once and copied in after (it holds
// no masked quad, so the mask runs never start inside it).
bool SdlRenderer::DrawLayer(const DrawList& list, int count, const FramePlan& plan) {
  // Decided before EnsureLayer, which may replace the texture: a new one has no earlier picture to
  // patch and must be drawn whole.
  const bool patch = !plan.layerPatches.empty() && layerTexture_ && layerW_ == plan.width && layerH_ == plan.height;
  if (!EnsureLayer(plan.width, plan.height)) return false;
  outH_ = plan.height;
  BeginPass(list, plan.clear, false);
  SDL_SetRenderTarget(renderer_, layerTexture_);
  if (!patch) {
    ClearTarget();
    DrawRange(0, static_cast<size_t>(count), nullptr, nullptr);
  }
  // Patches: the layer drawn again only where quads of it changed, the rest of it kept.
  for (const FrameChange::Rect& r : patch ? plan.layerPatches : std::vector<FrameChange::Rect>{}) {
    const SDL_Rect rect{r.x, r.y, r.w, r.h};
    SDL_RenderSetClipRect(renderer_, &rect);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Byte(plan.clear.r), Byte(plan.clear.g), Byte(plan.clear.b), 255);
    // A filled rectangle rather than a clear, because SDL_RenderClear ignores the clip and would
    // wipe the parts being kept.
    SDL_RenderFillRect(renderer_, &rect);
    canvas_ = nullptr;
    DrawRange(0, static_cast<size_t>(count), &plan, &r);
    // Submitted while this patch's clip is still set; the next patch changes it.
    Flush();
  }
  if (patch) SDL_RenderSetClipRect(renderer_, nullptr);
  Flush();
  SDL_SetRenderTarget(renderer_, nullptr);
  return true;
}

// Without masks the frame is drawn into a texture that stays from frame to frame, so that a frame that
// changed in places is drawn again only there, and then copied to the screen.
void SdlRenderer::DrawPlanned(const DrawList& list, const FramePlan& plan) {
  const int w = plan.width, h = plan.height;
  outH_ = h;
  const bool masks = masks_ && UsesMasks(list) && EnsureTargets(w, h);
  BeginPass(list, plan.clear, masks);
  // Frames that change all over go straight to the screen: the copy through the frame texture buys nothing.
  const bool inFrame = layers_ && plan.keepFrame && !UsesMasks(list) && EnsureFrame(w, h);
  // Drawing in places needs the previous frame intact in the texture. This is read after
  // EnsureFrame, which resets frameValid_ when it has to replace the texture.
  const bool partly = inFrame && frameValid_ && !plan.Whole();
  const bool fromLayer = plan.base == FramePlan::Base::Layer && layerTexture_ && layerW_ == w && layerH_ == h;
  // If the plan counts on a layer that is gone or has another size, drawing starts from quad 0 so
  // that the bottom of the frame is not lost.
  const size_t begin = fromLayer || plan.base == FramePlan::Base::Cover ? static_cast<size_t>(plan.begin) : 0;
  if (inFrame) SDL_SetRenderTarget(renderer_, frameTexture_);
  // One pass for each changed region, each with its own clip and background, or a single pass over
  // the whole output.
  const size_t passes = partly ? plan.regions.size() : 1;
  const size_t n = list.Order().size();
  for (size_t r = 0; r < passes; ++r) {
    SDL_Rect rect{0, 0, w, h};
    const FrameChange::Rect* cull = nullptr;
    if (partly) {
      cull = &plan.regions[r];
      rect = {cull->x, cull->y, cull->w, cull->h};
      SDL_RenderSetClipRect(renderer_, &rect);
    }
    if (fromLayer) {
      SDL_SetTextureBlendMode(layerTexture_, SDL_BLENDMODE_NONE);
      SDL_RenderCopy(renderer_, layerTexture_, &rect, &rect);
    } else if (begin > 0) {
      // Under an opaque cover of the whole screen: it paints every pixel itself.
    } else if (partly) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, Byte(plan.clear.r), Byte(plan.clear.g), Byte(plan.clear.b), 255);
      SDL_RenderFillRect(renderer_, &rect);
    } else {
      ClearTarget();
    }
    canvas_ = nullptr;
    DrawRange(begin, n, &plan, cull);
    // The run and the batch must be finished under this region's clip, before the next pass moves
    // it.
    EndRun();
    Flush();
  }
  if (partly) SDL_RenderSetClipRect(renderer_, nullptr);
  // A frame drawn straight to the screen leaves the texture out of date, so the next one to use it
  // must be drawn whole.
  frameValid_ = inFrame;
  presentFill_ = 0;
  if (inFrame) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetTextureBlendMode(frameTexture_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, frameTexture_, nullptr, nullptr);
    // Counts the copy to the screen as one screenful of pixels.
    presentFill_ = 1;
  }
}

bool SdlRenderer::EnsureFrame(int w, int h) {
  if (frameTexture_ && frameW_ == w && frameH_ == h) return true;
  if (frameTexture_) SDL_DestroyTexture(frameTexture_);
  frameTexture_ = nullptr;
  // A new texture holds no frame yet, and this stays false if creation fails.
  frameValid_ = false;
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  frameTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (frameTexture_) SDL_SetTextureScaleMode(frameTexture_, SDL_ScaleModeNearest);
  frameW_ = w;
  frameH_ = h;
  return frameTexture_ != nullptr;
}

}  // namespace bt
