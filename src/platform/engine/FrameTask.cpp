/*
 * Records on the root of a task chain what it waits for and since when.
 */
#include "platform/engine/FrameTask.h"

#include "platform/engine/Engine.h"

namespace bt {
namespace detail {
double TaskClockNow() { return Engine::Current() ? Engine::Current()->Time() : 0.0; }
unsigned long long TaskFrameNow() { return Engine::Current() ? Engine::Current()->FrameCount() : 0; }

void TaskPromise::WaitAwaiter::await_suspend(std::coroutine_handle<> h) noexcept {
  // The suspended coroutine h may be a nested task, but the wait state belongs to the root, whose
  // leaf then names h.
  TaskPromise* r = self->root;
  r->leaf = h;
  r->wait = kind;
  r->resumeAt = TaskClockNow() + seconds;
  r->waitStamp = TaskPhaseNow();
  r->waitFrame = TaskFrameNow();
}
}  // namespace detail
}  // namespace bt
