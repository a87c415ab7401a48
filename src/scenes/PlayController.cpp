#include "scenes/PlayController.h"

#include <algorithm>

#include "ads/AdmobController.h"
#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "core/SpriteManager.h"
#include "effects/ClickParticle.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiRect.h"
#include "scenes/MusicFade.h"
#include "scenes/PadSpotlight.h"

namespace bt {

BT_REGISTER_COMPONENT(PlayController);

void PlayController::Describe(Schema<PlayController>& s) {
  s.Field("black", &PlayController::black);
  s.Field("background", &PlayController::background);
  s.Field("animal_pos", &PlayController::animal_pos);
  s.Field("bird_pos", &PlayController::bird_pos);
  s.Field("backgroundObject", &PlayController::backgroundObject);
  s.Field("backObject", &PlayController::backObject);
  s.Field("frontObject", &PlayController::frontObject);
  s.Field("ani_core", &PlayController::ani_core);
  s.Field("spotlight", &PlayController::spotlight);
  s.Field("night", &PlayController::night);
  s.Field("countCtrl", &PlayController::countCtrl);
  s.Field("sfx_click", &PlayController::sfx_click);
  s.Field("btn_menu", &PlayController::btn_menu);
  s.Field("btn_confirm", &PlayController::btn_confirm);
  s.Field("confirm_ring", &PlayController::confirm_ring);
  s.Message("MainMenu", &PlayController::MainMenu);
  s.Message("ConfirmMenu", &PlayController::ConfirmMenu);
  s.Message("ClickAnimal", &PlayController::ClickAnimal);
}

namespace {

void SetObjectActive(const Ref<SceneObject>& o, bool on) {
  if (o) o->SetActive(on);
}

}  // namespace

void PlayController::Awake() {
  if (black) black->GameObject()->SetActive(true);
}

void PlayController::Start() {
  Engine& engine = Engine::Get();
  GameEnvironment& env = GameEnvironment::Instance();
  engine.SetCalmFrameRate(kRoomFrameRate);

  FitSpotlightToScreen(spotlight.Get());

  const size_t song = static_cast<size_t>(env.GetSelectBGM());
  bgm = song < env.PathBGM.size() ? engine.GetResources().Load<AudioClip>(env.PathBGM[song]) : nullptr;
  if (SoundController* sc = SoundController::Instance()) {
    sc->PlayBGM(bgm);
    sc->SetBGMVolum(0);
  }

  const int r = engine.Rng().Range(0, 9999);
  auto paper = SpriteManager::Instance().GetSprite(r % 2 == 1 ? "bg_paper_03" : "bg_paper_02");
  for (size_t i = 0; i < 2 && i < background.size(); ++i)
    if (background[i]) background[i]->SetSprite(paper);

  const int32_t variant = ((env.selectIndex % 5) + 5) % 5;
  for (size_t i = 0; i < 5; ++i) {
    const bool on = static_cast<int32_t>(i) == variant;
    if (i < backgroundObject.size()) SetObjectActive(backgroundObject[i], on);
    if (i < backObject.size()) SetObjectActive(backObject[i], on);
    if (i < frontObject.size()) SetObjectActive(frontObject[i], on);
  }

  SceneObject* obj = ani_core ? ani_core->GetAnimationObject(env.selectAnimal) : nullptr;
  const bool bird = env.selectAnimal == kBirdIndex;
  SceneObject* place = (bird ? bird_pos : animal_pos).Get();
  if (obj && place) obj->SetParent(place, true);
  SetObjectActive(animal_pos, !bird);
  SetObjectActive(bird_pos, bird);

  if (obj) {
    obj->SetActive(true);
    obj->SetLocalPosition(Vec3(0, 0, 0));
    obj->SetLocalEulerAngles(Vec3(0, 0, 0));
    obj->SetLocalScale(Vec3(240.0f));
    animal = obj->GetComponent<AnimationController>();
    if (animal) {
      animal->Init();
      animal->SetSpeed(0.5f);
      animal->SetLayerOther(1);
    }
  }

  StartTask("StartEvent", StartEvent());
}

FrameTask PlayController::StartEvent() {
  co_await Seconds(1);
  if (black) black->PlayForward();
  co_await FadeMusic(true);
  co_await Seconds(1);
  if (spotlight) spotlight->PlayForward();
  co_await Seconds(2);
  if (black) black->GameObject()->SetActive(false);
  StartTask("SleepEvent", SleepEvent());
  isStart = true;
  GameEnvironment::Instance().sceneState = GameEnvironment::SceneState::PLAY;
  // The grown-up's sleep timer counts from here; nothing of it shows to the child.
  if (const int minutes = GameEnvironment::Instance().GetSleepTimer(); minutes > 0)
    StartTask("SleepTimer", SleepTimer(static_cast<float>(minutes) * 60.0f));
}

FrameTask PlayController::SleepTimer(float seconds) {
  co_await Seconds(seconds);
  StartTask("NightEnd", NightEnd());
}

// The end of the night: song, counter and room fade out together, then nothing sounds or lights up.
FrameTask PlayController::NightEnd() {
  endStarted_ = true;
  StopTask("CountDown");
  BecomeCalm();
  Engine& engine = Engine::Get();
  while (ending_ < 1) {
    ending_ = std::min(ending_ + engine.DeltaTime() / kNightFadeSeconds, 1.0f);
    if (!isLeaving_)
      if (SoundController* sc = SoundController::Instance()) sc->SetBGMVolum(1 - ending_);
    co_await EndOfFrame();
  }
  if (isLeaving_) co_return;
  if (SoundController* sc = SoundController::Instance()) sc->StopBGM();
  if (countCtrl) countCtrl->GameObject()->SetActive(false);
  // A touch in the dark leaves only a faint glow, and makes no sound at all: a burst's overlapping sparks
  // stay below the faint shape of the home button.
  if (ClickParticle* touch = engine.FindObjectOfType<ClickParticle>())
    if (ParticleSystem* p = touch->ptc_click.Get()) {
      const Color c = p->startColor;
      p->startColor = Color(c.r * kTouchAfterEnd, c.g * kTouchAfterEnd, c.b * kTouchAfterEnd, c.a * 0.5f);
    }
  GameEnvironment::Instance().ApplyVolume(true);
  engine.KeepAwake(false);
  nightOver_ = true;
}

void PlayController::BecomeCalm() {
  if (calm_) return;
  calm_ = true;
  Engine::Get().SetCalmFrameRate(kAsleepFrameRate);
  if (AdmobController* ads = AdmobController::Instance()) {
    ads->CloseBanner();
    bannerHidden_ = true;
  }
}

void PlayController::RestoreAfterNight() {
  if (!Engine::Current()) return;
  Engine::Get().SetCalmFrameRate(0);
  if (nightOver_) {
    nightOver_ = false;
    GameEnvironment::Instance().ApplyVolume();
    Engine::Get().KeepAwake(true);
  }
  if (bannerHidden_) {
    bannerHidden_ = false;
    if (AdmobController* ads = AdmobController::Instance()) ads->OpenBanner();
  }
}

void PlayController::OnDestroy() { RestoreAfterNight(); }

FrameTask PlayController::SleepEvent() {
  co_await Seconds(6);
  StartTask("CountDown", CountDown());
  co_await Seconds(40);
  if (animal) {
    animal->SetSpeed(1.0f);
    animal->SetSleep();
  }
}

FrameTask PlayController::CountDown() {
  for (;;) {
    if (GameEnvironment::Instance().GetIsCount()) {
      if (countCtrl) countCtrl->SetCount(count);
    } else {
      if (count > 25) count -= 26;
      if (countCtrl) countCtrl->SetAlphabat(static_cast<char>(97 + count));
    }
    co_await Seconds(5);
    ++count;
  }
}

void PlayController::Update() {
  // The cover takes touches only while something of it shows: the room is seen, and tapped, long before
  // the opening ends.
  if (black)
    if (auto* cover = black->GameObject()->GetComponent<UiImage>()) cover->SetRaycastTarget(cover->GetColor().a > 0);
  if (!isStart) return;
  timer += Engine::Get().DeltaTime();
  if (spotlight)
    if (auto* image = spotlight->GameObject()->GetComponent<UiImage>())
      image->SetColor(
          Color(1, 235.0f / 255.0f, 141.0f / 255.0f, 0.8f - std::clamp((timer - 60.0f) * 0.005f, 0.0f, 1.0f)));
  const float dark = std::clamp(timer * 0.005f, 0.0f, 1.0f);
  float night0 = dark * 0.6f;
  const float night1 = dark * 0.3f;
  // At the night's end a third overlay, over the animal and the counter, closes the room to black; a room
  // with only two lets the first one close the rest of the way.
  const bool cover = night.size() > 2 && night[2];
  if (cover) night[2]->SetColor(Color(0, 0, 0, ending_));
  else night0 += (1 - night0) * ending_;
  if (night.size() > 0 && night[0]) night[0]->SetColor(Color(0, 0, 0, night0));
  if (night.size() > 1 && night[1]) night[1]->SetColor(Color(0, 0, 0, night1));

  if (!calm_ && animal && animal->CurrentState() == AnimationController::State::SLEEP) BecomeCalm();
  const float dt = Engine::Get().DeltaTime();
  if (calm_) calmEase_ = std::min(calmEase_ + dt / kCalmEaseSeconds, 1.0f);
  const float roomLight = (1 - night0) * (1 - night1) * (1 - ending_);
  // Once asleep the counter eases down to no brighter than the room it sits in.
  if (calm_ && countCtrl) countCtrl->SetGlow(1 - calmEase_ * (1 - roomLight));

  if (confirmLeft_ > 0) confirmLeft_ = std::max(confirmLeft_ - dt, 0.0f);
  const bool asking = confirmLeft_ > 0 && !isLeaving_;
  // The sign is always there, and shown (and touchable) only while it asks: laid out for the screen at once.
  if (btn_confirm) {
    btn_confirm->SetColor(Color(kMenuWaiting, kMenuWaiting, kMenuWaiting, asking ? 1.0f : 0.0f));
    btn_confirm->SetRaycastTarget(asking);
  }
  // The halo shrinks to the sign as the wait runs out: what is asked for, and for how long, without a word.
  if (confirm_ring) {
    const float left = asking ? confirmLeft_ / kConfirmSeconds : 0;
    confirm_ring->SetLocalScale(Vec3(0.6f + 0.8f * left, 0.6f + 0.8f * left, 1));
    if (auto* halo = confirm_ring->GetComponent<UiImage>()) {
      const Color c = halo->GetColor();
      halo->SetColor(Color(c.r, c.g, c.b, asking ? kHaloAlpha : 0.0f));
    }
  }
  if (btn_menu) {
    // The button is as dark as the room, never darker than its faint after-the-end shape, and lights up a
    // little while it waits for the second tap.
    float light = std::max(roomLight, kMenuAfterEnd);
    if (confirmLeft_ > 0 || (isLeaving_ && calm_)) light = std::max(kMenuWaiting, std::min(1.0f, light + 0.2f));
    const Color c = btn_menu->GetColor();
    btn_menu->SetColor(Color(light, light, light, c.a));
  }
}

void PlayController::MainMenu() {
  if (isLeaving_) return;
  if (calm_) {
    // Asleep: only ask, quietly; more taps here neither leave nor keep the question up longer.
    if (confirmLeft_ <= 0) confirmLeft_ = kConfirmSeconds;
    return;
  }
  Leave();
}

void PlayController::ConfirmMenu() {
  if (isLeaving_ || confirmLeft_ <= 0) return;
  Leave();
}

void PlayController::Leave() {
  isLeaving_ = true;
  confirmLeft_ = 0;
  if (SoundController* sc = SoundController::Instance()) sc->PlayOneShot(sfx_click);
  StartTask("MainMenuEvent", MainMenuEvent());
}

FrameTask PlayController::MainMenuEvent() {
  Engine& engine = Engine::Get();
  // Left during the opening: the opening would uncover the room and fade the song in again.
  StopTask("StartEvent");
  if (black) {
    black->GameObject()->SetActive(true);
    black->PlayReverse();
  }
  co_await FadeMusic(false, 2);
  if (SoundController* sc = SoundController::Instance()) sc->StopBGM();
  RestoreAfterNight();
  co_await Seconds(2);
  // No full-screen ad once the child has fallen asleep, nor out of a night that has ended.
  if (!calm_ && !endStarted_)
    if (SceneObject* admob = engine.FindWithTag("admob"))
      if (auto* ads = admob->GetComponent<AdmobController>()) ads->OpenFull();
  engine.LoadScene("Main");
}

void PlayController::ClickAnimal() {
  if (endStarted_) return;  // the night is over: no waking up
  const bool wasOpen = isDoubleClick;
  StopTask("CheckDoubleClick");
  if (!wasOpen) {
    StartTask("CheckDoubleClick", CheckDoubleClick());
    return;
  }
  isDoubleClick = false;
  if (animal) animal->AwakeAnimal();
}

FrameTask PlayController::CheckDoubleClick() {
  isDoubleClick = true;
  co_await Seconds(0.3);
  isDoubleClick = false;
}

}  // namespace bt
