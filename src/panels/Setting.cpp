#include "panels/Setting.h"

#include <algorithm>
#include <cmath>

#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "panels/InstantiatePanel.h"
#include "panels/ShopController.h"
#include "panels/Vaildation.h"
#include "panels/VorlekAdsController.h"
#include "platform/draw/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"

namespace bt {

BT_REGISTER_COMPONENT(Setting);

Ref<Setting> Setting::instance;

namespace {

// Song buttons show the selection by the side length of their rect, the other buttons by their
// scale (kSmall).
constexpr float kSongSelected = 290;
constexpr float kSongOther = 250;
constexpr float kSmall = 0.85f;
constexpr float kPadScale = 0.85f;

// Null past the end of the list, so a template with fewer buttons or icons than expected works
// with what it has; the helpers below accept null for the same reason.
SceneObject* At(const std::vector<Ref<SceneObject>>& list, size_t i) {
  return i < list.size() ? list[i].Get() : nullptr;
}

// Depth keeps its old value.
void SetScaleXY(SceneObject* o, float s) {
  if (!o) return;
  const Vec3 old = o->LocalScale();
  o->SetLocalScale({s, s, old.z});
}

// Keeps the button image's red, green and blue.
void SetButtonLook(SceneObject* button, float alpha) {
  if (!button) return;
  if (auto* image = button->GetComponent<UiImage>()) {
    Color c = image->GetColor();
    c.a = alpha;
    image->SetColor(c);
  }
}

// How far a part of the panel and everything on it reach from the canvas's middle, up or down, in canvas
// units: `middle` is where its parent's rectangle has its centre, `scale` the parent's scale on the canvas.
// Parts stretched over their parent (the dimmed backdrop) follow the canvas and are left out.
float Reach(const SceneObject& part, float middle, float scale) {
  const auto* rect = part.GetComponent<UiRect>();
  if (!rect || !part.ActiveSelf() || rect->anchorMin != rect->anchorMax) return 0;
  const float own = scale * part.LocalScale().y;
  const float centre = middle + scale * rect->AnchoredPosition().y + own * rect->LocalCenter().y;
  const float half = own * rect->GetSize().y / 2;
  float reach = std::max(std::abs(centre + half), std::abs(centre - half));
  for (const auto& child : part.Children()) reach = std::max(reach, Reach(*child, centre, own));
  return reach;
}

// Replaces the whole colour with white at the given alpha, so an icon, unlike a button, does not
// keep a tint.
void SetIconLook(SceneObject* icon, float alpha) {
  if (!icon) return;
  if (auto* image = icon->GetComponent<UiImage>()) image->SetColor({1, 1, 1, alpha});
}

}  // namespace

void Setting::Describe(Schema<Setting>& s) {
  s.Field("obj_setting", &Setting::obj_setting);
  s.Field("list_scale", &Setting::list_scale);
  s.Field("toggle_bgm", &Setting::toggle_bgm);
  s.Field("toggle_icon", &Setting::toggle_icon);
  s.Field("toggle_sfx", &Setting::toggle_sfx);
  s.Field("sfx_icon", &Setting::sfx_icon);
  s.Field("toggle_mute", &Setting::toggle_mute);
  s.Field("mute_icon", &Setting::mute_icon);
  s.Field("toggle_na", &Setting::toggle_na);
  s.Field("toggle_icon_na", &Setting::toggle_icon_na);
  s.Field("sfx_click", &Setting::sfx_click);
  s.Field("toggle_timer", &Setting::toggle_timer);
  s.Field("timer_icon", &Setting::timer_icon);
  s.Field("toggle_volume", &Setting::toggle_volume);
  s.Field("volume_icon", &Setting::volume_icon);
  s.Message("OpenSetting", &Setting::OpenSetting);
  s.Message("CloseSetting", &Setting::CloseSetting);
  s.Message("ToggleBGM", &Setting::ToggleBGM);
  s.Message("OnOffBGM", &Setting::OnOffBGM);
  s.Message("OnOffSFX", &Setting::OnOffSFX);
  s.Message("CountAlphabat", &Setting::CountAlphabat);
  s.Message("SleepTimer", &Setting::SleepTimer);
  s.Message("MasterVolume", &Setting::MasterVolume);
  s.Message("ApplyChoice", &Setting::ApplyChoice);
}

// A failed attempt leaves the reference empty, so the next call tries again.
Setting* Setting::Instance() {
  if (!instance) instance = InstantiatePanel<Setting>("UI/Canvas_Setting");
  return instance.Get();
}

void Setting::Start() {
  GameEnvironment& env = GameEnvironment::Instance();
  // The panel keeps some of the lobby around it on long phones and on pads, where it would fill the screen.
  const float frameScale = env.IsTallScreen()                                          ? 0.8f
                           : env.GetScreenRatio() == GameEnvironment::ScreenRatio::Pad ? kPadScale
                                                                                       : 1.0f;
  if (frameScale != 1.0f)
    for (auto& o : list_scale)
      if (o) o->SetLocalScale(Vec3(frameScale));
  if (auto* canvas = GameObject()->GetComponent<Canvas>()) {
    // Where the page grows panels to finger size, this one grows only as far as it still fits beside a banner.
    if (obj_setting)
      for (const auto& part : obj_setting->Children())
        canvas->contentHeight = std::max(canvas->contentHeight, 2 * Reach(*part, 0, 1));
    canvas->SetWorldCamera(Camera::Main());
  }

  const int selected = env.GetSelectBGM();
  for (size_t i = 0; i < toggle_bgm.size(); ++i) {
    if (!toggle_bgm[i]) continue;
    const float side = static_cast<int>(i) == selected ? kSongSelected : kSongOther;
    if (auto* rect = toggle_bgm[i]->GetComponent<UiRect>()) rect->SetSize({side, side});
  }
  SetScaleXY(toggle_mute.Get(), env.GetIsBGM() ? kSmall : 1);
  SetScaleXY(toggle_sfx.Get(), env.GetIsSFX() ? 1 : kSmall);
  const bool count = env.GetIsCount();
  SetScaleXY(At(toggle_na, 0), count ? 1 : kSmall);
  SetScaleXY(At(toggle_na, 1), count ? kSmall : 1);
  SetButtonAlpha();
  SetChoiceLook(false);
}

void Setting::Update() {
  // Also while the panel is closed: the back key in the lobby leads to the shop's gate. It is the topmost
  // open panel's only: an open gate or cross-promotion panel takes it, and a second gate would replace
  // the first one's client (and lose a right answer being judged).
  if (!Engine::Get().GetInput().BackDown()) return;
  if (Vaildation::IsOpen() || VorlekAdsController::IsOpen()) return;
  CloseSetting();
}

void Setting::Click() {
  if (SoundController* sound = SoundController::Instance()) sound->PlayOneShot(sfx_click, true, 0, 1);
}

// Finds the shop by its tag on each call instead of keeping a reference, and does nothing when the
// scene has none. The controller's OpenShop opens the gate first, not the shop itself.
void Setting::OpenShop() {
  SceneObject* shop = Engine::Get().FindWithTag("Shop");
  if (!shop) return;
  if (auto* controller = shop->GetComponent<ShopController>()) controller->OpenShop();
}

void Setting::OpenSetting() {
  if (obj_setting) obj_setting->SetActive(true);
}

// Also runs while the panel is already hidden, when Update passes on the back key; the request for
// the shop still goes out then.
void Setting::CloseSetting() {
  Click();
  if (obj_setting) obj_setting->SetActive(false);
  OpenShop();
}

bool Setting::IsSetting() const { return obj_setting && obj_setting->ActiveSelf(); }

// The index is only compared, never stored or used to reach into a list, so it needs no range
// check.
void Setting::ToggleBGM(int _idx) {
  Click();
  if (_idx == GameEnvironment::Instance().GetSelectBGM()) return;
  OpenShop();
}

void Setting::OnOffBGM() {
  Click();
  GameEnvironment& env = GameEnvironment::Instance();
  env.SetIsBGM(!env.GetIsBGM());
  ScaleTo(toggle_mute, env.GetIsBGM() ? Vec2{kSmall, kSmall} : Vec2{1, 1});
  SetButtonAlpha();
}

void Setting::OnOffSFX() {
  // The click is requested before the flip, so switching the effects off still asks for its sound
  // while they are on.
  Click();
  GameEnvironment& env = GameEnvironment::Instance();
  env.SetIsSFX(!env.GetIsSFX());
  ScaleTo(toggle_sfx, env.GetIsSFX() ? Vec2{1, 1} : Vec2{kSmall, kSmall});
  SetButtonAlpha();
}

// Neither branch stores a setting: true only animates the pair of buttons, false leads to the
// shop.
void Setting::CountAlphabat(bool _isCount) {
  Click();
  if (_isCount) {
    if (toggle_na.size() > 0) ScaleTo(toggle_na[0], {1, 1});
    if (toggle_na.size() > 1) ScaleTo(toggle_na[1], {kSmall, kSmall});
  } else {
    OpenShop();
  }
  SetButtonAlpha();
}

// The index is a position in kTimerChoices, not a number of minutes: 2 asks the gate for 20
// minutes. An index out of range, or the value already in force, ends here after the click without
// opening the gate.
void Setting::SleepTimer(int _idx) {
  Click();
  if (_idx < 0 || _idx >= static_cast<int>(std::size(kTimerChoices))) return;
  if (kTimerChoices[_idx] == GameEnvironment::Instance().GetSleepTimer()) return;
  AskGate(kTimerChoices[_idx], -1);
}

void Setting::MasterVolume(int _idx) {
  Click();
  if (_idx < 0 || _idx >= static_cast<int>(std::size(kVolumeChoices))) return;
  if (kVolumeChoices[_idx] == GameEnvironment::Instance().GetVolume()) return;
  // The -1 leaves the timer alone; index 3, for example, asks for a volume of 85 percent.
  AskGate(-1, kVolumeChoices[_idx]);
}

// Writes both pending values each time, so a new request replaces an abandoned one: choosing 30
// minutes, cancelling and then choosing 50 percent leaves -1 and 50, and the timer is not touched.
void Setting::AskGate(int timer, int volume) {
  Vaildation* gate = Vaildation::Instance();
  if (!gate) return;
  pendingTimer_ = timer;
  pendingVolume_ = volume;
  gate->AnserEvent(GameObject(), "ApplyChoice");
  // Replaces a failure receiver left by an earlier request, such as the shop's CloseShop, so that
  // cancelling this choice sends no message.
  gate->FailEvent(nullptr, "");
  gate->OpenValidation();
}

void Setting::ApplyChoice() {
  // Only a right answer at the gate changes a grown-up's setting, never a message sent any other way.
  Vaildation* gate = Vaildation::Instance();
  if (!gate || !gate->IsSendingSuccess()) return;
  GameEnvironment& env = GameEnvironment::Instance();
  // Zero has to pass this test, since it is the choice that turns the timer off; only -1 means
  // that nothing was asked for.
  if (pendingTimer_ >= 0) env.SetSleepTimer(pendingTimer_);
  if (pendingVolume_ >= 0) env.SetVolume(pendingVolume_);
  // Used up, so that a later success message cannot store the same choice again.
  pendingTimer_ = pendingVolume_ = -1;
  SetChoiceLook(true);
}

// The chosen button of each row full size and bright, the others smaller and dimmed, like the switches; the
// others' icons stay clear enough to read which level or time each one is.
void Setting::SetChoiceLook(bool animate) {
  GameEnvironment& env = GameEnvironment::Instance();
  const int timer = env.GetSleepTimer();
  const int volume = env.GetVolume();
  auto row = [&](const std::vector<Ref<SceneObject>>& buttons, const std::vector<Ref<SceneObject>>& icons,
                 const int* choices, int current) {
    // Both choice tables have 5 entries; further buttons in the template are left alone rather
    // than compared with values past the table's end.
    for (size_t i = 0; i < buttons.size() && i < 5; ++i) {
      // Matched by value, not by position: a stored volume of 70 lights the button at index 2, and
      // a stored value that is not in the table leaves the whole row dimmed.
      const bool on = choices[i] == current;
      SetButtonLook(buttons[i].Get(), on ? 1 : 0.6f);
      SetIconLook(At(icons, i), on ? 1 : 0.8f);
      if (animate) ScaleTo(buttons[i], on ? Vec2{1, 1} : Vec2{kSmall, kSmall});
      else SetScaleXY(buttons[i].Get(), on ? 1 : kSmall);
    }
  };
  row(toggle_timer, timer_icon, kTimerChoices, timer);
  row(toggle_volume, volume_icon, kVolumeChoices, volume);
}

// Sets brightness only; sizes are set by Start and ScaleTo.
void Setting::SetButtonAlpha() {
  GameEnvironment& env = GameEnvironment::Instance();
  const int selected = env.GetSelectBGM();
  for (size_t i = 0; i < toggle_bgm.size(); ++i) {
    const bool on = static_cast<int>(i) == selected;
    SetButtonLook(toggle_bgm[i].Get(), on ? 1 : 0.6f);
    SetIconLook(At(toggle_icon, i), on ? 1 : 0.4f);
  }
  const bool count = env.GetIsCount();
  SetButtonLook(At(toggle_na, 0), count ? 1 : 0.6f);
  SetIconLook(At(toggle_icon_na, 0), count ? 1 : 0.4f);
  SetButtonLook(At(toggle_na, 1), count ? 0.6f : 1);
  SetIconLook(At(toggle_icon_na, 1), count ? 0.4f : 1);
  const bool music = env.GetIsBGM();
  SetButtonLook(toggle_mute.Get(), music ? 0.4f : 1);
  SetIconLook(mute_icon.Get(), music ? 0.4f : 1);
  const bool effects = env.GetIsSFX();
  SetButtonLook(toggle_sfx.Get(), effects ? 1 : 0.6f);
  SetIconLook(sfx_icon.Get(), effects ? 1 : 0.4f);
}

void Setting::ScaleTo(const Ref<SceneObject>& button, Vec2 to) {
  if (!button) return;
  if (auto* rect = button->GetComponent<UiRect>()) StartTask("ButtonScaleChange", ButtonScaleChange(rect, to));
}

// Moves in a straight line for about a tenth of a second, whatever the frame rate. With frames of
// 0.04 seconds t goes 0.4, 0.8, 1, and a button growing from 0.85 to 1 passes 0.91 and 0.97.
FrameTask Setting::ButtonScaleChange(Ref<UiRect> _btn, Vec2 _to) {
  if (!_btn) co_return;
  // Starts from the scale the button has now, so a press in the middle of an earlier change does
  // not make it jump.
  const Vec3 start = _btn->GameObject()->LocalScale();
  const Vec2 _from{start.x, start.y};
  float t = 0;
  for (;;) {
    t = std::min(t + 10 * Engine::Get().DeltaTime(), 1.0f);
    // Checked again after each wait, because the button may have been destroyed between frames.
    if (!_btn) co_return;
    _btn->GameObject()->SetLocalScale({_from.x + (_to.x - _from.x) * t, _from.y + (_to.y - _from.y) * t, 0});
    co_await EndOfFrame();
    // Tested after drawing, so that the step at t = 1 is shown before the task ends.
    if (t >= 1) break;
  }
}

}  // namespace bt
