#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "animals/AnimationController.h"
#include "animals/AnimationListController.h"
#include "animals/CountController.h"
#include "platform/anim/AlphaTween.h"
#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiImage.h"

namespace bt {

// The bedtime room: puts the animal chosen in the lobby to bed, counts, darkens the room, wakes the animal
// for a moment on a double tap, and leaves for the lobby through an interstitial.
class PlayController : public Behaviour {
  BT_COMPONENT(PlayController)
 public:
  Ref<AlphaTween> black;
  std::vector<Ref<UiImage>> background;
  Ref<SceneObject> animal_pos;
  Ref<SceneObject> bird_pos;
  std::vector<Ref<SceneObject>> backgroundObject;
  std::vector<Ref<SceneObject>> backObject;
  std::vector<Ref<SceneObject>> frontObject;
  Ref<AnimationListController> ani_core;
  Ref<AlphaTween> spotlight;
  std::vector<Ref<UiImage>> night;
  Ref<CountController> countCtrl;
  std::shared_ptr<const AudioClip> sfx_click;
  Ref<UiImage> btn_menu;  // the home button: dims with the room
  // Once the animal sleeps, the home button's first tap shows this second home sign across the screen, in a
  // halo that shrinks while it waits; a tap on it leaves.
  Ref<UiImage> btn_confirm;
  Ref<SceneObject> confirm_ring;

  static constexpr int32_t kBirdIndex = 10;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void MainMenu();
  void ConfirmMenu();
  void ClickAnimal();

  AnimationController* Animal() const { return animal.Get(); }
  bool IsStart() const { return isStart; }
  float Timer() const { return timer; }
  int32_t Count() const { return count; }
  bool IsDoubleClick() const { return isDoubleClick; }
  bool IsLeaving() const { return isLeaving_; }
  // The animal has fallen asleep once: the counter follows the dark and the banner is away.
  bool IsCalm() const { return calm_; }
  // The sleep timer ran out: the room is fading (NightEnding) or dark and quiet for the rest of the night.
  bool IsNightEnding() const { return ending_ > 0 || endStarted_; }
  bool IsNightOver() const { return nightOver_; }

  static constexpr float kNightFadeSeconds = 60;
  // Once the animal sleeps the home button's tap only shows its second sign, on the far side of the screen,
  // for kConfirmSeconds; a tap there leaves. A sleeping child's stray hand, its taps near one spot, does not
  // end the night; a grown-up's second hand reaches across.
  static constexpr float kConfirmSeconds = 4;
  static constexpr float kHaloAlpha = 0.5f;
  // The sign across the screen is showing and takes a tap.
  bool IsSignShown() const { return btn_confirm && btn_confirm->RaycastTarget(); }
  // How bright the home button is left after the night's end (a faint shape a parent can find), and while it
  // waits for the second tap.
  static constexpr float kMenuAfterEnd = 0.12f;
  static constexpr float kMenuWaiting = 0.4f;
  // What is left of a touch sparkle's colour after the night's end.
  static constexpr float kTouchAfterEnd = 0.1f;
  // The counter eases into the room's dimness over this long once the animal sleeps.
  static constexpr float kCalmEaseSeconds = 1.5f;
  // Frames a second the room needs while nobody touches it: nothing in it moves fast, and less once the
  // animal sleeps (a touch brings the full rate back in the window).
  static constexpr int kRoomFrameRate = 24;
  static constexpr int kAsleepFrameRate = 10;
  bool IsMenuWaiting() const { return confirmLeft_ > 0; }

 private:
  FrameTask StartEvent();
  FrameTask SleepEvent();
  FrameTask CountDown();
  FrameTask MainMenuEvent();
  FrameTask CheckDoubleClick();
  FrameTask SleepTimer(float seconds);
  FrameTask NightEnd();
  void BecomeCalm();
  void Leave();
  // What the room's end left changed outside the room (silence, screen, banner), put back for the lobby.
  void RestoreAfterNight();

  Ref<AnimationController> animal;
  float timer = 0;
  int32_t count = 0;
  bool isStart = false;
  std::shared_ptr<const AudioClip> bgm;
  bool isDoubleClick = false;
  // One way out: a second press during the exit, or the opening going on under it, would lift the cover
  // and turn the music back up on the way to the lobby.
  bool isLeaving_ = false;
  bool calm_ = false;
  bool bannerHidden_ = false;
  bool endStarted_ = false;
  float ending_ = 0;  // 0 to 1 over the fade of the night's end
  bool nightOver_ = false;
  float calmEase_ = 0;     // 0 to 1 over kCalmEaseSeconds from the first sleep
  float confirmLeft_ = 0;  // seconds the home button still waits for its second tap
};

}  // namespace bt
