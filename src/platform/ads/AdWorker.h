#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace bt {

// The ad SDK's own thread: runs posted tasks when their time has come, one at a time, in time order
// (tasks due at the same moment run in the order they were posted).
//
// The clock is either real time or a manual one that only Advance moves; the headless game uses the manual
// clock with its fixed frame time so that ad events land on the same frames on every run. On the manual clock
// tasks run only inside Advance, even those posted between two calls with no delay, so that how fast the
// worker wakes never decides the frame an event lands on.
//
// Without a thread of its own (the browser, where threads need headers many hosts do not send), the due tasks
// run inside Advance, on the caller's thread, in the same order.
class AdWorker {
 public:
  explicit AdWorker(bool manualClock, bool ownThread = true);
  ~AdWorker();
  AdWorker(const AdWorker&) = delete;
  AdWorker& operator=(const AdWorker&) = delete;

  void Post(double delaySeconds, std::function<void()> task);
  // Manual clock: moves it on and waits until every task due by then has run, including tasks those tasks
  // post for the same moment. Does not wait when called from the worker itself or after Stop, and neither
  // wakes nor waits for the worker when nothing is due.
  void Advance(double seconds);
  // Drops the tasks not yet run and joins the thread. Safe to call more than once.
  void Stop();
  bool OnWorkerThread() const { return ownThread_ ? std::this_thread::get_id() == thread_.get_id() : inTask_; }
  std::thread::id ThreadId() const { return thread_.get_id(); }

 private:
  void Run();
  double Now() const;  // with mutex_ held
  bool DueLocked() const;
  bool RunnableLocked() const;  // due, and on the manual clock inside an Advance
  void RunDueInline();

  const bool manual_;
  const bool ownThread_;
  bool inTask_ = false;  // without a thread: a task is running inside Advance
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the worker waits on it
  std::condition_variable idle_;  // Advance waits on it
  std::multimap<double, std::function<void()>> tasks_;
  double manualNow_ = 0;
  std::chrono::steady_clock::time_point start_;
  bool running_ = false;    // a task is being run
  bool advancing_ = false;  // manual clock: an Advance is waiting for the due tasks
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace bt
