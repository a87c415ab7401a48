#include "panels/Vaildation.h"

#include <algorithm>
#include <string>
#include <vector>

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

// What the gate holds against the next try. It lives as long as the game does (a scene's gate is made and
// destroyed with its scene), tied to an object kept across scene loads so that a new engine starts clean.
struct StrikeRecord {
  int wrongInARow = 0;
  double restSeconds = 0;        // length of the current rest, for starting it over
  double restStart = 0;          // engine time at which it began (after the judgement)
  double restUntil = -1;         // engine time at which the keypad wakes
  double lastTouch = -1e9;       // engine time of the last press on the keypad
  std::vector<double> restTaps;  // presses on the resting keypad within the mashing window
};

StrikeRecord strikes;
Ref<SceneObject> strikesHolder;

// Someone who comes back after a quiet while is not kept out for what happened before.
bool Forgotten(const StrikeRecord& s, double now) {
  return now - s.lastTouch >= Vaildation::kForgetSeconds && s.restUntil <= now;
}

// The record as it stands, for looking only: null while this engine has none (it starts clean).
const StrikeRecord* FindStrikes() { return strikesHolder ? &strikes : nullptr; }

// The record to change: made on first use in this engine, with strikes from a quiet while ago forgotten.
StrikeRecord& MakeOrUpdateStrikes() {
  Engine& engine = Engine::Get();
  const double now = engine.Time();
  if (!strikesHolder) {
    strikes = {};
    SceneObject* holder = engine.CreateObject("GateStrikes");
    engine.DontDestroyOnLoad(holder);
    strikesHolder = holder;
  }
  if (Forgotten(strikes, now)) {
    strikes.wrongInARow = 0;
    strikes.restUntil = -1;
    strikes.restTaps.clear();
  }
  return strikes;
}

void PlayClip(const Vaildation::Clip& clip) {
  if (SoundController* sound = SoundController::Instance()) sound->PlayOneShot(clip, true, 0, 1);
}

std::string DigitSprite(int d) { return "num_0" + std::to_string(d); }

void SetSpriteByName(UiImage* image, const std::string& name) {
  if (!image) return;
  image->SetSprite(SpriteManager::Instance().GetSprite(name));
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

}  // namespace

void Vaildation::Describe(Schema<Vaildation>& s) {
  s.Field("validationObject", &Vaildation::validationObject);
  s.Field("sprite_bgNum0", &Vaildation::sprite_bgNum0);
  s.Field("sprite_bgNum1", &Vaildation::sprite_bgNum1);
  s.Field("sprite_sign", &Vaildation::sprite_sign);
  s.Field("sprite_anserNum0", &Vaildation::sprite_anserNum0);
  s.Field("sprite_anserNum1", &Vaildation::sprite_anserNum1);
  s.Field("sprite_anserNum2", &Vaildation::sprite_anserNum2);
  s.Field("sprite_inputBG", &Vaildation::sprite_inputBG);
  s.Field("icon", &Vaildation::icon);
  s.Field("center", &Vaildation::center);
  s.Field("btn_close", &Vaildation::btn_close);
  s.Field("clip_anser", &Vaildation::clip_anser);
  s.Field("clip_wrong", &Vaildation::clip_wrong);
  s.Field("clip_btn", &Vaildation::clip_btn);
  s.Field("notTouch", &Vaildation::notTouch);
  s.Field("keypad", &Vaildation::keypad);
  s.Field("sprite_digits0", &Vaildation::sprite_digits0);
  s.Field("sprite_digits1", &Vaildation::sprite_digits1);
  s.Field("restBar", &Vaildation::restBar);
  s.Field("restFill", &Vaildation::restFill);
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

int Vaildation::Strikes() {
  const StrikeRecord* s = FindStrikes();
  return s && !Forgotten(*s, Engine::Get().Time()) ? s->wrongInARow : 0;
}

void Vaildation::ForgetStrikes() {
  if (Engine::Current()) MakeOrUpdateStrikes() = {};
}

void Vaildation::Start() {
  // The canvas matches the screen's height, so a tall screen only adds room at the sides: the panel keeps
  // its full size there and its content fills its frame.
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

bool Vaildation::IsResting() const {
  const StrikeRecord* s = FindStrikes();
  return s && Engine::Get().Time() < s->restUntil;
}

double Vaildation::RestLeft() const {
  const StrikeRecord* s = FindStrikes();
  const double now = Engine::Get().Time();
  if (!s || now >= s->restUntil) return 0;
  const double length = s->restUntil - s->restStart;
  if (length <= 0 || now < s->restStart) return 1;
  return (s->restUntil - now) / length;
}

void Vaildation::Update() {
  const bool resting = IsResting();
  if (resting != shownResting_) ShowResting(resting);
  if (resting && restFill && restBar) {
    // The bar's full width is its track's; the filling shrinks towards its left end.
    auto* track = restBar->GetComponent<UiRect>();
    const float full = track ? track->GetSize().x : 0;
    Vec2 size = restFill->GetSize();
    size.x = full * static_cast<float>(RestLeft());
    restFill->SetSize(size);
  }
}

void Vaildation::ShowResting(bool resting) {
  shownResting_ = resting;
  if (restBar) restBar->SetActive(resting);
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
  // A right answer being shown goes through; cancelling it now would lose it.
  if (isAnser) return;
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
  DrawProblem();
}

void Vaildation::DrawProblem() {
  isAnser = false;
  isClose = false;
  anser = -1;
  anserNum0 = 0;
  anserNum1 = 0;
  isPlus = true;
  Random& rng = Engine::Get().Rng();
  // The answer first, every one as likely as the next, so that typing the same number each time is no
  // better than a guess. Both columns carry: the answer's leading digit is not the first number's, and its
  // ones cannot be 9. No answer is one digit three times over, which mashing one key would type.
  int hundreds = 0, tens = 0, ones = 0;
  do {
    hundreds = rng.Range(2, 10);
    tens = rng.Range(0, 10);
    ones = rng.Range(0, 9);
  } while (hundreds == tens && tens == ones);
  const int ones0 = rng.Range(ones + 1, 10);                                  // ones0 + ones1 = ones + 10
  const int tens0 = rng.Range(std::max(0, tens), std::min(9, tens + 8) + 1);  // tens0 + tens1 + 1 = tens + 10
  pbNum0 = (hundreds - 1) * 100 + tens0 * 10 + ones0;
  pbNum1 = (tens + 9 - tens0) * 10 + (ones + 10 - ones0);
  anser = pbNum0 + pbNum1;

  ShowNumber(sprite_digits0, sprite_bgNum0, pbNum0);
  ShowNumber(sprite_digits1, sprite_bgNum1, pbNum1);
  SetSpriteByName(sprite_sign.Get(), "num_plus");
  if (sprite_sign) sprite_sign->SetNativeSize();
  for (const Ref<UiImage>* digit : {&sprite_anserNum0, &sprite_anserNum1, &sprite_anserNum2})
    if (*digit) (*digit)->GameObject()->SetActive(false);
  if (sprite_inputBG) sprite_inputBG->SetColor(kInputNeutral);
}

void Vaildation::ShowNumber(const std::vector<Ref<UiImage>>& digits, const Ref<UiImage>& lead, int number) {
  std::vector<UiImage*> images;
  for (const Ref<UiImage>& d : digits)
    if (d) images.push_back(d.Get());
  if (images.empty() && lead) images.push_back(lead.Get());
  const std::string text = std::to_string(number);
  // Right-aligned: the last image shows the ones.
  for (size_t i = 0; i < images.size(); ++i) {
    const long at = static_cast<long>(text.size()) - static_cast<long>(images.size() - i);
    images[i]->GameObject()->SetActive(at >= 0);
    if (at < 0) continue;
    SetSpriteByName(images[i], DigitSprite(text[at] - '0'));
    images[i]->SetNativeSize();
  }
}

void Vaildation::ShowDigit(UiImage* image, int n) {
  if (!image) return;
  image->GameObject()->SetActive(true);
  SetSpriteByName(image, DigitSprite(n));
  image->SetNativeSize();
}

void Vaildation::PressNumpad(int n) {
  StrikeRecord& s = MakeOrUpdateStrikes();
  const double now = Engine::Get().Time();
  s.lastTouch = now;
  if (IsResting()) {
    // A few taps to see whether the keypad works change nothing; a burst of them is mashing.
    std::erase_if(s.restTaps, [&](double t) { return now - t >= kMashWindowSeconds; });
    s.restTaps.push_back(now);
    if (static_cast<int>(s.restTaps.size()) >= kMashTaps) {
      s.restTaps.clear();
      s.restStart = now;
      s.restUntil = now + s.restSeconds;
    }
    return;
  }
  if (anser < 0) return;
  const Ref<UiImage>* slots[] = {&sprite_anserNum0, &sprite_anserNum1, &sprite_anserNum2};
  const int expected = Digits(anser);
  int typed = 0;
  while (typed < expected && *slots[typed] && (*slots[typed])->GameObject()->ActiveSelf()) ++typed;
  if (typed >= expected) return;
  PlayClip(clip_btn);
  ShowDigit(slots[typed]->Get(), n);
  anserNum0 = typed == 0 ? n : anserNum0 * 10 + n;
  anserNum1 = n;
  if (typed + 1 == expected) AnserCheck(anserNum0);
}

void Vaildation::AnserCheck(int _anser) {
  if (_anser == anser) {
    isAnser = true;
    PlayClip(clip_anser);
    if (sprite_inputBG) sprite_inputBG->SetColor(kInputRight);
    StartTask("AnserCheckFinish", AnserCheckFinish(true));
  } else {
    // Counted now rather than after the judgement, so that closing and reopening the gate meanwhile
    // does not skip the rest.
    StrikeRecord& s = MakeOrUpdateStrikes();
    ++s.wrongInARow;
    s.restSeconds = kFirstRestSeconds;
    for (int i = 1; i < s.wrongInARow && s.restSeconds < kLongestRestSeconds; ++i) s.restSeconds *= 2;
    s.restSeconds = std::min(s.restSeconds, kLongestRestSeconds);
    const double now = Engine::Get().Time();
    s.restStart = now + kJudgeSeconds;
    s.restUntil = s.restStart + s.restSeconds;
    s.restTaps.clear();
    PlayClip(clip_wrong);
    if (sprite_inputBG) sprite_inputBG->SetColor(kInputWrong);
    StartTask("AnserCheckFinish", AnserCheckFinish(false));
  }
}

FrameTask Vaildation::AnserCheckFinish(bool isSuc) {
  if (notTouch) notTouch->SetRaycastTarget(true);
  co_await Seconds(kJudgeSeconds);
  if (notTouch) notTouch->SetRaycastTarget(false);
  if (isSuc) {
    MakeOrUpdateStrikes().wrongInARow = 0;
    if (anserEventObj && !eventName.empty()) {
      const std::string message = eventName;
      sendingSuccess_ = true;
      Engine::Get().SendMessage(anserEventObj.Get(), message);
      sendingSuccess_ = false;
    }
    // Cleared before closing, so that no failure message goes out on the way.
    ClearRegistrations();
    isAnser = false;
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
