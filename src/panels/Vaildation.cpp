#include "panels/Vaildation.h"

#include <algorithm>
#include <string>

#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "core/SpriteManager.h"
#include "panels/InstantiatePanel.h"
#include "platform/draw/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"
#include "platform/ui/Canvas.h"

namespace bt {

BT_REGISTER_COMPONENT(Vaildation);

Ref<Vaildation> Vaildation::instance;

namespace {

void PlayClip(const Vaildation::Clip& clip) {
  if (SoundController* sound = SoundController::Instance()) sound->PlayOneShot(clip, true, 0, 1);
}

std::string DigitSprite(int d) { return "num_0" + std::to_string(d); }

void SetSpriteByName(UiImage* image, const std::string& name) {
  if (!image) return;
  image->SetSprite(SpriteManager::Instance().GetSprite(name));
}

}  // namespace

void Vaildation::Describe(Schema<Vaildation>& s) {
  s.Field("validationObject", &Vaildation::validationObject);
  s.Field("sprite_bgNum0", &Vaildation::sprite_bgNum0);
  s.Field("sprite_bgNum1", &Vaildation::sprite_bgNum1);
  s.Field("sprite_sign", &Vaildation::sprite_sign);
  s.Field("sprite_anserNum0", &Vaildation::sprite_anserNum0);
  s.Field("sprite_anserNum1", &Vaildation::sprite_anserNum1);
  s.Field("sprite_inputBG", &Vaildation::sprite_inputBG);
  s.Field("icon", &Vaildation::icon);
  s.Field("center", &Vaildation::center);
  s.Field("btn_close", &Vaildation::btn_close);
  s.Field("clip_anser", &Vaildation::clip_anser);
  s.Field("clip_wrong", &Vaildation::clip_wrong);
  s.Field("clip_btn", &Vaildation::clip_btn);
  s.Field("notTouch", &Vaildation::notTouch);
  s.Field("keypad", &Vaildation::keypad);
  s.Message("OpenValidation", &Vaildation::OpenValidation);
  s.Message("CloseValidation", &Vaildation::CloseValidation);
  s.Message("SetProblem", &Vaildation::SetProblem);
  s.Message("PressNumpad", &Vaildation::PressNumpad);
  s.Message("AnserCheck", &Vaildation::AnserCheck);
}

Vaildation* Vaildation::Instance() {
  if (!instance) instance = InstantiatePanel<Vaildation>("UI/Vaildation");
  return instance.Get();
}

void Vaildation::Start() {
  if (GameEnvironment::Instance().IsTallScreen()) {
    for (const Ref<SceneObject>* part : {&icon, &btn_close, &center})
      if (*part) (*part)->SetLocalScale(Vec3(0.8f));
  }
  if (auto* canvas = GameObject()->GetComponent<Canvas>()) canvas->SetWorldCamera(Camera::Main());
  // The back key is looked at once every behaviour has had its turn this frame, so that a press which
  // opened the gate (the settings panel's back key) is known to have done so whatever the update order.
  if (!IsTaskRunning("BackKey")) StartTask("BackKey", BackKey());
}

FrameTask Vaildation::BackKey() {
  for (;;) {
    co_await EndOfFrame();
    Engine& engine = Engine::Get();
    const bool openedNow = openedFrame_ == engine.FrameCount();
    if (engine.GetInput().BackDown() && !isAnser && !isClose && !openedNow) {
      isClose = true;
    } else if (IsValidation() && isClose) {
      isClose = false;
      CloseValidation();
    }
  }
}

bool Vaildation::IsResting() const { return Engine::Get().Time() < restUntil_; }

void Vaildation::Update() {
  const bool resting = IsResting();
  if (resting != shownResting_) ShowResting(resting);
}

void Vaildation::ShowResting(bool resting) {
  shownResting_ = resting;
  if (!keypad) return;
  for (UiImage* image : keypad->GetComponentsInChildren<UiImage>(true)) {
    Color c = image->GetColor();
    c.a = resting ? 0.35f : 1.0f;
    image->SetColor(c);
  }
}

bool Vaildation::IsValidation() const { return validationObject && validationObject->ActiveSelf(); }

void Vaildation::OpenValidation() {
  if (!IsValidation()) openedFrame_ = Engine::Get().FrameCount();
  if (validationObject) validationObject->SetActive(true);
  SetProblem();
}

void Vaildation::CloseValidation() {
  PlayClip(clip_btn);
  if (validationObject) validationObject->SetActive(false);
  if (failEventObj && !failEventName.empty()) Engine::Get().SendMessage(failEventObj.Get(), failEventName);
  ClearRegistrations();
}

void Vaildation::ClearRegistrations() {
  anserEventObj = nullptr;
  eventName.clear();
  failEventObj = nullptr;
  failEventName.clear();
}

void Vaildation::SetProblem() {
  // A judgement still pending belongs to the problem being replaced: a success must not reach whoever
  // registered since, and a failure must not replace the new problem a second later.
  if (IsTaskRunning("AnserCheckFinish")) {
    StopTask("AnserCheckFinish");
    if (notTouch) notTouch->SetRaycastTarget(false);
  }
  secondProblem_ = false;
  DrawProblem();
}

void Vaildation::DrawProblem(bool twoDigits) {
  isAnser = false;
  isClose = false;
  anser = -1;
  anserNum0 = 0;
  anserNum1 = 0;
  Random& rng = Engine::Get().Rng();
  do {
    pbNum0 = rng.Range(0, 10);
    pbNum1 = rng.Range(0, 10);
    isPlus = rng.Range(0, 2) == 1;
    anser = isPlus ? pbNum0 + pbNum1 : pbNum0 - pbNum1;
  } while (anser < 0 || (twoDigits && anser < 10));

  SetSpriteByName(sprite_bgNum0.Get(), DigitSprite(pbNum0));
  SetSpriteByName(sprite_bgNum1.Get(), DigitSprite(pbNum1));
  SetSpriteByName(sprite_sign.Get(), isPlus ? "num_plus" : "num_minus");
  for (const Ref<UiImage>* image : {&sprite_bgNum0, &sprite_bgNum1, &sprite_sign})
    if (*image) (*image)->SetNativeSize();
  for (const Ref<UiImage>* digit : {&sprite_anserNum0, &sprite_anserNum1})
    if (*digit) (*digit)->GameObject()->SetActive(false);
  if (sprite_inputBG) sprite_inputBG->SetColor(kInputNeutral);
}

void Vaildation::ShowDigit(UiImage* image, int n) {
  if (!image) return;
  image->GameObject()->SetActive(true);
  SetSpriteByName(image, DigitSprite(n));
  image->SetNativeSize();
}

void Vaildation::PressNumpad(int n) {
  if (IsResting()) {
    restUntil_ = Engine::Get().Time() + restSeconds_;
    return;
  }
  UiImage* first = sprite_anserNum0.Get();
  UiImage* second = sprite_anserNum1.Get();
  const bool firstShown = first && first->GameObject()->ActiveSelf();
  if (anser < 10) {
    if (firstShown) return;
    PlayClip(clip_btn);
    ShowDigit(first, n);
    if (first) {
      Vec3 p = first->GameObject()->LocalPosition();
      first->GameObject()->SetLocalPosition({0, p.y, p.z});
    }
    anserNum0 = n;
    AnserCheck(n);
    return;
  }
  if (!firstShown) {
    PlayClip(clip_btn);
    ShowDigit(first, n);
    if (first) {
      Vec3 p = first->GameObject()->LocalPosition();
      first->GameObject()->SetLocalPosition({-30, p.y, p.z});
    }
    anserNum0 = n;
    return;
  }
  if (second && second->GameObject()->ActiveSelf()) return;
  PlayClip(clip_btn);
  ShowDigit(second, n);
  anserNum0 = anserNum0 * 10 + n;
  anserNum1 = n;
  AnserCheck(anserNum0);
}

void Vaildation::AnserCheck(int _anser) {
  if (_anser == anser) {
    isAnser = true;
    firstOfTwo_ = !secondProblem_ && anser < 10;
    PlayClip(clip_anser);
    if (sprite_inputBG) sprite_inputBG->SetColor(kInputRight);
    StartTask("AnserCheckFinish", AnserCheckFinish(true));
  } else {
    // Counted now rather than after the judgement, so that closing and reopening the gate meanwhile
    // does not skip the rest.
    ++wrongInARow_;
    restSeconds_ = kFirstRestSeconds;
    for (int i = 1; i < wrongInARow_ && restSeconds_ < kLongestRestSeconds; ++i) restSeconds_ *= 2;
    restSeconds_ = std::min(restSeconds_, kLongestRestSeconds);
    restUntil_ = Engine::Get().Time() + 1 + restSeconds_;
    secondProblem_ = false;
    PlayClip(clip_wrong);
    if (sprite_inputBG) sprite_inputBG->SetColor(kInputWrong);
    StartTask("AnserCheckFinish", AnserCheckFinish(false));
  }
}

FrameTask Vaildation::AnserCheckFinish(bool isSuc) {
  if (notTouch) notTouch->SetRaycastTarget(true);
  co_await Seconds(1);
  if (notTouch) notTouch->SetRaycastTarget(false);
  if (isSuc && firstOfTwo_) {
    firstOfTwo_ = false;
    DrawProblem(true);
    secondProblem_ = true;
  } else if (isSuc) {
    wrongInARow_ = 0;
    secondProblem_ = false;
    if (anserEventObj && !eventName.empty()) {
      const std::string message = eventName;
      sendingSuccess_ = true;
      Engine::Get().SendMessage(anserEventObj.Get(), message);
      sendingSuccess_ = false;
    }
    // Cleared before closing, so that no failure message goes out on the way.
    ClearRegistrations();
    CloseValidation();
  } else {
    DrawProblem();
  }
}

void Vaildation::AnserEvent(SceneObject* _obj, std::string _event) {
  anserEventObj = _obj;
  eventName = std::move(_event);
}

void Vaildation::FailEvent(SceneObject* _obj, std::string _event) {
  failEventObj = _obj;
  failEventName = std::move(_event);
}

}  // namespace bt
