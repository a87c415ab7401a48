/*
 * Plays named clips by keeping one state for each and, on every tick, advancing and applying those
 * that are playing. Play only marks a state and notes the frame; Tick moves its time, and
 * SampleState binds the clip if needed and poses the objects. The name index stores positions in
 * the state list, so the two must change together.
 */
#include "platform/anim/ClipAnimation.h"

#include <atomic>

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(ClipAnimation);

namespace {
uint64_t FrameNow() {
  Engine* e = Engine::Current();
  return e ? e->FrameCount() : 0;
}
}  // namespace

void ClipAnimation::Describe(Schema<ClipAnimation>& s) {
  s.Property("clips", &ClipAnimation::SetClips);
  // Only the name is stored and Play looks it up later, so it does not matter whether the clips or
  // the default are read first.
  s.Property("defaultClip", &ClipAnimation::SetDefaultClip);
  s.Field("playAutomatically", &ClipAnimation::playAutomatically);
  s.Message("Play", &ClipAnimation::PlayDefaultClip);
  s.Message("Stop", static_cast<void (ClipAnimation::*)()>(&ClipAnimation::Stop));
}

// The version is not copied, so its default initializer gives the copy a number of its own. States
// are copied in order, which keeps the copied index valid.
ClipAnimation::ClipAnimation(const ClipAnimation& o)
    : Component(o),
      playAutomatically(o.playAutomatically),
      index_(o.index_),
      defaultClip_(o.defaultClip_),
      rest_(o.rest_) {
  // Bindings point into the original's hierarchy; the copy binds its own on first use.
  states_.reserve(o.states_.size());
  for (auto& s : o.states_) states_.push_back(std::make_unique<AnimationState>(*s));
}

// One counter serves all components, so no two of them share a version.
uint64_t ClipAnimation::NextVersion() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

void ClipAnimation::SetClips(std::vector<std::shared_ptr<AnimationClip>> clips) {
  // Clearing destroys the states, so pointers to them die here. The version changes even when the
  // new list is empty.
  version_ = NextVersion();
  states_.clear();
  index_.clear();
  for (auto& c : clips) AddClip(std::move(c));
}

void ClipAnimation::AddClip(std::shared_ptr<AnimationClip> clip) {
  if (!clip) return;
  // Copied first, because the clip is moved away in the call that needs its name.
  std::string name = clip->name;
  AddClip(std::move(clip), std::move(name));
}

void ClipAnimation::AddClip(std::shared_ptr<AnimationClip> clip, std::string name) {
  if (!clip) return;
  if (auto it = index_.find(name); it != index_.end()) {
    // Replaced in place: callers may hold the state.
    AnimationState& s = *states_[it->second];
    s.clip_ = std::move(clip);
    // The old targets match the old clip's curves one by one, so the next sample must bind again.
    // Time, speed and playing flag carry over, and the version stays because the pointer is still
    // good.
    s.binding_.Clear();
    return;
  }
  // The size before the push is the new state's position; the name is copied here and moved only
  // afterwards.
  index_.emplace(name, states_.size());
  states_.push_back(std::make_unique<AnimationState>(std::move(name), std::move(clip)));
  version_ = NextVersion();
}

AnimationState* ClipAnimation::GetState(std::string_view name) {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : states_[it->second].get();
}

const AnimationState* ClipAnimation::GetState(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : states_[it->second].get();
}

std::shared_ptr<AnimationClip> ClipAnimation::GetClip(std::string_view name) const {
  const AnimationState* s = GetState(name);
  return s ? s->Clip() : nullptr;
}

bool ClipAnimation::Play() { return Play(defaultClip_); }

bool ClipAnimation::Play(std::string_view name) {
  AnimationState* target = GetState(name);
  if (!target) return false;
  for (auto& s : states_)
    if (s.get() != target && s->playing_) {
      s->playing_ = false;
      s->time = 0;
    }
  if (!target->playing_) {
    target->playing_ = true;
    // Tick compares this with its own frame to show the clip's start time first. A clip already
    // playing keeps its old value and its time.
    target->startFrame_ = FrameNow();
  }
  return true;
}

void ClipAnimation::Stop() {
  for (auto& s : states_) {
    s->playing_ = false;
    s->time = 0;
  }
}

void ClipAnimation::Stop(std::string_view name) {
  if (AnimationState* s = GetState(name)) {
    s->playing_ = false;
    s->time = 0;
  }
}

bool ClipAnimation::IsPlaying() const {
  for (auto& s : states_)
    if (s->playing_) return true;
  return false;
}

bool ClipAnimation::IsPlaying(std::string_view name) const {
  const AnimationState* s = GetState(name);
  return s && s->playing_;
}

void ClipAnimation::OnEnable() {
  if (playAutomatically && !IsPlaying()) Play();
}

// Recorded rest poses are kept, so a path already seen does not take the current, perhaps
// animated, pose as its rest.
void ClipAnimation::Rebind() {
  for (auto& s : states_) s->binding_.Clear();
}

void ClipAnimation::SampleState(AnimationState& s) {
  if (!s.binding_.Bound()) {
    // Every clip binds before any of them moves a part, so that all take the same rest pose.
    for (auto& other : states_)
      if (!other->binding_.Bound()) other->binding_.Bind(*other->clip_, GameObject(), rest_);
  }
  bool ended = false;
  const float t = AnimationClip::WrapTime(s.time, s.clip_->length, s.EffectiveWrapMode(), &ended);
  // Applied before the reset below, so a clip that ends leaves its final pose showing.
  s.binding_.Sample(*s.clip_, t);
  if (ended) {
    s.playing_ = false;
    s.time = 0;
  }
}

void ClipAnimation::Sample() {
  for (auto& s : states_)
    if (s->playing_) SampleState(*s);
}

void ClipAnimation::Tick(float dt) {
  const uint64_t frame = FrameNow();
  for (auto& p : states_) {
    AnimationState& s = *p;
    if (!s.playing_) continue;
    if (s.startFrame_ != frame) s.time += dt * s.speed;
    // Looping time stays within a cycle, so that a character left idling for hours keeps its precision.
    const float len = s.clip_->length;
    const WrapMode mode = s.EffectiveWrapMode();
    // Length 2 and time 5 give 5 - 2 * 2 = 1; time -0.5, from a negative speed, gives 1.5. The
    // length test prevents a division by zero.
    if (len > 0 && mode == WrapMode::Loop && (s.time >= len || s.time < 0)) s.time -= std::floor(s.time / len) * len;
    // A full cycle runs there and back, so it is twice the length: length 2 and time 9 give 9 - 2
    // * 4 = 1.
    if (len > 0 && mode == WrapMode::PingPong && (s.time >= 2 * len || s.time < 0))
      s.time -= std::floor(s.time / (2 * len)) * 2 * len;
    SampleState(s);
  }
}

}  // namespace bt
