/*
 * Plays a character's animation clips by state and runs its falling asleep and stirring, with a
 * bubble effect beside them. Init gathers the sprites and starts idle; SetPlay, SetSleep and
 * AwakeAnimal set state and start the matching clip. Update waits for that clip to end and picks
 * what follows: a stop when isPlay is off, sleep after SLEEPY or AMOUNT, otherwise idle. One task
 * throws in idle2 at random and another triggers bubbles during sleep.
 */
#include "animals/AnimationController.h"

#include "core/GameEnvironment.h"
#include "core/IEnumeratorTimer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Template.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(AnimationController);

void AnimationController::Describe(Schema<AnimationController>& s) {
  s.Field("list_childSp", &AnimationController::list_childSp);
  s.Field("sorting", &AnimationController::sorting);
  s.Field("trans_center", &AnimationController::trans_center);
  s.Field("ani", &AnimationController::ani);
  s.Field("mat_main", &AnimationController::mat_main);
  s.Field("state", &AnimationController::state);
  s.Field("zzzPos", &AnimationController::zzzPos);
  s.Field("sleepEffect", &AnimationController::sleepEffect);
  s.Field("aniSpeed", &AnimationController::aniSpeed);
  s.Field("pauseSpeed", &AnimationController::pauseSpeed);
  s.Field("pauseIdle2", &AnimationController::pauseIdle2);
  s.Field("isPlay", &AnimationController::isPlay);
  s.Field("isIdle2", &AnimationController::isIdle2);
  s.Field("index", &AnimationController::index);
  s.Field("sleepMark", &AnimationController::sleepMark);
  s.Message("SetSleep", &AnimationController::SetSleep);
  s.Message("AwakeAnimal", &AnimationController::AwakeAnimal);
  s.Message("SetStop", &AnimationController::SetStop);
  s.Message("SetPause", &AnimationController::SetPause);
  s.Message("SetIsIdle2", &AnimationController::SetIsIdle2);
  s.Message("SetSpeed", &AnimationController::SetSpeed);
  s.Message("SetLayerOther", &AnimationController::SetLayerOther);
}

// These are the names the clips are looked up by. DANCE maps to "rhythm" and AMOUNT to "aMoment",
// so they cannot be derived from the enumerators.
std::string_view AnimationController::GetName(State _state) {
  switch (_state) {
    case State::IDLE: return "idle";
    case State::IDLE2: return "idle2";
    case State::SAD: return "sad";
    case State::HAPPY: return "happy";
    case State::HI: return "hi";
    case State::DANCE: return "rhythm";
    case State::SLEEPY: return "sleepy";
    case State::SLEEP: return "sleep";
    case State::AMOUNT: return "aMoment";
  }
  return "idle";
}

// Looks the nine clips up by name when the animation component or its version changes, and
// otherwise returns the kept pointers, which spares Update the lookups every frame. A missing clip
// leaves a null entry, so callers test for it. AMOUNT must stay the last State: one after it would
// index past the array.
const std::array<AnimationState*, 9>& AnimationController::States() const {
  static_assert(static_cast<int>(State::AMOUNT) + 1 == 9);
  ClipAnimation* a = ani.Get();
  if (a != statesOf_ || (a && a->StatesVersion() != statesVersion_)) {
    statesOf_ = a;
    statesVersion_ = a ? a->StatesVersion() : 0;
    for (int i = 0; i < 9; ++i)
      states_[static_cast<size_t>(i)] = a ? a->GetState(GetName(static_cast<State>(i))) : nullptr;
  }
  return states_;
}

AnimationState* AnimationController::StateOf(State s) const { return States()[static_cast<size_t>(s)]; }

void AnimationController::PlayAsDefault(State s) {
  if (ClipAnimation* a = ani.Get()) {
    a->SetDefaultClip(std::string(GetName(s)));
    a->Play();
  }
}

// Fills in just what is still missing, so it can be called repeatedly and keeps a stored renderer
// list.
void AnimationController::GetSpriteList() {
  SceneObject* self = GameObject();
  if (!self) return;
  // The character's own active descendants, whatever its parents (a parked character gathers the same), and
  // never its sleep mark.
  auto walkActive = [this, self](auto&& fn) {
    // Read afresh on each walk, so the search for zzzPos also skips a mark made a moment earlier.
    SceneObject* mark = sleepMark.Get();
    auto rec = [&fn, mark](auto&& me, SceneObject* o) -> void {
      fn(*o);
      // An inactive child is skipped with its whole subtree. The root itself is visited without
      // that test.
      for (size_t i = 0; i < o->ChildCount(); ++i)
        if (SceneObject* c = o->Child(i); c->ActiveSelf() && c != mark) me(me, c);
    };
    rec(rec, self);
  };
  if (list_childSp.empty()) {
    walkActive([this](SceneObject& o) {
      std::vector<SpriteRenderer*> found;
      o.GetComponents(found);
      for (SpriteRenderer* r : found) list_childSp.emplace_back(r);
    });
  }
  // One sleep mark per character, even when the template stores its renderer list or has no sprites at all.
  // Taken after the renderers, so that the character's colour and material never reach the mark.
  if (!sleepMark) {
    auto tmpl = Engine::Get().GetResources().Load<Template>(kSleepMarkPath);
    if (SceneObject* made = Engine::Get().Instantiate(tmpl.get())) {
      made->SetLocalScale(Vec3(1, 1, 1));
      made->SetParent(self, true);
      sleepMark = made;
      sleepEffect = made->GetComponent<Animator>();
    }
  }
  if (!zzzPos) {
    SceneObject* found = nullptr;
    walkActive([&found](SceneObject& o) {
      // The first match wins, parents before their children. Without a match zzzPos stays null and
      // Update leaves the mark where it is.
      if (!found && o.name == kZzzPosName) found = &o;
    });
    zzzPos = found;
  }
}

void AnimationController::Init(std::shared_ptr<Material> _mat) {
  state = State::IDLE;
  isPlay = false;
  GetSpriteList();
  if (_mat) {
    mat_main = std::move(_mat);
    for (auto& r : list_childSp)
      if (r) r->SetMaterial(mat_main);
  }
  if (ClipAnimation* a = ani.Get()) {
    a->SetDefaultClip(std::string(GetName(State::IDLE)));
    if (AnimationState* idle = a->GetState(GetName(State::IDLE))) {
      idle->speed = 0;
      idle->time = 0;
    }
    a->Play();
  }
}

// _isOnce turns isPlay off, so when the clip ends Update stops the character instead of going on
// with idle.
void AnimationController::SetPlay(State _state, bool _isOnce) {
  isPlay = !_isOnce;
  if (ClipAnimation* a = ani.Get()) {
    if (AnimationState* s = StateOf(_state)) s->speed = aniSpeed;
    if (_state == state) a->Play(GetName(_state));
    else PlayAsDefault(_state);
  }
  state = _state;
  // A one-off leaves the random idle task waiting; that task tests isPlay and does not interrupt
  // it.
  if (_isOnce) return;
  // The old wait ends before a new one starts, so repeated calls do not pile up idle2 tasks.
  StopAllTasks();
  SceneObject* self = GameObject();
  SceneObject* parent = self ? self->Parent() : nullptr;
  // A character at the root of its scene has no parent to hold it back.
  if (self && self->ActiveSelf() && (!parent || parent->ActiveSelf())) StartTask(RandomIdle2Play());
}

void AnimationController::SetStop(bool _reset) {
  isPlay = false;
  StopAllTasks();
  ClipAnimation* a = ani.Get();
  if (!a) return;
  if (_reset) {
    if (AnimationState* idle = StateOf(State::IDLE)) idle->speed = 0;
    a->Play(GetName(State::IDLE));
  } else {
    a->Stop();
  }
}

void AnimationController::SetSleep() {
  // Update tests isPlay before the sleep states; left false, the end of the sleepy clip would lead
  // to SetStop instead of SLEEP.
  isPlay = true;
  if (AnimationState* s = StateOf(State::SLEEPY)) s->speed = aniSpeed;
  PlayAsDefault(State::SLEEPY);
  state = State::SLEEPY;
  StopAllTasks();
}

// Stirs a sleeping character for one clip. When it ends, Update sees AMOUNT and, with isPlay still
// set, puts the character back to SLEEP.
void AnimationController::AwakeAnimal() {
  if (state != State::SLEEP) return;
  StopTask("SleepBubble");
  state = State::AMOUNT;
  if (AnimationState* s = StateOf(State::AMOUNT)) s->speed = aniSpeed;
  PlayAsDefault(State::AMOUNT);
  Animator* effect = sleepEffect.Get();
  if (!effect) return;
  // Clears a start that the effect has not yet acted on, which could otherwise begin the bubbles
  // after the waking.
  effect->ResetTrigger("isStart");
  const auto& clips = effect->GetCurrentAnimatorClipInfo(0);
  if (clips.empty() || !clips.front().clip) return;
  const std::string& playing = clips.front().Name();
  // A bubble on screen gets its own waking clip; from other clips the effect goes to Idle.
  if (playing == "SleepBubble" || playing == "SleepBubblePop") effect->Play("AwakeBubble");
  else effect->Play("Idle");
}

void AnimationController::SetPause(bool b) {
  AnimationState* s = StateOf(state);
  if (b) {
    pauseIdle2 = isIdle2;
    isIdle2 = false;
    if (s) {
      pauseSpeed = s->speed;
      s->speed = 0;
    }
  } else {
    isIdle2 = pauseIdle2;
    if (s) s->speed = pauseSpeed;
  }
}

// A clip at speed 0 counts as not playing, so a frozen game reports false. Without an animation
// component StateOf gives null, so ani is not dereferenced.
bool AnimationController::GetIsPlay() const {
  const AnimationState* s = StateOf(state);
  if (!s || s->speed <= 0) return false;
  return ani->IsPlaying(GetName(state));
}

void AnimationController::SetLayerOther(int32_t _num) {
  if (SortingGroup* g = sorting.Get()) g->SetSortingOrder(_num);
}

// Gathers the renderers first, so it works before Init; SetColor uses the list as it stands.
void AnimationController::SetMask(MaskInteraction _mi) {
  GetSpriteList();
  for (auto& r : list_childSp)
    if (r) r->SetMaskInteraction(_mi);
}

void AnimationController::SetColor(Color _color) {
  for (auto& r : list_childSp)
    if (r) r->SetColor(_color);
}

void AnimationController::Update() {
  ClipAnimation* a = ani.Get();
  if (a) {
    // The time scale acts as a switch here: 0.5 still gives the full aniSpeed, 0 gives 0. Speeds
    // set elsewhere last until this runs.
    const float speed = GameEnvironment::Instance().timeScale > 0 ? aniSpeed : 0.0f;
    // Every state's clip, so that a template missing one clip still freezes and follows the speed in all others.
    for (AnimationState* s : States())
      if (s) s->speed = speed;
  }
  // The mark hangs from the character's root, so it is moved to zzzPos each frame, also while a
  // clip plays.
  if (SceneObject* mark = sleepMark.Get(); mark && zzzPos) mark->SetPosition(zzzPos->Position());
  if (!a || a->IsPlaying()) return;
  if (!isPlay) {
    SetStop(true);
    return;
  }
  if (state == State::SLEEPY || state == State::AMOUNT) {
    state = State::SLEEP;
    PlayAsDefault(State::SLEEP);
    if (Animator* effect = sleepEffect.Get()) effect->SetTrigger("isStart");
    // Started under a name so that AwakeAnimal can stop this task alone.
    StartTask("SleepBubble", SleepBubble());
    return;
  }
  // IDLE2 ends here and returns to idle with a new random wait. SLEEP would too, so its clip has
  // to loop for the sleep to last.
  SetPlay(State::IDLE, false);
}

FrameTask AnimationController::RandomIdle2Play() {
  for (;;) {
    const int seconds = Engine::Get().Rng().Range(5, 10);
    IEnumeratorTimer* timer = IEnumeratorTimer::Instance();
    if (!timer) co_return;
    co_await timer->Timer(static_cast<float>(seconds));
    // Tested after the wait, since the state may have changed meanwhile: a character that is HAPPY
    // by then is left alone and another wait is drawn.
    if (isIdle2 && isPlay && state == State::IDLE) {
      // SetPlay has replaced this task with a fresh one.
      SetPlay(State::IDLE2, false);
      co_return;
    }
  }
}

// Counts frame time down from a random 20 to 60 s. From 20 at 0.25 s a frame, t is 0 after 80
// frames and the trigger fires on the 81st, when t is -0.25; the remainder is dropped and a new
// wait drawn. The task ends once the mark is gone.
FrameTask AnimationController::SleepBubble() {
  float t = Engine::Get().Rng().Range(20.0f, 60.0f);
  for (;;) {
    if (!sleepMark) co_return;
    t -= Engine::Get().DeltaTime();
    if (t < 0) {
      t = Engine::Get().Rng().Range(20.0f, 60.0f);
      if (Animator* effect = sleepEffect.Get()) effect->SetTrigger("isBubble");
    }
    co_await EndOfFrame();
  }
}

}  // namespace bt
