#pragma once
#include <memory>
#include <vector>

#include "animals/AnimationListController.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiImage.h"
#include "platform/video/VideoPlayer.h"

namespace bt {

// The home scene: the intro film, then the daytime picture with a random animal and the switch that turns
// the picture to night and leads on to the lobby.
class HomeController : public Behaviour {
  BT_COMPONENT(HomeController)
 public:
  Ref<VideoPlayer> video;
  Ref<SceneObject> whiteScreen;
  Ref<SceneObject> movie;
  Ref<SceneObject> white;
  Ref<AlphaTween> black;
  Ref<AlphaTween> black_animal;
  Ref<SceneObject> btn_skip;
  Ref<SceneObject> obj_home1;
  std::vector<Ref<SceneObject>> obj_switch;
  Ref<Animator> animal;
  Ref<SceneObject> copyright;
  Ref<UiImage> night;
  Ref<Animator> title;
  Ref<SceneObject> stars;
  std::vector<Ref<UiImage>> clouds;
  std::vector<Ref<Animator>> shootingstar;
  std::vector<std::shared_ptr<const AudioClip>> sfx_clip;

  void Start() override;
  void Update() override;

  void SkipMovie();
  void ClickSwitch();

  AnimationListController* Roster() const { return ani_core.Get(); }
  bool IsMovie() const { return isMovie; }

  // The cover over the film's first frames lifts over this long; the song fades out over kSongOutSeconds,
  // within the 1.5 s before the lobby loads.
  static constexpr float kCoverLiftSeconds = 0.8f;
  static constexpr float kSongOutSeconds = 1.4f;
  // The film, ended or skipped, fades into the bright day over this long rather than cutting to it.
  static constexpr float kFilmOutSeconds = 1.2f;

 private:
  FrameTask VideoPlay();
  FrameTask SwitchEvent();
  FrameTask FilmOut();
  void PlayClip(size_t i) const;

  Ref<AnimationListController> ani_core;
  bool isMovie = false;
  // Set by SkipMovie: a film stopped before it really began must not leave the cover up.
  bool movieOver_ = false;
};

}  // namespace bt
