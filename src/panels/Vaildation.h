#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"

namespace bt {

// The parental gate: a sum and a keypad in front of everything that leaves the game. Only a right answer
// sends the client's registered message; closing it without one sends the failure message, if any. One per
// scene, from the template "UI/Vaildation".
//
// The sum is a three-digit number plus a two-digit one, carrying into the tens and the hundreds (346 + 78):
// a grown-up does it in a few seconds, a child who counts and adds within twenty cannot, and a guess at its
// three-digit answer is right once in about a thousand tries. After a streak of wrong answers the sums grow
// by a column (3468 + 785): a grown-up adds one more carry, a guess is right once in ten thousand. No answer
// repeats one digit all over.
//
// Wrong answers rest the keypad, longer with each one in a row but never longer than a grown-up would wait;
// the next sum is shown meanwhile, to be worked out while waiting, and a bar that empties beside a sleeping
// sign shows how long is left. The strikes belong to the gate, not to the panel: closing and reopening it,
// another panel's gate or another scene keep them; a couple of quiet minutes forget them. Taps on the resting
// keypad (someone wondering whether it works) change nothing; only a steady stream of them, mashing, keeps
// it asleep until the stream stops.
class Vaildation : public Behaviour {
  BT_COMPONENT(Vaildation)
 public:
  using Clip = std::shared_ptr<const AudioClip>;

  // The live gate, made from its template on first use in a scene; null when the template cannot be had.
  static Vaildation* Instance();
  // Whether this scene's gate exists and is open; never creates it.
  static bool IsOpen() { return instance && instance->IsValidation(); }

  Ref<SceneObject> validationObject;
  Ref<UiImage> sprite_bgNum0;  // the first number's leading digit (the whole number: sprite_digits0)
  Ref<UiImage> sprite_bgNum1;  // the second number's leading digit (sprite_digits1)
  Ref<UiImage> sprite_sign;
  Ref<UiImage> sprite_anserNum0;
  Ref<UiImage> sprite_anserNum1;
  Ref<UiImage> sprite_anserNum2;
  Ref<UiImage> sprite_anserNum3;  // the fourth digit of a grown sum's answer
  Ref<UiImage> sprite_inputBG;
  // The panel's parts; they keep their size on every screen (the canvas matches the screen's height).
  Ref<SceneObject> icon;
  Ref<SceneObject> center;
  Ref<SceneObject> btn_close;
  Clip clip_anser;
  Clip clip_wrong;
  Clip clip_btn;
  Ref<UiImage> notTouch;
  Ref<SceneObject> keypad;  // its images are dimmed while the keypad rests
  // The digits of the two numbers, leading digit first.
  std::vector<Ref<UiImage>> sprite_digits0;
  std::vector<Ref<UiImage>> sprite_digits1;
  Ref<SceneObject> restBar;  // shown while the keypad rests
  Ref<UiRect> restFill;      // its filling, as wide as the share of the rest still to come
  // The row of the problem and its answer box, laid out for the sum's size.
  Ref<SceneObject> problemRow;

  int32_t pbNum0 = 0;
  int32_t pbNum1 = 0;
  bool isPlus = true;
  int32_t anser = 0;
  int32_t anserNum0 = 0;
  int32_t anserNum1 = 0;
  bool isAnser = false;
  bool isClose = false;
  Ref<SceneObject> anserEventObj;
  std::string eventName;
  Ref<SceneObject> failEventObj;
  std::string failEventName;

  bool IsValidation() const;
  void OpenValidation();
  void CloseValidation();
  void SetProblem();
  void PressNumpad(int n);
  void AnserCheck(int _anser);
  void AnserEvent(SceneObject* _obj, std::string _event);
  void FailEvent(SceneObject* _obj, std::string _event);

  // True only while the gate is handing its success message to the client, so that a client can tell a
  // message that a right answer sent from one sent any other way.
  bool IsSendingSuccess() const { return sendingSuccess_; }

  static constexpr Color kInputNeutral{1, 1, 1, 1};
  static constexpr Color kInputRight{0.576f, 0.956f, 1.0f, 1};
  static constexpr Color kInputWrong{1.0f, 0.529f, 0.917f, 1};
  static constexpr int kAnswerDigits = 3;
  // An answer is shown right or wrong this long, the keypad blocked, before the gate goes on.
  static constexpr double kJudgeSeconds = 1;
  // The first wrong answer rests the keypad this long after its judgement; each further one doubles it, up
  // to the longest rest. Rests that long come only with grown sums, whose guesses are right once in ten
  // thousand; a grown-up who waits one out and only then reads and adds a grown sum at an unhurried pace
  // (up to 12 s, 2 s for the keys, the judgement) is still through within half a minute.
  static constexpr double kFirstRestSeconds = 2;
  static constexpr double kLongestRestSeconds = 14;
  // Strikes are forgotten after this long without a touch on the keypad.
  static constexpr double kForgetSeconds = 120;
  // From this many wrong answers in a row the sums have a four-digit answer.
  static constexpr int kGrowAfterStrikes = 3;
  static constexpr int kGrownAnswerDigits = 4;
  // Taps on the resting keypad each within this of the one before make one stream; a stream that has gone on
  // this long is mashing, and the keypad does not wake while it lasts.
  static constexpr double kMashGapSeconds = 1;
  static constexpr double kMashSeconds = 3;

  // Whether the keypad is resting after a wrong answer, or kept asleep by mashing (its keys type nothing).
  bool IsResting() const;
  // Share of the current rest still to come: 1 when it starts, 0 once its time is over (mashing may keep
  // the keypad asleep a moment longer).
  double RestLeft() const;
  // Wrong answers in a row that the gate still holds against the next try.
  static int Strikes();
  // Forgets every strike, as a fresh start of the game does.
  static void ForgetStrikes();

  void Start() override;
  void Update() override;

 private:
  static Ref<Vaildation> instance;

  void DrawProblem();
  void ShowResting(bool resting);
  void ClearRegistrations();
  void ShowDigit(UiImage* image, int n);
  void ShowNumber(const std::vector<Ref<UiImage>>& digits, const Ref<UiImage>& lead, int number);
  bool CanShowGrownSums() const;
  void LayOutRow(int answerDigits);
  FrameTask AnserCheckFinish(bool isSuc);
  FrameTask BackKey();

  uint64_t openedFrame_ = 0;
  bool sendingSuccess_ = false;
  bool shownResting_ = false;
  int typed_ = 0;  // digits typed of the answer shown
  // The row's parts as the template places them for the grown sum, taken on the first layout.
  struct Placed {
    Ref<UiRect> rect;
    Vec2 at;
    Vec2 size;
  };
  std::vector<Placed> rowAsMade_;
  std::vector<Placed> slotsAsMade_;
  float rowScaleAsMade_ = 1;
};

}  // namespace bt
