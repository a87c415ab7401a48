#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiImage.h"

namespace bt {

// The parental gate: a small sum or difference and a keypad in front of everything that leaves the game.
// Only a right answer sends the client's registered message; closing it without one sends the failure
// message, if any. One per scene, from the template "UI/Vaildation".
//
// So that a child tapping at random cannot get through, a wrong answer rests the keypad for a while that
// doubles with each further wrong answer in a row (tapping the resting keypad starts the rest over), and a
// right one-digit answer, a one-in-ten guess, is followed by a second problem with a two-digit answer.
class Vaildation : public Behaviour {
  BT_COMPONENT(Vaildation)
 public:
  using Clip = std::shared_ptr<const AudioClip>;

  // The live gate, made from its template on first use in a scene; null when the template cannot be had.
  static Vaildation* Instance();
  // Whether this scene's gate exists and is open; never creates it.
  static bool IsOpen() { return instance && instance->IsValidation(); }

  Ref<SceneObject> validationObject;
  Ref<UiImage> sprite_bgNum0;
  Ref<UiImage> sprite_bgNum1;
  Ref<UiImage> sprite_sign;
  Ref<UiImage> sprite_anserNum0;
  Ref<UiImage> sprite_anserNum1;
  Ref<UiImage> sprite_inputBG;
  Ref<SceneObject> icon;
  Ref<SceneObject> center;
  Ref<SceneObject> btn_close;
  Clip clip_anser;
  Clip clip_wrong;
  Clip clip_btn;
  Ref<UiImage> notTouch;
  Ref<SceneObject> keypad;  // its images are dimmed while the keypad rests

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
  // The first wrong answer rests the keypad this long after its judgement; each further one doubles it.
  static constexpr double kFirstRestSeconds = 2;
  static constexpr double kLongestRestSeconds = 60;

  // Whether the keypad is resting after a wrong answer (its keys do nothing but start the rest over).
  bool IsResting() const;
  // A second problem stands between a right one-digit answer and the gate's success.
  bool IsSecondProblem() const { return secondProblem_; }

  void Start() override;
  void Update() override;

 private:
  static Ref<Vaildation> instance;

  void DrawProblem(bool twoDigits = false);
  void ShowResting(bool resting);
  void ClearRegistrations();
  void ShowDigit(UiImage* image, int n);
  FrameTask AnserCheckFinish(bool isSuc);
  FrameTask BackKey();

  uint64_t openedFrame_ = 0;
  bool sendingSuccess_ = false;
  bool secondProblem_ = false;  // the problem shown is the second of two
  bool firstOfTwo_ = false;     // the answer being judged is a right first of two
  int wrongInARow_ = 0;
  double restSeconds_ = 0;  // length of the current rest, for starting it over
  double restUntil_ = -1;   // engine time at which the keypad wakes
  bool shownResting_ = false;
};

}  // namespace bt
