/*
 * Runs the frame loop and owns the scenes, their object trees and the services built on first use.
 * Components register here into flat lists of raw pointers that Step walks by index, while
 * ownership stays with the object tree. Destroying marks things dead and parks them in graveyards.
 * FlushDestroyed, late in the frame, runs the last hooks, clears the flat lists and only then
 * frees memory, so a pointer taken during a frame outlives the hooks that run in it. Anything that
 * adds a new raw pointer list must clear it in Compact.
 */
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "platform/audio/Mixer.h"
#include "platform/engine/Log.h"
#include "platform/engine/Platform.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/TypeRegistry.h"

namespace bt {
namespace {
// Engines nest: each one remembers the engine it displaced in previous_ and puts it back when it
// ends.
Engine* gCurrent = nullptr;
// Only counts up, so a serial is not reused after its engine is gone.
uint64_t gEngines = 0;
}  // namespace

// The phase counter of the current engine, which frame tasks stamp their waits with.
static unsigned long long* gPhase = nullptr;
// 0 stands for no engine, since phase_ starts at 1.
unsigned long long detail::TaskPhaseNow() { return gPhase ? *gPhase : 0; }

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      targetFrameRate_(options_.targetFrameRate),
      random_(options_.seed),
      screenW_(options_.screenWidth),
      screenH_(options_.screenHeight),
      resources_(options_.resourceRoot.empty() ? Resources::DefaultRoot() : options_.resourceRoot) {
  // Must come before any scene is made, so that code reached from here already finds this engine
  // through Current().
  previous_ = gCurrent;
  gCurrent = this;
  serial_ = ++gEngines;
  gPhase = &phase_;
  auto persistent = std::make_unique<Scene>("DontDestroyOnLoad", true);
  persistent_ = persistent.get();
  scenes_.push_back(std::move(persistent));
  NewScene("Untitled");
}

Engine::~Engine() {
  // Free every object while this engine is still the current one, so that destructors can reach it.
  for (auto& s : scenes_)
    for (auto& r : s->roots_) DestroyRecursive(r.get());
  // The roots go through the graveyard, not straight to the scene's destructor, because only
  // FlushDestroyed calls OnDestroy.
  for (auto& s : scenes_) {
    for (auto& r : s->roots_) graveyard_.push_back(std::move(r));
    s->roots_.clear();
  }
  FlushDestroyed();
  scenes_.clear();
  // Assumes engines end in the reverse order of their creation.
  gCurrent = previous_;
  gPhase = gCurrent ? &gCurrent->phase_ : nullptr;
}

Engine& Engine::Get() {
  // For callers that need an engine; those that can do without one use Current() and test for
  // null.
  assert(gCurrent && "no engine");
  return *gCurrent;
}
Engine* Engine::Current() { return gCurrent; }

Prefs& Engine::GetPrefs() {
  // Storage wins over a file when both are set. The choice is made on the first call and then
  // kept.
  if (!prefs_ && options_.prefsStorage) prefs_ = std::make_unique<Prefs>(options_.prefsStorage);
  if (!prefs_) prefs_ = std::make_unique<Prefs>(options_.prefsFile.empty() ? Prefs::DefaultFile() : options_.prefsFile);
  return *prefs_;
}

void Engine::KeepAwake(bool on) {
  // The flag starts true with the host not yet told, so the first KeepAwake(true) still reaches
  // the platform. It is no change, however, and the hook stays silent.
  if (on == keepAwake_ && hostToldAwake_) return;
  const bool changed = on != keepAwake_;
  keepAwake_ = on;
  hostToldAwake_ = true;
  Platform::Get().KeepScreenOn(on);
  if (!changed) return;
  if (keepAwakeHook_) keepAwakeHook_(on);
}

Mixer& Engine::GetMixer() {
  if (!mixer_) {
    mixer_ = std::make_unique<Mixer>(44100);
    mixer_->SetGentle(true);
  }
  return *mixer_;
}

void Engine::RenderAudio(float dt) {
  // Does not create the mixer, so a game that never asks for one skips this work.
  if (!mixer_ || audioRealtime_) return;
  // Whole sample frames per step; the fraction carries over so that the clock never drifts.
  audioCarry_ += static_cast<double>(dt) * mixer_->SampleRate();
  // At 44100 frames a second and dt = 1/64 the sum is 689.0625: 689 frames are rendered and 0.0625
  // is kept, so the sixteenth step renders 690.
  const int frames = static_cast<int>(audioCarry_);
  audioCarry_ -= frames;
  if (frames <= 0) return;
  if (!audioSink_) {  // nobody hears it: the voices move on without being mixed
    mixer_->Advance(frames);
    return;
  }
  // Two floats for each frame, one per channel.
  audioBuffer_.resize(static_cast<size_t>(frames) * 2);
  mixer_->Render(audioBuffer_.data(), frames);
  if (audioSink_) audioSink_(audioBuffer_.data(), frames);
}

float Engine::RealTimeSinceStartup() const {
  // Without a source the answer is the sum of the steps' dt, which makes a run repeatable.
  if (realTime_) return static_cast<float>(realTime_());
  return static_cast<float>(fixedRealTime_);
}

void Engine::SetScreenSize(int w, int h) {
  // At least one pixel each way, so that dividing by the size cannot divide by zero.
  screenW_ = std::max(1, w);
  screenH_ = std::max(1, h);
}

// ---------------------------------------------------------------- scenes and objects

Scene& Engine::NewScene(std::string name) {
  // Null only for the constructor's call. The persistent scene is never active_, so its objects
  // survive.
  if (active_) {
    for (auto& r : active_->roots_) DestroyRecursive(r.get());
    // Taken out before the Scene is erased, or they would be freed at once, without OnDestroy and
    // under the feet of running hooks.
    for (auto& r : active_->roots_) graveyard_.push_back(std::move(r));
    active_->roots_.clear();
    std::erase_if(scenes_, [&](auto& s) { return s.get() == active_; });
  }
  auto scene = std::make_unique<Scene>(std::move(name));
  active_ = scene.get();
  scenes_.push_back(std::move(scene));
  return *active_;
}

SceneObject* Engine::CreateObject(std::string name, SceneObject* parent) {
  auto obj = std::make_unique<SceneObject>(std::move(name));
  SceneObject* raw = obj.get();
  // A parent being destroyed takes no new children; the object becomes a root of the active scene
  // instead. DestroyRecursive relies on this for its loops to end.
  if (parent && !parent->IsGoing()) {
    raw->parent_ = parent;
    raw->scene_ = parent->scene_;
    parent->children_.push_back(std::move(obj));
  } else {
    raw->scene_ = active_;
    active_->roots_.push_back(std::move(obj));
  }
  return raw;
}

void Engine::DestroyRecursive(SceneObject* o) {
  if (o->IsGoing()) return;
  // Set before any hook runs, so a hook that destroys this object again returns at the check
  // above.
  o->going_ = true;
  // A disable hook may add, destroy or move components and objects: walk by index and pointers, never by
  // iterators into the lists it changes. Nothing new joins a going object, so both loops end.
  for (size_t i = 0; i < o->components_.size(); ++i) DestroyComponent(o->components_[i].get());
  std::vector<SceneObject*> children;
  children.reserve(o->children_.size());
  for (auto& ch : o->children_) children.push_back(ch.get());
  // Objects a hook destroyed wait in the graveyard until the frame ends, so these pointers stay valid.
  for (SceneObject* ch : children)
    if (ch->parent_ == o) DestroyRecursive(ch);
  // Last, so handles to the object still work in the disable hooks of its components and children.
  o->MarkDead();
}

void Engine::DestroyComponent(Component* c) {
  if (c->destroyed_) return;
  // Dead before its hook runs, so that a hook destroying it again does nothing.
  const bool wasActive = c->IsActiveAndEnabled();
  c->destroyed_ = true;
  if (wasActive) c->OnDisable();
  c->MarkDead();
  if (auto* b = dynamic_cast<Behaviour*>(c)) b->StopAllTasks();
  // The flat lists still point at this component; Compact has to drop it before its memory goes.
  needsCompact_ = true;
}

void Engine::Destroy(SceneObject* object) {
  if (!object || object->IsDestroyed()) return;
  DestroyRecursive(object);
  // Out of the hierarchy at once; freed at the end of the frame.
  auto take = [&](std::vector<std::unique_ptr<SceneObject>>& list) {
    // Searched only after the hooks have run, since they may have changed the list or the object's
    // parent.
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == object; });
    if (it != list.end()) {
      graveyard_.push_back(std::move(*it));
      list.erase(it);
    }
  };
  if (object->parent_) take(object->parent_->children_);
  else if (object->scene_) take(object->scene_->roots_);
}

void Engine::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  DestroyComponent(component);
  SceneObject* o = component->owner_;
  if (!o) return;
  auto it = std::find_if(o->components_.begin(), o->components_.end(), [&](auto& p) { return p.get() == component; });
  if (it != o->components_.end()) {
    // Kept until the flush, so a component can destroy itself and still finish the method it is
    // in.
    componentGraveyard_.push_back(std::move(*it));
    o->components_.erase(it);
  }
}

void Engine::DontDestroyOnLoad(SceneObject* object) {
  if (!object || object->IsDestroyed()) return;
  // Only whole trees can change scene: called on a child, this moves its topmost ancestor and
  // everything below it.
  SceneObject* root = object;
  while (root->parent_) root = root->parent_;
  if (root->scene_ == persistent_) return;
  auto& list = root->scene_->roots_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == root; });
  if (it == list.end()) return;
  auto owned = std::move(*it);
  list.erase(it);
  root->SetSceneRecursive(persistent_);
  persistent_->roots_.push_back(std::move(owned));
}

// One request is held: a second one in the same frame replaces the first, and an empty name
// cancels it.
void Engine::LoadScene(std::string name) { pendingScene_ = std::move(name); }

bool Engine::LoadSceneNow(const std::string& name) {
  auto file = resources_.Load<Template>("Scenes/" + name);
  // The old scene goes even when the file could not be loaded; the game is then left in an empty
  // scene of that name, and the loaded hook still runs.
  NewScene(name);
  if (!file) {
    Log::Write("scene " + name + ": cannot be loaded");
    if (sceneLoaded_) sceneLoaded_(name);
    return false;
  }
  SceneLoader::BuildScene(*file);
  if (sceneLoaded_) sceneLoaded_(name);
  return true;
}

void Engine::DoSceneLoad() {
  if (pendingScene_.empty()) return;
  // Taken out before loading, so a scene requested while this one is being built is kept for the
  // end of the next frame.
  std::string name = std::move(pendingScene_);
  pendingScene_.clear();
  LoadSceneNow(name);
}

static SceneObject* FindIn(SceneObject* o, const std::function<bool(SceneObject*)>& pred) {
  // An inactive object hides its whole subtree, so whatever is found is active in the hierarchy.
  // The search is depth first, parent before children.
  if (!o->ActiveSelf() || !o->IsAlive()) return nullptr;
  if (pred(o)) return o;
  for (auto& c : o->Children())
    if (auto* f = FindIn(c.get(), pred)) return f;
  return nullptr;
}

SceneObject* Engine::Find(std::string_view name) const {
  // The persistent scene is first in the list, so its objects win when names repeat.
  for (auto& s : scenes_)
    for (auto& r : s->roots_)
      if (auto* f = FindIn(r.get(), [&](SceneObject* o) { return o->name == name; })) return f;
  return nullptr;
}

SceneObject* Engine::FindWithTag(std::string_view tag) const {
  // An empty tag would otherwise match the first untagged object.
  if (tag.empty()) return nullptr;
  for (auto& s : scenes_)
    for (auto& r : s->roots_)
      if (auto* f = FindIn(r.get(), [&](SceneObject* o) { return o->tag == tag; })) return f;
  return nullptr;
}

std::vector<SceneObject*> Engine::FindAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  if (tag.empty()) return out;
  for (auto& s : scenes_)
    for (auto& r : s->roots_)
      r->Walk(
          [&](SceneObject& o) {
            if (o.tag == tag && o.ActiveInHierarchy()) out.push_back(&o);
          },
          false);
  return out;
}

SceneObject* Engine::Instantiate(const Template* tmpl, SceneObject* parent) {
  if (!tmpl) return nullptr;
  return SceneLoader::BuildTemplate(*tmpl, parent);
}

SceneObject* Engine::Instantiate(const SceneObject* original, SceneObject* parent) {
  if (!original || original->IsDestroyed()) return nullptr;
  return SceneLoader::Copy(*original, parent);
}

bool Engine::SendMessage(SceneObject* target, std::string_view message, const MessageArg& arg) {
  if (!target || target->IsDestroyed()) return false;
  // Told of every message to a live target, even one that no component handles.
  if (messageHook_) messageHook_(target, message);
  bool any = false;
  // Copy first: a handler may add or remove components.
  std::vector<Ref<Component>> list;
  for (auto& c : target->components_) list.emplace_back(c.get());
  for (auto& r : list) {
    Component* c = r.Get();
    // An earlier handler may have destroyed this component, so it is checked again just before its
    // turn.
    if (!c || c->destroyed_ || !c->Type()) continue;
    if (const MessageInfo* m = c->Type()->FindMessage(message)) {
      m->call(*c, arg);
      any = true;
    }
  }
  return any;
}

// ---------------------------------------------------------------- registration

void Engine::RegisterComponent(Component* c) {
  // A component can be in both lists: behaviours get Start and Update, and those with a phase get
  // Tick as well.
  if (auto* b = dynamic_cast<Behaviour*>(c)) behaviours_.push_back(b);
  const int phase = static_cast<int>(c->Phase());
  // None is -1 and joins no system. The phase is read only here, so it must not change later.
  if (phase >= 0 && phase < static_cast<int>(TickPhase::Count)) systems_[phase].push_back(c);
}

void Engine::NoteTaskOwner(Behaviour* b) {
  // The flag keeps an owner from being listed, and so resumed, twice in a step.
  if (b->taskListed_) return;
  b->taskListed_ = true;
  taskOwners_.push_back(b);
}

void Engine::BecameActive(Component* c) {
  // While a file is being built, hooks wait until ResumeAwake, when the objects they may look for
  // exist.
  if (awakeSuspended_ > 0) {
    pendingAwake_.push_back(c);
    return;
  }
  if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->awoken_) {
    // Set before the call, so that switching off and on inside Awake does not run it again.
    b->awoken_ = true;
    b->Awake();
    // Awake may have destroyed or disabled its own component; OnEnable must not follow then.
    if (c->destroyed_ || !c->IsActiveAndEnabled()) return;
  }
  c->OnEnable();
}

void Engine::ResumeAwake() {
  // Suspensions nest; only the outermost resume runs the queue.
  if (--awakeSuspended_ > 0) return;
  std::vector<Ref<Component>> list;
  list.reserve(pendingAwake_.size());
  // Handles, because one Awake may destroy a component further down. The queue is emptied first,
  // since these hooks may start another build that fills it again.
  for (Component* c : pendingAwake_) list.emplace_back(c);
  pendingAwake_.clear();
  for (auto& r : list)
    if (Component* c = r.Get(); c && c->IsActiveAndEnabled()) BecameActive(c);
}

void Engine::Compact() {
  // Called only from FlushDestroyed, outside Step's loops, whose indexes would shift if entries
  // were erased under them.
  if (!needsCompact_) return;
  needsCompact_ = false;
  std::erase_if(behaviours_, [](Behaviour* b) { return b->destroyed_; });
  std::erase_if(taskOwners_, [](Behaviour* b) { return b->destroyed_; });
  for (auto& list : systems_) std::erase_if(list, [](Component* c) { return c->destroyed_; });
}

void Engine::FlushDestroyed() {
  if (graveyard_.empty() && componentGraveyard_.empty()) {
    Compact();
    return;
  }
  // OnDestroy hooks may destroy more; loop until nothing is left.
  while (!graveyard_.empty() || !componentGraveyard_.empty()) {
    // Moved into locals, so that whatever the hooks destroy lands in the emptied members and is
    // handled by the next round.
    auto objects = std::move(graveyard_);
    auto comps = std::move(componentGraveyard_);
    graveyard_.clear();
    componentGraveyard_.clear();
    for (auto& o : objects)
      o->Walk([](SceneObject& x) {
        // By index: a hook may still add (dead) components to its object.
        for (size_t i = 0; i < x.components_.size(); ++i)
          if (auto* b = dynamic_cast<Behaviour*>(x.components_[i].get()); b && b->awoken_) b->OnDestroy();
      });
    // A behaviour that never had Awake gets no OnDestroy.
    for (auto& c : comps)
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->awoken_) b->OnDestroy();
    needsCompact_ = true;
    // Must precede the clears below: Compact reads destroyed_ through the raw pointers, so the
    // components must still be in memory.
    Compact();
    objects.clear();
    comps.clear();
  }
}

// ---------------------------------------------------------------- the frame

double Engine::NextTimerIn() const {
  double at = std::numeric_limits<double>::infinity();
  for (Behaviour* b : taskOwners_)
    if (!b->destroyed_ && b->HasTasks()) at = std::min(at, b->NextResumeAt());
  // At time 10 a wait due at 12.5 gives 2.5, and one due at 9 gives 0; with no waits, infinity
  // stays infinity.
  return std::max(0.0, at - time_);
}

void Engine::Step(float dt) {
  // The host learns the starting state on the first frame (a page's wake lock is not on by itself).
  if (!hostToldAwake_) KeepAwake(keepAwake_);
  ++frame_;
  deltaTime_ = dt;
  time_ += dt;
  fixedRealTime_ += dt;

  // 1. input
  input_.BeginFrame();
  if (inputHook_) inputHook_();

  // 2. first-frame hooks; 3. every-frame hooks. Behaviours added during the frame wait for the next one.
  ++phase_;
  // One count serves both loops: a behaviour added by a Start gets neither hook this frame, while
  // one started here is updated in the same frame.
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (!b->destroyed_ && !b->started_ && b->awoken_ && b->IsActiveAndEnabled()) {
      // Set first, so Start runs once whatever it does to its own state.
      b->started_ = true;
      b->Start();
    }
  }
  ++phase_;
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (!b->destroyed_ && b->started_ && b->IsActiveAndEnabled()) b->Update();
  }

  // 4. due timed waits
  ++phase_;
  // The size is read anew each time, so owners listed while tasks resume are visited too.
  for (size_t i = 0; i < taskOwners_.size(); ++i) {
    Behaviour* b = taskOwners_[i];
    if (!b->destroyed_ && b->HasTasks()) b->ResumeTasks(WaitKind::Seconds, time_, phase_, frame_);
  }

  // 5. engine systems
  for (auto& list : systems_) {
    ++phase_;
    // Fixed before the loop: a component added by a Tick is first ticked next frame.
    const size_t m = list.size();
    for (size_t i = 0; i < m; ++i) {
      Component* c = list[i];
      if (!c->destroyed_ && c->IsActiveAndEnabled()) c->Tick(dt);
    }
  }

  RenderAudio(dt);
  if (audioStep_) audioStep_(dt);

  // 6. drawing
  ++phase_;
  if (drawHook_) drawHook_();

  // 7. end-of-frame waits
  ++phase_;
  for (size_t i = 0; i < taskOwners_.size(); ++i) {
    Behaviour* b = taskOwners_[i];
    if (!b->destroyed_ && b->HasTasks()) b->ResumeTasks(WaitKind::EndOfFrame, time_, phase_, frame_);
  }

  // 8. the requested scene load
  ++phase_;
  // Before the flush, so the old scene's objects are freed in this same frame.
  DoSceneLoad();

  // 9. free what was destroyed; forget owners without tasks
  FlushDestroyed();
  std::erase_if(taskOwners_, [](Behaviour* b) {
    if (b->HasTasks()) return false;
    // Lets NoteTaskOwner list the behaviour again when it starts another task.
    b->taskListed_ = false;
    return true;
  });
}

}  // namespace bt
