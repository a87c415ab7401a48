#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"

namespace bt {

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
  // Engine seconds at which the earliest timed wait of its tasks is due; infinity when none waits for time.
  double NextResumeAt() const;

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
