/*
 * Plays the states of an AnimatorController on an object, one clip at a time. Tick advances the
 * current state's time, folds completed loops into a count, lets at most one transition fire and
 * then samples the clip. States are started through Enter, which resets the time and notes the
 * frame. triggers_ is indexed like the controller's parameters and bindings_ like its states, so a
 * new controller should come through SetController, which rebuilds both.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(Animator);

namespace {
// Without an engine this stays 0, so once a state is entered Tick sees no new frame and its time
// stands still.
uint64_t FrameNow() {
  Engine* e = Engine::Current();
  return e ? e->FrameCount() : 0;
}
}  // namespace

void Animator::Describe(Schema<Animator>& s) {
  // Goes through the setter so that loading a controller also resizes the triggers and bindings.
  s.Property("controller", &Animator::SetController);
  s.Field("speed", &Animator::speed);
}

// Only the number of bindings is copied: the copy has objects of its own and binds to them when
// first sampled. rest_ is carried over, so a copy made in mid-animation keeps the original's rest
// data.
Animator::Animator(const Animator& o)
    : Component(o),
      controller(o.controller),
      speed(o.speed),
      current_(o.current_),
      time_(o.time_),
      loops_(o.loops_),
      triggers_(o.triggers_),
      bindings_(o.bindings_.size()),
      rest_(o.rest_) {}

// Restarts from scratch even when given the same controller. On an inactive object no state is
// entered yet; OnEnable does that later.
void Animator::SetController(std::shared_ptr<AnimatorController> c) {
  controller = std::move(c);
  current_ = -1;
  time_ = 0;
  loops_ = 0;
  triggers_.assign(controller ? controller->parameters.size() : 0, 0);
  bindings_.assign(controller ? controller->states.size() : 0, ClipBinding{});
  if (controller && IsActiveAndEnabled()) Enter(controller->defaultState, 0);
}

// Enabling again drops pending triggers and restarts at the default state; the earlier position is
// not resumed.
void Animator::OnEnable() {
  if (!controller) return;
  triggers_.assign(controller->parameters.size(), 0);
  Enter(controller->defaultState, 0);
}

// In a looping state whole runs move into loops_: 2.25 with a length of 2 gives time 4.5, then 2
// loops and time 0.5. Other states keep the 4.5, and sampling clamps it.
void Animator::Enter(int state, float normalizedTime) {
  if (!controller || state < 0 || state >= static_cast<int>(controller->states.size())) {
    current_ = -1;  // a graph built in code may have no states or a bad default
    return;
  }
  if (bindings_.size() != controller->states.size()) bindings_.assign(controller->states.size(), ClipBinding{});
  current_ = state;
  loops_ = 0;
  const float len = Length();
  time_ = normalizedTime * len;
  if (len > 0 && time_ >= len && controller->states[static_cast<size_t>(state)].Loops()) {
    loops_ = static_cast<int>(std::floor(time_ / len));
    time_ -= static_cast<float>(loops_) * len;
  }
  enteredFrame_ = FrameNow();
}

const AnimatorStateDef* Animator::CurrentDef() const {
  if (!controller || current_ < 0 || current_ >= static_cast<int>(controller->states.size())) return nullptr;
  return &controller->states[static_cast<size_t>(current_)];
}

float Animator::Length() const {
  const AnimatorStateDef* st = CurrentDef();
  return st && st->clip ? st->clip->length : 0;
}

// A trigger stays set until a transition uses it, ResetTrigger clears it, or the animator is
// enabled again or given a controller. Unknown names are ignored.
void Animator::SetTrigger(std::string_view name) {
  if (!controller) return;
  const int p = controller->FindParameter(name);
  if (p < 0) return;
  if (triggers_.size() < controller->parameters.size()) triggers_.resize(controller->parameters.size(), 0);
  triggers_[static_cast<size_t>(p)] = 1;
}

void Animator::ResetTrigger(std::string_view name) {
  if (!controller) return;
  const int p = controller->FindParameter(name);
  if (p >= 0 && static_cast<size_t>(p) < triggers_.size()) triggers_[static_cast<size_t>(p)] = 0;
}

bool Animator::IsTriggerSet(std::string_view name) const {
  if (!controller) return false;
  const int p = controller->FindParameter(name);
  return p >= 0 && static_cast<size_t>(p) < triggers_.size() && triggers_[static_cast<size_t>(p)];
}

// Switches at once, without looking at transitions or clearing triggers. The new pose appears at
// the next Tick, and an unknown name leaves the current state running.
void Animator::Play(std::string_view stateName, float normalizedTime) {
  if (!controller) return;
  const int s = controller->FindState(stateName);
  if (s >= 0) Enter(s, normalizedTime);
}

bool Animator::HasState(std::string_view stateName) const {
  return controller && controller->FindState(stateName) >= 0;
}

const std::string& Animator::CurrentStateName() const {
  // The result is a reference, so the empty name needs an object that outlives the call.
  static const std::string none;
  const AnimatorStateDef* st = CurrentDef();
  return st ? st->name : none;
}

bool Animator::IsInState(std::string_view stateName) const { return CurrentDef() && CurrentStateName() == stateName; }

float Animator::CurrentNormalizedTime() const {
  if (!CurrentDef()) return 0;
  const float len = Length();
  // A state without a clip has run its course as soon as it has been entered.
  if (len <= 0) return 1;
  // Counts completed loops, so 2 loops and time 0.5 of 2 give 2.25. An exit time above 1 can
  // therefore wait for several runs.
  return static_cast<float>(loops_) + time_ / len;
}

// The returned list is a member refilled by the next call, so copy it to keep it. The weight is 1
// because states are not blended.
const std::vector<AnimatorClipInfo>& Animator::GetCurrentAnimatorClipInfo(int layer) {
  clipInfo_.clear();
  if (const AnimatorStateDef* st = CurrentDef(); layer == 0 && st && st->clip) clipInfo_.push_back({st->clip, 1.0f});
  return clipInfo_;
}

void Animator::Tick(float dt) {
  if (!controller || controller->states.empty()) return;
  if (current_ < 0 || current_ >= static_cast<int>(controller->states.size())) Enter(controller->defaultState, 0);
  if (current_ < 0) return;
  const AnimatorStateDef* st = &controller->states[static_cast<size_t>(current_)];
  // Time does not advance in the frame a state was entered, so its start pose is shown before it
  // moves.
  if (enteredFrame_ != FrameNow()) {
    time_ += dt * speed * st->speed;
    if (!std::isfinite(time_)) time_ = 0;
    const float len = Length();
    if (st->Loops() && len > 0 && (time_ >= len || time_ < 0)) {
      // A very short clip can wrap more times in one frame than an int counts: the count stops at its ends.
      const double runs = std::floor(static_cast<double>(time_) / len);
      // With length 2 and 1 loop done, a time of 4.5 adds 2 runs and leaves 0.5. Playing backward,
      // -0.5 takes one run off and becomes 1.5.
      loops_ = static_cast<int>(std::clamp(loops_ + runs, static_cast<double>(std::numeric_limits<int>::min()),
                                           static_cast<double>(std::numeric_limits<int>::max())));
      time_ = std::fmod(time_, len);
      if (time_ < 0) time_ += len;
    }
  }
  const auto fires = [&](int ti) {
    const AnimatorTransition& tr = controller->transitions[static_cast<size_t>(ti)];
    // An any-state transition does not restart its own target unless toSelf is set; otherwise one
    // without a trigger could hold the state at its start.
    if (tr.from < 0 && !tr.toSelf && tr.to == current_) return false;
    if (tr.trigger >= 0 &&
        (static_cast<size_t>(tr.trigger) >= triggers_.size() || !triggers_[static_cast<size_t>(tr.trigger)]))
      return false;
    // Tested before the trigger is cleared, so a trigger set early waits for the exit time instead
    // of being lost.
    if (tr.hasExitTime && CurrentNormalizedTime() < tr.exitTime) return false;
    if (tr.trigger >= 0) triggers_[static_cast<size_t>(tr.trigger)] = 0;
    Enter(tr.to, 0);
    return true;
  };
  // The first that fires wins: any-state transitions before the state's own.
  [&] {
    for (int ti : controller->AnyStateTransitions())
      if (fires(ti)) return;
    // Stop after the first hit, because Enter has changed current_ and this list belongs to the
    // state just left. The new state's own transitions wait for the next Tick.
    for (int ti : controller->TransitionsFrom(current_))
      if (fires(ti)) return;
  }();
  SampleCurrent();
}

void Animator::SampleCurrent() {
  const AnimatorStateDef* def = CurrentDef();
  if (!def || !def->clip) return;
  const AnimatorStateDef& st = *def;
  if (bindings_.size() != controller->states.size()) bindings_.assign(controller->states.size(), ClipBinding{});
  ClipBinding& b = bindings_[static_cast<size_t>(current_)];
  if (!b.Bound()) {
    // Binds the clips of all unbound states together, before the first Sample moves anything. A
    // clip bound later would meet parts already moved by earlier states.
    for (size_t i = 0; i < bindings_.size(); ++i)
      if (!bindings_[i].Bound() && controller->states[i].clip)
        bindings_[i].Bind(*controller->states[i].clip, GameObject(), rest_);
  }
  const float len = st.clip->length;
  float t = std::clamp(time_, 0.0f, len);
  // Odd runs play backward: with length 2, one loop done and time 0.5, the clip is sampled at 1.5.
  if (st.Loops() && st.clip->wrapMode == WrapMode::PingPong && (loops_ & 1)) t = len - t;
  b.Sample(*st.clip, t);
}

}  // namespace bt
