/*
 * Advances a film clock by the frame time and turns it into a picture index. Play, SetTime and
 * Tick lead to ShowFrameAt, which picks the frame and hands its picture to the target graphic;
 * without a target, CollectDraw draws it. Paused is a flag on top of playing, so both are set
 * during a pause.
 */
#include "platform/engine/Schema.h"
#include "platform/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace bt {

BT_REGISTER_COMPONENT(VideoPlayer);

void VideoPlayer::Describe(Schema<VideoPlayer>& s) {
  s.Field("clip", &VideoPlayer::clip);
  s.Field("isLooping", &VideoPlayer::isLooping);
  s.Field("playOnAwake", &VideoPlayer::playOnAwake);
  s.Field("targetGraphic", &VideoPlayer::targetGraphic);
  s.Field("pixelsPerUnit", &VideoPlayer::pixelsPerUnit, 0.001, 1e6);
  s.Field("sortingOrder", &VideoPlayer::sortingOrder);
  s.Message("Play", &VideoPlayer::Play);
  s.Message("Stop", &VideoPlayer::Stop);
  s.Message("Pause", &VideoPlayer::Pause);
}

// Fields are listed by hand: a new setting must be added here too, or copies silently get its
// default.
VideoPlayer::VideoPlayer(const VideoPlayer& o)
    : Component(o),
      Drawable(o),
      clip(o.clip),
      isLooping(o.isLooping),
      playOnAwake(o.playOnAwake),
      targetGraphic(o.targetGraphic),
      pixelsPerUnit(o.pixelsPerUnit),
      sortingOrder(o.sortingOrder) {}

void VideoPlayer::Play() {
  if (!clip || !IsActiveAndEnabled()) return;
  // A paused film is still marked as playing, so resuming only clears the flag and keeps time_
  // where it was.
  if (paused_) {
    paused_ = false;
    if (playing_) return;
  }
  if (playing_) return;
  if (time_ >= clip->Length()) time_ = 0;  // played to its end: a new play starts over
  playing_ = true;
  // The frame a film starts on shows its first picture for the whole frame.
  startedOnFrame_ = Engine::Get().FrameCount();
  ShowFrameAt(time_);
}

void VideoPlayer::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
  // With -1 the next ShowFrameAt cannot take its same-frame shortcut, so frame 0 is shown again.
  // The target graphic keeps its last picture.
  frame_ = -1;
  current_.reset();
}

void VideoPlayer::Pause() {
  if (playing_) paused_ = true;
}

void VideoPlayer::SetTime(double seconds) {
  if (!clip) return;
  // NaN has to be replaced before the clamp, which would let it through.
  time_ = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, clip->Length());
  if (playing_ || frame_ >= 0) ShowFrameAt(time_);
}

void VideoPlayer::Tick(float dt) {
  if (!playing_ || paused_ || !clip) return;
  if (Engine::Get().FrameCount() == startedOnFrame_) return;
  time_ += dt;
  const double length = clip->Length();
  if (time_ >= length) {
    if (isLooping) {
      // Keeps the overshoot so loops do not drift: 2.03 s into a 2 s film becomes 0.03 s.
      time_ = std::fmod(time_, length);
    } else {
      time_ = length;
      playing_ = false;  // the last frame stays on show
      return;
    }
  }
  ShowFrameAt(time_);
}

void VideoPlayer::ShowFrameAt(double t) {
  const long count = static_cast<long>(clip->FrameCount());
  // At 12 frames per second 0.3 s gives 3.6, so frame 3. A time equal to the length gives the
  // frame count itself, which the clamp brings back to the last frame.
  const long index = std::clamp(static_cast<long>(std::floor(t * clip->Fps())), 0L, count - 1);
  if (index == frame_) return;
  frame_ = index;
  // A frame that fails to decode keeps the previous picture rather than flashing an empty one.
  if (auto sprite = clip->FrameSprite(static_cast<size_t>(index))) current_ = std::move(sprite);
  if (current_)
    if (Graphic* g = targetGraphic.Get()) g->SetSprite(current_);
}

void VideoPlayer::OnEnable() {
  if (playOnAwake) Play();
}

// Rewinds as well, so enabling again with playOnAwake starts the film over.
void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::CollectDraw(DrawList& list) {
  if (!current_ || targetGraphic || !owner_) return;
  DrawQuad q;
  q.sprite = current_;
  q.transform = owner_->WorldMatrix();
  q.size = {static_cast<float>(current_->w) / pixelsPerUnit, static_cast<float>(current_->h) / pixelsPerUnit};
  q.sortingOrder = sortingOrder;
  q.depth = owner_->Position().z;
  list.Add(std::move(q));
}

}  // namespace bt
