#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace bt {

// Arguments of the ad events.
struct AdEventArgs {};
struct AdFailedToLoadEventArgs {
  std::string message;
};
struct Reward {
  std::string type;
  double amount = 0;
};

// An event an ad raises ON THE SDK'S THREAD. Subscribing and clearing are safe from any thread. Handlers run
// without a lock held, so they may call the SDK (and subscribe) freely; they must not touch the scene.
template <class Args>
class AdEvent {
 public:
  using Handler = std::function<void(const Args&)>;

  void Subscribe(Handler h) {
    if (!h) return;
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.push_back(std::move(h));
  }
  AdEvent& operator+=(Handler h) {
    Subscribe(std::move(h));
    return *this;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.clear();
  }
  size_t HandlerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handlers_.size();
  }
  // SDK use.
  void Raise(const Args& args) const {
    std::vector<Handler> copy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copy = handlers_;
    }
    for (auto& h : copy) h(args);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Handler> handlers_;
};

}  // namespace bt
