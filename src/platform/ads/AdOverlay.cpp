/*
 * Draws the SDK's test ads into the game's frame and turns touches and the back key into calls on
 * its presenter. Install hooks the overlay into the input step, where the back key and the pointer
 * are taken from whatever lies under a full-screen ad. Tick then advances the SDK, copies its
 * display state, moves the banner's fade and acts on the press the input step recorded.
 * CollectDraw paints from that copy alone, so a frame's picture matches the state Tick acted on.
 */
#include "platform/ads/AdOverlay.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/ads/AdSdk.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiInput.h"

namespace bt {

BT_REGISTER_COMPONENT(AdOverlay);

void AdOverlay::Describe(Schema<AdOverlay>&) {}

namespace {

constexpr Color kYellow{1.0f, 0.84f, 0.1f, 1};
constexpr Color kInk{0.1f, 0.1f, 0.12f, 1};
constexpr Color kPage{0.12f, 0.14f, 0.2f, 0.97f};
constexpr Color kWhite{1, 1, 1, 1};

// 3x5 glyphs, top row first, for the few letters the test ads spell.
struct Glyph {
  char c;
  const char* rows[5];
};
// A character without an entry here is drawn as a gap, as the space in "TEST AD" is, so a new text
// needs its letters added first.
constexpr Glyph kGlyphs[] = {
    {'T', {"111", "010", "010", "010", "010"}}, {'E', {"111", "100", "110", "100", "111"}},
    {'S', {"111", "100", "111", "001", "111"}}, {'A', {"010", "101", "111", "101", "101"}},
    {'D', {"110", "101", "101", "101", "110"}}, {'V', {"101", "101", "101", "101", "010"}},
    {'I', {"111", "010", "010", "010", "111"}}, {'O', {"111", "101", "101", "101", "111"}},
    {'X', {"101", "101", "010", "101", "101"}},
};

const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// Rectangles are given in screen pixels; the list's context maps them into the overlay's canvas.
void AddRect(DrawList& list, float x, float y, float w, float h, Color color, bool touchTarget = false) {
  const DrawContext& ctx = list.Context();
  // A scale of zero or less counts as 1, which keeps the divisions below finite. With scale 2 and
  // offset 10, screen x 110 becomes canvas x 50.
  const float scale = ctx.canvasScale > 0 ? ctx.canvasScale : 1;
  DrawQuad q;
  q.transform.at(0, 3) = (x - ctx.canvasOffset.x) / scale;
  q.transform.at(1, 3) = (y - ctx.canvasOffset.y) / scale;
  q.size = {w / scale, h / scale};
  q.pivot = {0, 0};
  q.color = color;
  q.space = DrawQuad::Space::Canvas;
  q.sortingOrder = AdOverlay::kSortingOrder;
  q.raycastTarget = touchTarget;
  list.Add(std::move(q));
}

void AddFrame(DrawList& list, const AdOverlay::Rect& r, float t, Color color) {
  AddRect(list, r.x, r.y, r.w, t, color);
  AddRect(list, r.x, r.y + r.h - t, r.w, t, color);
  AddRect(list, r.x, r.y, t, r.h, color);
  AddRect(list, r.x + r.w - t, r.y, t, r.h, color);
}

// Block letters centred on (cx, cy); runs of lit cells in a row become one quad.
void AddText(DrawList& list, const char* text, float cx, float cy, float cell, Color color) {
  const int n = static_cast<int>(std::strlen(text));
  // Each letter takes three cells plus one blank, and the last has no blank after it: "TEST AD" is
  // 7 * 4 - 1 = 27 cells wide.
  const float width = (n * 4 - 1) * cell;
  float x = cx - width / 2;
  const float top = cy + 2.5f * cell;
  for (int i = 0; i < n; ++i, x += 4 * cell) {
    const Glyph* g = FindGlyph(text[i]);
    if (!g) continue;
    for (int row = 0; row < 5; ++row) {
      // Screen y grows upwards, so row 0, the glyph's top, has its lower edge at cy + 1.5 cells
      // and row 4 at cy - 2.5.
      const float y = top - (row + 1) * cell;
      for (int col = 0; col < 3;) {
        if (g->rows[row][col] != '1') {
          ++col;
          continue;
        }
        // The row "111" gives one quad three cells wide, "101" two quads of one cell.
        int end = col;
        while (end < 3 && g->rows[row][end] == '1') ++end;
        AddRect(list, x + col * cell, y, (end - col) * cell, cell, color);
        col = end;
      }
    }
  }
}

}  // namespace

AdOverlay::Rect AdOverlay::BannerRect(int screenW, int screenH, AdPosition position, float pointSize) {
  // A smart banner spans the width; its height steps with the screen's height in density-independent pixels
  // (the page's own where known, else a phone-like density assumed from the short side).
  const float shortSide = static_cast<float>(std::min(screenW, screenH));
  // For 1080 x 1920 with no point size, density is 1080 / 360 = 3 and the height 640 dp, so the
  // banner is 50 * 3 = 150 pixels high; at the top its y is 1770.
  const float density = pointSize > 0 ? pointSize : std::max(1.0f, shortSide / 360.0f);
  const float heightDp = screenH / density;
  const float h = (heightDp <= 400 ? 32.0f : heightDp <= 720 ? 50.0f : 90.0f) * density;
  const float y = position == AdPosition::Top ? screenH - h : 0.0f;
  return {0, y, static_cast<float>(screenW), h};
}

AdOverlay::Rect AdOverlay::CloseButtonRect(int screenW, int screenH) {
  // Big enough for a small child's finger to find at once.
  const float size = std::max(48.0f, kCloseButtonShare * static_cast<float>(std::min(screenW, screenH)));
  const float margin = size * 0.3f;
  return {screenW - margin - size, screenH - margin - size, size, size};
}

AdOverlay* AdOverlay::Install(Engine& engine) {
  Canvas::ClearBand();  // nothing of an earlier engine's banner
  SceneObject* o = engine.CreateObject("AdOverlay");
  engine.DontDestroyOnLoad(o);
  o->AddComponent<Canvas>()->SetSortingOrder(kSortingOrder);
  AdOverlay* overlay = o->AddComponent<AdOverlay>();
  // The back key is the full-screen ad's before any behaviour looks at it, so nothing under the ad acts.
  Ref<AdOverlay> self(overlay);
  // The callback holds a Ref and checks it on each call, so a destroyed or disabled overlay leaves
  // the input alone.
  UiInput::InstallLayer(engine, UiInput::Layer::Ads, [self] {
    if (AdOverlay* a = self.Get(); a && a->IsActiveAndEnabled()) {
      a->TakeBackKey();
      a->TakePointer();
    }
  });
  return overlay;
}

void AdOverlay::TakeBackKey() {
  Input& in = Engine::Get().GetInput();
  if (!in.BackDown()) return;
  const auto sdk = AdSdk::Instance();
  AdPresenter* presenter = sdk ? sdk->Presenter() : nullptr;
  if (!presenter) return;
  const auto showing = presenter->GetDisplay().fullScreen;
  // With no full-screen ad up, the key is left for the game's own layers.
  if (showing == AdPresenter::FullScreen::None) return;
  in.TakeBack();
  // An interstitial closes as its close button would; a rewarded video grants nothing for the back key.
  if (showing == AdPresenter::FullScreen::Interstitial) presenter->CloseFullScreen();
}

void AdOverlay::TakePointer() {
  Input& in = Engine::Get().GetInput();
  // Kept for Tick, which runs after the pointer has been taken here and could no longer see the
  // press.
  pressed_ = in.PointerDown();
  const auto sdk = AdSdk::Instance();
  AdPresenter* presenter = sdk ? sdk->Presenter() : nullptr;
  const bool showing = presenter && presenter->GetDisplay().fullScreen != AdPresenter::FullScreen::None;
  if (in.PointerDown()) gesture_ = showing;
  // Worked out before the release clears gesture_, so the release frame of a press that began on
  // an ad is still taken even if the ad has closed meanwhile.
  const bool take = showing || gesture_;
  if (!in.PointerHeld()) gesture_ = false;
  if (take) in.TakePointer();
}

void AdOverlay::Tick(float dt) {
  auto sdk = AdSdk::Instance();
  AdPresenter* presenter = sdk ? sdk->Presenter() : nullptr;
  // The SDK advances before its display is read, so a change made in this tick shows in the same
  // frame.
  if (sdk) sdk->Tick(dt);
  display_ = presenter ? presenter->GetDisplay() : AdPresenter::Display{};
  if (display_.banner) {
    bannerLeft_ = std::min(1.0f, bannerLeft_ + dt / kBannerFadeInSeconds);
    // Remembered so that a hidden banner fades out where it stood, and its band stays reserved
    // there until the fade reaches 0.
    fadingPosition_ = display_.bannerPosition;
  } else {
    bannerLeft_ = std::max(0.0f, bannerLeft_ - dt / kBannerFadeSeconds);
  }
  // Panels keep clear of the banner (sized in page pixels, where those are known).
  Engine& engine = Engine::Get();
  const AdPosition at = display_.banner ? display_.bannerPosition : fadingPosition_;
  const float band =
      bannerLeft_ > 0 ? BannerRect(engine.ScreenWidth(), engine.ScreenHeight(), at, engine.PointSize()).h : 0;
  Canvas::ReserveBand(band, at == AdPosition::Top, kSortingOrder);
  // Cleared whether or not it is used, so one press acts at most once.
  const bool pressed = std::exchange(pressed_, false);
  const bool fullScreen = display_.fullScreen != AdPresenter::FullScreen::None;
  if (!fullScreen || !pressed) return;
  Engine& e = Engine::Get();
  const Input& in = e.GetInput();
  // The presenter is not null here: without one, display_ is the default, whose fullScreen is
  // None, and Tick has already returned.
  if (CloseButtonRect(e.ScreenWidth(), e.ScreenHeight()).Contains(in.PointerPosition())) presenter->CloseFullScreen();
  else presenter->ClickFullScreen();
}

void AdOverlay::OnDisable() {
  Canvas::ClearBand();
  display_ = {};
  bannerLeft_ = 0;
  // The input callback skips a disabled overlay, so a gesture left set would survive until it is
  // enabled again.
  pressed_ = gesture_ = false;
}

void AdOverlay::CollectDraw(DrawList& list) {
  Engine& e = Engine::Get();
  const int w = e.ScreenWidth(), h = e.ScreenHeight();
  if (display_.banner || bannerLeft_ > 0) {
    const float a = bannerLeft_;
    const auto faded = [a](Color c) { return Color(c.r, c.g, c.b, c.a * a); };
    const Rect r = BannerRect(w, h, display_.banner ? display_.bannerPosition : fadingPosition_, e.PointSize());
    const float border = std::max(2.0f, r.h * 0.06f);
    // Only a banner that is still shown is a touch target; one fading out lets taps through.
    AddRect(list, r.x, r.y, r.w, r.h, faded(kYellow), display_.banner);
    AddFrame(list, r, border, faded(kInk));
    AddText(list, "TEST AD", r.x + r.w / 2, r.y + r.h / 2, r.h * 0.11f, faded(kInk));
  }
  if (display_.fullScreen == AdPresenter::FullScreen::None) return;
  AddRect(list, 0, 0, static_cast<float>(w), static_cast<float>(h), kPage, true);
  const Rect panel{w * 0.2f, h * 0.25f, w * 0.6f, h * 0.5f};
  AddRect(list, panel.x, panel.y, panel.w, panel.h, kYellow);
  AddFrame(list, panel, std::max(3.0f, panel.h * 0.02f), kInk);
  const bool video = display_.fullScreen == AdPresenter::FullScreen::RewardedVideo;
  const char* text = video ? "TEST VIDEO" : "TEST AD";
  // The width limit keeps the longer text inside the panel: at 1080 x 1920 "TEST VIDEO" gets
  // min(76.8, 518.4 / 40) = 12.96 pixels a cell.
  const float cell = std::min(panel.h * 0.08f, panel.w * 0.8f / (static_cast<float>(std::strlen(text)) * 4));
  AddText(list, text, panel.x + panel.w / 2, panel.y + panel.h / 2, cell, kInk);
  // The same rectangle Tick tests the press against, so the drawn button and its touch area stay
  // together.
  const Rect close = CloseButtonRect(w, h);
  AddRect(list, close.x, close.y, close.w, close.h, kWhite);
  AddFrame(list, close, std::max(2.0f, close.w * 0.06f), kInk);
  AddText(list, "X", close.x + close.w / 2, close.y + close.h / 2, close.h * 0.12f, kInk);
}

}  // namespace bt
