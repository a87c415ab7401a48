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
  double restStart = 0;       // engine time at which the rest began (after the judgement)
  double restUntil = -1;      // engine time at which its time is over
  double lastTouch = -1e9;    // engine time of the last press on the keypad
  double streamStart = -1e9;  // the first and the last tap of the latest stream on the resting keypad
  double streamLast = -1e9;
};

// A stream of taps on the resting keypad that has gone on long enough to be mashing, and has not stopped.
bool Mashing(const StrikeRecord& s, double now) {
  return now - s.streamLast < Vaildation::kMashGapSeconds && s.streamLast - s.streamStart >= Vaildation::kMashSeconds;
}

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
    strikes.streamStart = strikes.streamLast = -1e9;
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

int Digits(int n) { return static_cast<int>(std::to_string(n).size()); }

}  // namespace

void Vaildation::Describe(Schema<Vaildation>& s) {
  s.Field("validationObject", &Vaildation::validationObject);
  s.Field("sprite_bgNum0", &Vaildation::sprite_bgNum0);
  s.Field("sprite_bgNum1", &Vaildation::sprite_bgNum1);
  s.Field("sprite_sign", &Vaildation::sprite_sign);
  s.Field("sprite_anserNum0", &Vaildation::sprite_anserNum0);
  s.Field("sprite_anserNum1", &Vaildation::sprite_anserNum1);
  s.Field("sprite_anserNum2", &Vaildation::sprite_anserNum2);
  s.Field("sprite_anserNum3", &Vaildation::sprite_anserNum3);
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
  s.Field("problemRow", &Vaildation::problemRow);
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
  const double now = Engine::Get().Time();
  return s && (now < s->restUntil || Mashing(*s, now));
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
  typed_ = 0;
  isPlus = true;
  Random& rng = Engine::Get().Rng();
  const bool grown = Strikes() >= kGrowAfterStrikes && CanShowGrownSums();
  const int n = grown ? kGrownAnswerDigits : kAnswerDigits;
  // The answer first, every one as likely as the next, so that typing the same number each time is no
  // better than a guess. Every column carries: the answer's leading digit is not the first number's, and its
  // ones cannot be 9. No answer is one digit all over, which mashing one key would type.
  int digit[kGrownAnswerDigits] = {};  // the answer's, leading digit first
  bool same = true;
  do {
    digit[0] = rng.Range(2, 10);
    for (int i = 1; i < n - 1; ++i) digit[i] = rng.Range(0, 10);
    digit[n - 1] = rng.Range(0, 9);
    same = true;
    for (int i = 1; i < n; ++i) same = same && digit[i] == digit[0];
  } while (same);
  // Column by column from the ones, each passing one on: the first number's digit x and the second's y make
  // the answer's digit plus ten, less the one carried in. The second number's leading digit is not 0.
  int a = 0, b = 0, place = 1;
  for (int i = n - 1; i >= 1; --i, place *= 10) {
    const int sum = digit[i] + 10 - (i == n - 1 ? 0 : 1);
    const int lowestY = i == 1 ? 1 : 0;
    const int x = rng.Range(std::max(0, sum - 9), std::min(9, sum - lowestY) + 1);
    a += x * place;
    b += (sum - x) * place;
  }
  a += (digit[0] - 1) * place;
  pbNum0 = a;
  pbNum1 = b;
  anser = pbNum0 + pbNum1;

  ShowNumber(sprite_digits0, sprite_bgNum0, pbNum0);
  ShowNumber(sprite_digits1, sprite_bgNum1, pbNum1);
  SetSpriteByName(sprite_sign.Get(), "num_plus");
  if (sprite_sign) sprite_sign->SetNativeSize();
  for (const Ref<UiImage>* d : {&sprite_anserNum0, &sprite_anserNum1, &sprite_anserNum2, &sprite_anserNum3})
    if (*d) (*d)->GameObject()->SetActive(false);
  if (sprite_inputBG) sprite_inputBG->SetColor(kInputNeutral);
  LayOutRow(n);
}

bool Vaildation::CanShowGrownSums() const {
  return sprite_digits0.size() >= kGrownAnswerDigits && sprite_digits1.size() >= kGrownAnswerDigits - 1 &&
         sprite_anserNum3;
}

// The template places the row for a grown sum. A smaller one closes up the places of the leading digits it
// does not show, keeps the row's middle where it was, and fills as much of the panel as the grown one does.
void Vaildation::LayOutRow(int answerDigits) {
  auto rectOf = [](const Ref<UiImage>& image) -> UiRect* {
    return image ? image->GameObject()->GetComponent<UiRect>() : nullptr;
  };
  if (rowAsMade_.empty() && slotsAsMade_.empty()) {
    std::vector<Ref<UiImage>> row = sprite_digits0;
    row.push_back(sprite_sign);
    row.insert(row.end(), sprite_digits1.begin(), sprite_digits1.end());
    row.push_back(sprite_inputBG);
    for (const Ref<UiImage>& image : row)
      if (UiRect* r = rectOf(image)) rowAsMade_.push_back({r, r->AnchoredPosition(), r->SizeDelta()});
    for (const Ref<UiImage>* slot : {&sprite_anserNum0, &sprite_anserNum1, &sprite_anserNum2, &sprite_anserNum3})
      if (UiRect* r = rectOf(*slot)) slotsAsMade_.push_back({r, r->AnchoredPosition(), r->SizeDelta()});
    if (problemRow) rowScaleAsMade_ = problemRow->LocalScale().x;
  }
  // The answer's places, centred in a box as wide as they need.
  const int slots = static_cast<int>(slotsAsMade_.size());
  const float pitch = slots >= 2 ? slotsAsMade_[1].at.x - slotsAsMade_[0].at.x : 0;
  const float narrower = static_cast<float>(std::max(0, slots - answerDigits)) * pitch;
  for (const Placed& p : slotsAsMade_)
    if (p.rect) p.rect->SetAnchoredPosition({p.at.x + narrower / 2, p.at.y});

  // What shows, side by side with the template's spacing; a number without its leading digit keeps the
  // space the template leaves before it.
  std::vector<std::pair<const Placed*, float>> shown;  // each with its x
  float x = 0, pending = 0;
  for (size_t i = 0; i < rowAsMade_.size(); ++i) {
    const Placed& p = rowAsMade_[i];
    const float gap = i ? p.at.x - rowAsMade_[i - 1].at.x : 0;
    if (!p.rect || !p.rect->GameObject()->ActiveSelf()) {
      if (pending == 0) pending = gap;
      continue;
    }
    const bool box = p.rect.Get() == rectOf(sprite_inputBG);
    if (!shown.empty()) x += pending ? pending : gap;
    pending = 0;
    shown.push_back({&p, box ? x - narrower / 2 : x});  // the box's left edge stays beside the sum
  }
  if (shown.empty()) return;
  auto width = [&](const Placed& p) { return p.rect.Get() == rectOf(sprite_inputBG) ? p.size.x - narrower : p.size.x; };
  float left = 1e9f, right = -1e9f, leftAsMade = 1e9f, rightAsMade = -1e9f;
  for (const auto& [p, at] : shown) {
    left = std::min(left, at - width(*p) / 2);
    right = std::max(right, at + width(*p) / 2);
  }
  for (const Placed& p : rowAsMade_) {
    leftAsMade = std::min(leftAsMade, p.at.x - p.size.x / 2);
    rightAsMade = std::max(rightAsMade, p.at.x + p.size.x / 2);
  }
  const float shift = (leftAsMade + rightAsMade) / 2 - (left + right) / 2;
  for (const auto& [p, at] : shown) {
    p->rect->SetAnchoredPosition({at + shift, p->at.y});
    if (p->rect.Get() == rectOf(sprite_inputBG)) p->rect->SetSize({width(*p), p->size.y});
  }
  if (problemRow && right > left) {
    const float scale = rowScaleAsMade_ * (rightAsMade - leftAsMade) / (right - left);
    problemRow->SetLocalScale(Vec3(scale));
  }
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
    // Someone wondering whether the keypad works taps a few times and stops; a stream of taps is mashing.
    if (now - s.streamLast >= kMashGapSeconds) s.streamStart = now;
    s.streamLast = now;
    return;
  }
  if (anser < 0) return;
  const Ref<UiImage>* slots[] = {&sprite_anserNum0, &sprite_anserNum1, &sprite_anserNum2, &sprite_anserNum3};
  const int expected = Digits(anser);
  if (typed_ >= expected) return;
  PlayClip(clip_btn);
  if (typed_ < static_cast<int>(std::size(slots))) ShowDigit(slots[typed_]->Get(), n);
  anserNum0 = typed_ == 0 ? n : anserNum0 * 10 + n;
  anserNum1 = n;
  if (++typed_ == expected) AnserCheck(anserNum0);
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
    double rest = kFirstRestSeconds;
    for (int i = 1; i < s.wrongInARow && rest < kLongestRestSeconds; ++i) rest *= 2;
    const double now = Engine::Get().Time();
    s.restStart = now + kJudgeSeconds;
    s.restUntil = s.restStart + std::min(rest, kLongestRestSeconds);
    s.streamStart = s.streamLast = -1e9;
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
