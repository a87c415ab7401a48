/*
 * Runs a behaviour's coroutines: StartTask runs one to its first wait, and ResumeTasks continues
 * those whose wait is due. Task code may start or stop tasks meanwhile, so stopping only marks a
 * slot, and Compact removes it once no walk is under way.
 */
#include "platform/engine/Behaviour.h"

#include <algorithm>
#include <limits>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace bt {

Behaviour::~Behaviour() {
  // Frames of tasks are destroyed with the slots; nothing of them runs again.
  tasks_.clear();
}

void Behaviour::StartTask(std::string name, FrameTask task) {
  if (!task.Valid() || destroyed_ || !owner_ || !owner_->ActiveInHierarchy()) return;
  if (auto* e = Engine::Current()) e->NoteTaskOwner(this);
  auto slot = std::make_unique<TaskSlot>();
  slot->name = std::move(name);
  slot->task = std::move(task);
  // Slots live on the heap, so this pointer holds even if the task starts others and tasks_
  // reallocates.
  TaskSlot* s = slot.get();
  tasks_.push_back(std::move(slot));
  ++iterating_;
  s->running = true;
  s->task.GetHandle().resume();
  s->running = false;
  --iterating_;
  Compact();
}

void Behaviour::StopTask(std::string_view name) {
  for (auto& s : tasks_)
    if (s->name == name) s->stopped = true;
  Compact();
}

void Behaviour::StopAllTasks() {
  for (auto& s : tasks_) s->stopped = true;
  Compact();
}

size_t Behaviour::RunningTaskCount() const {
  return static_cast<size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](auto& s) { return !s->stopped && !s->task.Done(); }));
}

bool Behaviour::IsTaskRunning(std::string_view name) const {
  return std::any_of(tasks_.begin(), tasks_.end(),
                     [&](auto& s) { return s->name == name && !s->stopped && !s->task.Done(); });
}

void Behaviour::Compact() {
  // Erasing during a walk would shift the indices ResumeTasks uses; the outermost call compacts
  // when the count returns to 0.
  if (iterating_ > 0) return;
  // A slot whose coroutine is on the stack right now is removed later, once it has returned control.
  std::erase_if(tasks_,
                [](const std::unique_ptr<TaskSlot>& s) { return !s->running && (s->stopped || s->task.Done()); });
}

void Behaviour::ResumeTasks(WaitKind kind, double now, unsigned long long phase, unsigned long long frame) {
  ++iterating_;
  // The count is taken first, so tasks started during this pass are not visited in it.
  const size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    TaskSlot* s = tasks_[i].get();
    if (s->stopped || s->running || s->task.Done()) continue;
    auto& p = s->task.GetHandle().promise();
    // A wait stamped in this phase or later is left for another pass, so a looping task cannot
    // resume twice in one.
    if (p.wait != kind || p.waitStamp >= phase) continue;
    // Timed waits also need a later frame: one due at 2.5 s stays at 2.4 s, and even a zero wait
    // lasts until the next frame.
    if (kind == WaitKind::Seconds && (p.waitFrame >= frame || now < p.resumeAt)) continue;
    // Cleared before resuming, so that a new wait set by the coroutine is not overwritten.
    p.wait = WaitKind::None;
    s->running = true;
    p.leaf.resume();
    s->running = false;
    if (destroyed_) break;
  }
  --iterating_;
  Compact();
}

double Behaviour::NextResumeAt() const {
  double at = std::numeric_limits<double>::infinity();
  for (auto& s : tasks_) {
    if (s->stopped || s->task.Done()) continue;
    auto& p = s->task.GetHandle().promise();
    if (p.wait == WaitKind::Seconds) at = std::min(at, p.resumeAt);
  }
  return at;
}

}  // namespace bt
