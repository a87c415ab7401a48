#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/UiImage.h"

namespace bt {

// The parental gate: a small sum or difference and a keypad in front of everything that leaves the game.
// Only a right answer sends the client's registered message; closing it without one sends the failure
// message, if any. One per scene, from the template "UI/Vaildation".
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

  void Start() override;

 private:
  static Ref<Vaildation> instance;

  void DrawProblem();
  void ClearRegistrations();
  void ShowDigit(UiImage* image, int n);
  FrameTask AnserCheckFinish(bool isSuc);
  FrameTask BackKey();

  uint64_t openedFrame_ = 0;
  bool sendingSuccess_ = false;
};

}  // namespace bt
