#include "platform/ads/AdSdk.h"

#include <mutex>
#include <utility>

namespace bt {
namespace {
std::mutex& InstanceMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<AdSdk>& InstanceRef() {
  static std::shared_ptr<AdSdk> sdk;
  return sdk;
}
}  // namespace

std::shared_ptr<AdSdk> AdSdk::Instance() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  return InstanceRef();
}

void AdSdk::SetInstance(std::shared_ptr<AdSdk> sdk) {
  std::shared_ptr<AdSdk> old;
  {
    std::lock_guard<std::mutex> lock(InstanceMutex());
    old = std::exchange(InstanceRef(), std::move(sdk));
  }
  // Outside the lock: its last handlers may still ask for the instance while it stops.
  if (old) old->Stop();
}

void AdSdk::Shutdown() {
  if (auto sdk = Instance()) sdk->Stop();
}

}  // namespace bt
