#include "scenes/PlayController.h"

#include <algorithm>

#include "ads/AdmobController.h"
#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "core/SpriteManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiRect.h"
#include "scenes/MusicFade.h"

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
  s.Message("MainMenu", &PlayController::MainMenu);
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

  if (env.GetScreenRatio() == GameEnvironment::ScreenRatio::Pad && spotlight)
    if (auto* rect = spotlight->GameObject()->GetComponent<UiRect>()) rect->SetSize({933, 1100});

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
}

FrameTask PlayController::SleepEvent() {
  co_await Seconds(6);
  StartTask(CountDown());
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
      image->SetColor(Color(1, 235.0f / 255.0f, 141.0f / 255.0f, 0.8f - std::clamp((timer - 60.0f) * 0.005f, 0.0f, 1.0f)));
  const float dark = std::clamp(timer * 0.005f, 0.0f, 1.0f);
  if (night.size() > 0 && night[0]) night[0]->SetColor(Color(0, 0, 0, dark * 0.6f));
  if (night.size() > 1 && night[1]) night[1]->SetColor(Color(0, 0, 0, dark * 0.3f));
}

void PlayController::MainMenu() {
  if (isLeaving_) return;
  isLeaving_ = true;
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
  co_await Seconds(2);
  if (SceneObject* admob = engine.FindWithTag("admob"))
    if (auto* ads = admob->GetComponent<AdmobController>()) ads->OpenFull();
  engine.LoadScene("Main");
}

void PlayController::ClickAnimal() {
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
