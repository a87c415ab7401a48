#include "platform/ads/AdWorker.h"

#include <algorithm>
#include <cmath>

namespace bt {

AdWorker::AdWorker(bool manualClock, bool ownThread)
    : manual_(manualClock), ownThread_(ownThread), start_(std::chrono::steady_clock::now()) {
  if (ownThread_) thread_ = std::thread([this] { Run(); });
}

AdWorker::~AdWorker() {
  Stop();
  // Only when a task dropped the last owner of its own SDK: nothing can join from here.
  if (thread_.joinable()) thread_.detach();
}

double AdWorker::Now() const {
  if (manual_) return manualNow_;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool AdWorker::DueLocked() const { return !tasks_.empty() && tasks_.begin()->first <= Now(); }

bool AdWorker::RunnableLocked() const { return DueLocked() && (!manual_ || advancing_); }

void AdWorker::Post(double delaySeconds, std::function<void()> task) {
  if (!std::isfinite(delaySeconds) || delaySeconds < 0) delaySeconds = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    tasks_.emplace(Now() + delaySeconds, std::move(task));
  }
  wake_.notify_one();
}

void AdWorker::Advance(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ownThread_) {
    if (stopping_) return;
    if (manual_ && std::isfinite(seconds) && seconds > 0) manualNow_ += seconds;
    lock.unlock();
    if (!inTask_) RunDueInline();
    return;
  }
  if (!manual_ || stopping_) return;
  if (std::isfinite(seconds) && seconds > 0) manualNow_ += seconds;
  if (OnWorkerThread()) return;
  // Nothing due: the worker sleeps on, and the frame does not wait for it.
  if (!running_ && !DueLocked()) return;
  advancing_ = true;
  wake_.notify_one();
  idle_.wait(lock, [this] { return stopping_ || (!running_ && !DueLocked()); });
  advancing_ = false;
}

void AdWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  idle_.notify_all();
  // A task that stops its own SDK cannot join itself; the destructor's call (elsewhere) joins.
  if (thread_.joinable() && !OnWorkerThread()) thread_.join();
}

void AdWorker::RunDueInline() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && DueLocked()) {
    {
      auto node = tasks_.extract(tasks_.begin());
      inTask_ = true;
      lock.unlock();
      node.mapped()();
    }
    lock.lock();
    inTask_ = false;
  }
}

void AdWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (RunnableLocked()) {
      {
        // The task and its captures die here, outside the lock.
        auto node = tasks_.extract(tasks_.begin());
        running_ = true;
        lock.unlock();
        node.mapped()();
      }
      lock.lock();
      running_ = false;
      continue;
    }
    idle_.notify_all();
    if (manual_ || tasks_.empty()) {
      wake_.wait(lock);
    } else {
      const double wait = tasks_.begin()->first - Now();
      wake_.wait_for(lock, std::chrono::duration<double>(std::max(wait, 0.0)));
    }
  }
  idle_.notify_all();
}

}  // namespace bt
