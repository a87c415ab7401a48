#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/FrameTask.h"
#include "platform/engine/Ref.h"

namespace bt {

class SceneObject;
struct TypeInfo;

// Engine systems that advance components each frame, in this order (after the due timed waits).
enum class TickPhase { None = -1, Tween = 0, ClipAnimation, Animator, Particles, Video, Audio, Count };

class Component : public EngineObject {
 public:
  Component() = default;
  Component(const Component& o) : EngineObject(o), enabled_(o.enabled_) {}
  ~Component() override = default;

  SceneObject* GameObject() const { return owner_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled and on an object that is active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // The registered type of this component (name, fields, messages); null for unregistered types.
  virtual const TypeInfo* Type() const { return nullptr; }

  // Engine systems override these; game behaviours use Behaviour's hooks instead.
  virtual TickPhase Phase() const { return TickPhase::None; }
  virtual void Tick(float /*dt*/) {}
  // Called when the component becomes enabled and active, and when it stops being so.
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  // After a copy (instantiate): lets the component fix what it derived from its old owner.
  virtual void OnCloned() {}

 protected:
  friend class SceneObject;
  friend class Engine;
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool destroyed_ = false;
};

struct TaskSlot {
  std::string name;
  FrameTask task;
  bool stopped = false;
  bool running = false;
};

// A game component with lifecycle hooks and frame tasks.
class Behaviour : public Component {
 public:
  Behaviour() = default;
  Behaviour(const Behaviour& o) : Component(o) {}  // tasks are never copied
  ~Behaviour() override;

  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDestroy() {}

  // Starts a task and runs it at once up to its first wait. Does nothing when the object is inactive.
  void StartTask(FrameTask task) { StartTask(std::string(), std::move(task)); }
  void StartTask(std::string name, FrameTask task);
  // Stops every task started under this name, with their nested waits.
  void StopTask(std::string_view name);
  void StopAllTasks();
  size_t RunningTaskCount() const;
  bool IsTaskRunning(std::string_view name) const;

  // Engine use: resumes the tasks waiting for this kind of wait.
  void ResumeTasks(WaitKind kind, double now, unsigned long long phase, unsigned long long frame);
  bool HasTasks() const { return !tasks_.empty(); }

 private:
  friend class Engine;
  void Compact();
  std::vector<std::unique_ptr<TaskSlot>> tasks_;
  int iterating_ = 0;
  bool awoken_ = false;
  bool started_ = false;
  bool taskListed_ = false;
};

}  // namespace bt
