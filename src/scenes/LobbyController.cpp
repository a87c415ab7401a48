/*
 * Runs the lobby from its opening to the choice of an animal. Awake finds the panels and Start
 * readies the music, then StartEvent fills the wheel and lifts the cover. Update turns a sideways
 * drag into RollWheel, while Play accepts a short tap and starts PlayEvent, which loads "Play".
 * isRoll locks the wheel during the opening and each turn, until StartEvent or RollFinish clears
 * it; isLeaving_ locks it for good once an animal is chosen. The choice travels to the next scene
 * in GameEnvironment's selectIndex and selectAnimal.
 */
#include "scenes/LobbyController.h"

#include <algorithm>
#include <cmath>

#include "ads/AdmobController.h"
#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "panels/Vaildation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"
#include "scenes/MusicFade.h"
#include "scenes/PadSpotlight.h"

namespace bt {

BT_REGISTER_COMPONENT(LobbyController);

void LobbyController::Describe(Schema<LobbyController>& s) {
  s.Field("black", &LobbyController::black);
  s.Field("animal_pos", &LobbyController::animal_pos);
  s.Field("bird_pos", &LobbyController::bird_pos);
  s.Field("ani_core", &LobbyController::ani_core);
  s.Field("btn_play", &LobbyController::btn_play);
  s.Field("glow", &LobbyController::glow);
  s.Field("spotlight", &LobbyController::spotlight);
  s.Field("ptc_select", &LobbyController::ptc_select);
  s.Field("wheel", &LobbyController::wheel);
  s.Field("sfx_click", &LobbyController::sfx_click);
  s.Field("sfx_drag", &LobbyController::sfx_drag);
  s.Field("sfx_char", &LobbyController::sfx_char);
  s.Message("Play", &LobbyController::Play);
  s.Message("OpenVorlekAds", &LobbyController::OpenVorlekAds);
  s.Message("OpenSetting", &LobbyController::OpenSetting);
  s.Message("RollFinish", &LobbyController::RollFinish);
}

// Twenty empty slots match kAnimalIndexList, so StartEvent can store by wheel position and read
// animals[0] even when no animal was placed.
LobbyController::LobbyController() : animals(20) {}

// The panels, the wheel's characters and the input state belong to the live scene, not to a copy.
LobbyController::LobbyController(const LobbyController& o)
    : Behaviour(o),
      black(o.black),
      animal_pos(o.animal_pos),
      bird_pos(o.bird_pos),
      ani_core(o.ani_core),
      btn_play(o.btn_play),
      glow(o.glow),
      spotlight(o.spotlight),
      ptc_select(o.ptc_select),
      wheel(o.wheel),
      sfx_click(o.sfx_click),
      sfx_drag(o.sfx_drag),
      sfx_char(o.sfx_char),
      animals(20) {}

namespace {

void PlayOnce(const std::shared_ptr<const AudioClip>& clip, float volume) {
  if (!clip) return;
  if (SoundController* sc = SoundController::Instance()) sc->PlayOneShot(clip, true, 0, volume);
}

}  // namespace

// OpenList limits how many animals the wheel offers, held between 0 and the list's 20: a value of
// 25 gives 20 and -1 gives 0.
int32_t LobbyController::WheelSize() const {
  return std::clamp(GameEnvironment::Instance().OpenList, 0, static_cast<int32_t>(animalIndexList.size()));
}

void LobbyController::Awake() {
  Engine& engine = Engine::Get();
  GameEnvironment::Instance().selectIndex = 0;
  if (black) black->GameObject()->SetActive(true);
  vorlekAds = VorlekAdsController::Instance();
  setting = Setting::Instance();
  // An object that already carries the tag is reused, so entering the lobby again while it exists
  // does not set up ads twice.
  if (!engine.FindWithTag("admob")) {
    SceneObject* admob = engine.CreateObject("Admob");
    admob->tag = "admob";
    admob->AddComponent<AdmobController>()->initAdmob();
  }
}

void LobbyController::Start() {
  GameEnvironment& env = GameEnvironment::Instance();
  FitSpotlightToScreen(spotlight.Get());
  // In the LOBBY state the music is left as it is. StartEvent tests the same state later, so it
  // must not change before that test; StartEvent sets MAIN only at its end.
  if (env.sceneState != GameEnvironment::SceneState::LOBBY) {
    bgm = Engine::Get().GetResources().Load<AudioClip>(env.PathBGM[4]);
    if (SoundController* sc = SoundController::Instance()) {
      sc->PlayBGM(bgm);
      sc->SetBGMVolum(0);
    }
  }
  StartTask("StartEvent", StartEvent());
}

FrameTask LobbyController::StartEvent() {
  GameEnvironment& env = GameEnvironment::Instance();
  isRoll = true;
  for (int32_t i = 0; i < WheelSize(); ++i) {
    SceneObject* obj = ani_core ? ani_core->GetAnimationObject(animalIndexList[static_cast<size_t>(i)]) : nullptr;
    if (!obj) continue;
    // Four animals can share one of the five slots: 0, 5, 10 and 15 all hang from slot 0.
    const size_t slot = static_cast<size_t>(i % 5);
    if (slot < animal_pos.size() && animal_pos[slot]) obj->SetParent(animal_pos[slot].Get(), true);
    obj->SetActive(true);
    // The local transform is set after the parent, since these values are relative to the slot the
    // animal now hangs from.
    obj->SetLocalPosition(Vec3(0, 0, 0));
    obj->SetLocalEulerAngles(Vec3(0, 0, 0));
    obj->SetLocalScale(Vec3(240.0f));
    auto* character = obj->GetComponent<AnimationController>();
    animals[static_cast<size_t>(i)] = character;
    if (character) {
      character->Init();
      character->SetLayerOther(2);
    }
    // Animals beyond the first five are hidden only after Init, so they are already set up when
    // RollWheel shows them.
    if (i >= 5) obj->SetActive(false);
  }
  env.selectIndex = 0;
  if (animals[0]) env.selectAnimal = animals[0]->Index();
  co_await Seconds(1);

  if (black) black->PlayForward();
  if (glow) glow->PlayForward();
  // Both branches last about 1.5 s, so the cover has the same time to lift with or without a music
  // fade.
  if (env.sceneState == GameEnvironment::SceneState::LOBBY) {
    co_await Seconds(1.5);
  } else {
    co_await FadeMusic(true);
    co_await Seconds(0.5);
  }
  if (black) black->GameObject()->SetActive(false);
  isRoll = false;
  env.sceneState = GameEnvironment::SceneState::MAIN;
}

bool LobbyController::PanelOpen() const {
  return (vorlekAds && vorlekAds->IsVorlekAds()) || (setting && setting->IsSetting()) || Vaildation::IsOpen();
}

void LobbyController::Update() {
  Engine& engine = Engine::Get();
  Input& input = engine.GetInput();
  // On the way to the bedtime room the back key would open a gate over the fading lobby and an ad over
  // the room. The panels come from this behaviour's Awake, so they look at the key after it does.
  if (isLeaving_ && input.BackDown()) input.TakeBack();
  if (isRoll || isLeaving_ || PanelOpen()) {
    isPressed_ = false;
    return;
  }
  if (input.PointerDown()) {
    const Vec2 p = input.PointerPosition();
    sPos = Vec3(p.x, p.y, 0);
    btnTimer = 0;
    isPressed_ = true;
  } else if (input.PointerUp()) {
    // The flag is copied before it is cleared, so the release still knows whether its press was
    // accepted. On a 1280-pixel screen the drag must then exceed 200 pixels.
    const bool pressed = isPressed_;
    isPressed_ = false;
    const float dx = input.PointerPosition().x - sPos.x;
    if (pressed && std::fabs(dx) > kDragShare * static_cast<float>(engine.ScreenWidth())) RollWheel(dx > 0);
  }
  if (input.PointerHeld()) btnTimer += engine.DeltaTime();
}

// A drag to the right steps back and one to the left steps forward, wrapping at the ends: with 20
// animals, right from 0 gives 19 and left from 19 gives 0.
void LobbyController::RollWheel(bool _isRight) {
  GameEnvironment& env = GameEnvironment::Instance();
  PlayOnce(sfx_drag, 0.2f);
  isRoll = true;

  const int32_t size = WheelSize();
  env.selectIndex += _isRight ? -1 : 1;
  if (env.selectIndex < 0) env.selectIndex = size - 1;
  if (env.selectIndex > size - 1) env.selectIndex = 0;

  // Only the slot coming to the front changes its animal. For index 7, s is 2 and g is 1, so of 2,
  // 7, 12 and 17 just 7 is shown.
  const int32_t s = env.selectIndex % 5;
  const int32_t g = env.selectIndex / 5;
  for (int32_t j = 0; j < size / 5; ++j)
    if (AnimationController* a = WheelAnimal(s + 5 * j)) a->GameObject()->SetActive(j == g);
  if (AnimationController* a = WheelAnimal(env.selectIndex)) env.selectAnimal = a->Index();

  if (wheel) {
    // The turn starts from the wheel's present angle, so it does not jump; five steps of 72
    // degrees make a full circle. The range is set before the rewind, so the tween begins at the
    // new start.
    const Vec3 from = wheel->GameObject()->LocalEulerAngles();
    wheel->SetRange(from, from + Vec3(0, 0, _isRight ? -kStepDegrees : kStepDegrees));
    wheel->ResetToBeginning();
    wheel->PlayForward();
  }
}

void LobbyController::RollFinish() { isRoll = false; }

// A tap must be under 0.3 s and move less than 10 pixels sideways. Update clears isPressed_ on
// release, so a call arriving after that does nothing. isLeaving_ is set before the task starts,
// which shuts out a second tap.
void LobbyController::Play() {
  if (isRoll || isLeaving_ || !isPressed_) return;
  const float dx = Engine::Get().GetInput().PointerPosition().x - sPos.x;
  if (btnTimer < kTapSeconds && std::fabs(dx) < kTapSlop) {
    isLeaving_ = true;
    StartTask(PlayEvent());
  }
}

FrameTask LobbyController::PlayEvent() {
  Engine& engine = Engine::Get();
  PlayOnce(sfx_char, 1.0f);
  if (spotlight) spotlight->PlayForward();
  if (ptc_select) ptc_select->Play();
  if (AnimationController* a = WheelAnimal(GameEnvironment::Instance().selectIndex))
    a->SetPlay(AnimationController::State::HAPPY, false);
  co_await Seconds(1.5);

  // StartEvent switched the cover's object off, so it has to be active again before the tween can
  // close it.
  if (black) {
    black->GameObject()->SetActive(true);
    black->PlayReverse();
  }
  // The fade is awaited so that StopBGM comes at silence and does not cut the song.
  co_await FadeMusic(false);
  if (SoundController* sc = SoundController::Instance()) sc->StopBGM();
  co_await Seconds(1);
  engine.LoadScene("Play");
}

void LobbyController::OpenVorlekAds() {
  if (isLeaving_) return;
  PlayOnce(sfx_click, 1.0f);
  // Looks the panel up again in case Awake ran before there was an instance to find.
  if (!vorlekAds) vorlekAds = VorlekAdsController::Instance();
  if (vorlekAds) vorlekAds->OpenVorlekAds();
}

void LobbyController::OpenSetting() {
  if (isLeaving_) return;
  PlayOnce(sfx_click, 1.0f);
  if (!setting) setting = Setting::Instance();
  if (setting) setting->OpenSetting();
}

}  // namespace bt
