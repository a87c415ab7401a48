#pragma once
#include "platform/engine/Coroutine.h"
#include <exception>
#include <string>
#include <utility>

namespace bt {

class Behaviour;

enum class WaitKind { None, Seconds, EndOfFrame };

// Awaitables for use inside a frame task.
struct Seconds {
  double seconds;
  explicit Seconds(double s) : seconds(s) {}
};
struct EndOfFrame {};

namespace detail {
struct TaskPromise;
}

// A frame task: a coroutine that a behaviour runs step by step across frames.
// Inside one: `co_await Seconds(1.5)`, `co_await EndOfFrame()`, or `co_await otherTask` (a nested wait).
class FrameTask {
 public:
  using promise_type = detail::TaskPromise;
  using Handle = std::coroutine_handle<promise_type>;

  FrameTask() = default;
  explicit FrameTask(Handle h) : h_(h) {}
  FrameTask(FrameTask&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  FrameTask& operator=(FrameTask&& o) noexcept {
    if (this != &o) {
      Destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  FrameTask(const FrameTask&) = delete;
  FrameTask& operator=(const FrameTask&) = delete;
  ~FrameTask() { Destroy(); }

  bool Valid() const { return static_cast<bool>(h_); }
  bool Done() const { return !h_ || h_.done(); }
  Handle GetHandle() const { return h_; }

  // Nested wait: runs the inner task at once; the caller goes on in the same step if it ends without waiting.
  struct NestedAwaiter {
    FrameTask& inner;
    bool await_ready() const noexcept { return inner.Done(); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> outer) noexcept;
    void await_resume() const noexcept {}
  };
  NestedAwaiter operator co_await() & { return NestedAwaiter{*this}; }
  NestedAwaiter operator co_await() && { return NestedAwaiter{*this}; }

 private:
  void Destroy() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

namespace detail {

struct TaskPromise {
  // The root of a chain of nested tasks records which coroutine is waiting, and for what.
  TaskPromise* root = this;
  std::coroutine_handle<> continuation;  // the outer task of a nested wait
  std::coroutine_handle<> leaf;          // root only: the innermost suspended coroutine
  WaitKind wait = WaitKind::None;        // root only
  double resumeAt = 0;                   // root only, engine seconds
  unsigned long long waitStamp = 0;      // root only: phase in which the wait began
  unsigned long long waitFrame = 0;      // root only: frame in which the wait began
  bool syncStart = false;                // set while a nested task runs its first step inside the outer await

  FrameTask get_return_object() { return FrameTask(FrameTask::Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(FrameTask::Handle h) noexcept {
      auto& p = h.promise();
      if (p.continuation && !p.syncStart) return p.continuation;
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { std::terminate(); }

  struct WaitAwaiter {
    TaskPromise* self;
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept;
    void await_resume() const noexcept {}
  };
  WaitAwaiter await_transform(Seconds s) { return WaitAwaiter{this, WaitKind::Seconds, s.seconds}; }
  WaitAwaiter await_transform(EndOfFrame) { return WaitAwaiter{this, WaitKind::EndOfFrame, 0}; }
  FrameTask::NestedAwaiter await_transform(FrameTask& t) { return FrameTask::NestedAwaiter{t}; }
  FrameTask::NestedAwaiter await_transform(FrameTask&& t) { return FrameTask::NestedAwaiter{t}; }
};

// The clock and phase counter a wait is recorded against; set by the engine.
double TaskClockNow();
unsigned long long TaskPhaseNow();
unsigned long long TaskFrameNow();

}  // namespace detail

template <class P>
bool FrameTask::NestedAwaiter::await_suspend(std::coroutine_handle<P> outer) noexcept {
  auto& ip = inner.h_.promise();
  ip.root = outer.promise().root;
  ip.continuation = outer;
  ip.syncStart = true;
  inner.h_.resume();
  ip.syncStart = false;
  // Ended without waiting: the outer task goes straight on.
  return !inner.h_.done();
}

}  // namespace bt
