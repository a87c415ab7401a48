#pragma once
#include <cstdint>
#include <memory>

#include "platform/draw/DrawList.h"
#include "platform/draw/Graphic.h"
#include "platform/engine/Schema.h"
#include "platform/video/FilmClip.h"

namespace bt {

// Plays a FilmClip with the engine's frame time. The current frame goes to `targetGraphic` (a UI image or
// sprite renderer showing the film) when one is set; otherwise the player draws it itself on its object, in
// world units of `pixelsPerUnit`.
class VideoPlayer : public Component, public Drawable {
  BT_COMPONENT(VideoPlayer)
 public:
  VideoPlayer() = default;
  VideoPlayer(const VideoPlayer& o);  // settings only: a copy starts stopped

  std::shared_ptr<const FilmClip> clip;
  bool isLooping = false;
  bool playOnAwake = true;
  Ref<Graphic> targetGraphic;
  float pixelsPerUnit = 100;
  int sortingOrder = 0;

  // Starts from the beginning, or resumes after Pause. Without a clip nothing plays.
  void Play();
  // Stops and rewinds to the start.
  void Stop();
  void Pause();
  // False once a film that does not loop has reached its end.
  bool IsPlaying() const { return playing_ && !paused_; }
  bool IsPaused() const { return paused_; }
  // Playback time in seconds.
  double Time() const { return time_; }
  void SetTime(double seconds);
  // The frame shown, -1 before the first.
  long Frame() const { return frame_; }
  const std::shared_ptr<const Sprite>& CurrentSprite() const { return current_; }

  TickPhase Phase() const override { return TickPhase::Video; }
  void Tick(float dt) override;
  void OnEnable() override;
  void OnDisable() override;
  void CollectDraw(DrawList& list) override;

 private:
  void ShowFrameAt(double t);
  double time_ = 0;
  long frame_ = -1;
  bool playing_ = false;
  bool paused_ = false;
  uint64_t startedOnFrame_ = UINT64_MAX;
  std::shared_ptr<const Sprite> current_;
};

}  // namespace bt
