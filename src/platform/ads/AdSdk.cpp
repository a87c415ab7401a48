/*
 * Keeps the process's one ad SDK behind a mutex and checks the shape of ad identifiers. Instance
 * hands out its own shared_ptr, so an SDK being replaced or shut down lives on until its last user
 * lets go. Replacement and shutdown both call Stop with the mutex released.
 */
#include "platform/ads/AdSdk.h"

#include <mutex>
#include <string_view>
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
bool IsIdOfForm(const std::string& id, char separator) {
  constexpr std::string_view kPrefix = "ca-app-pub-";
  constexpr size_t kPublisherDigits = 16, kNumberDigits = 10;
  // The length must be 11 + 16 + 1 + 10 = 38, which puts the separator at index 27 and digits
  // everywhere else after the prefix.
  if (id.size() != kPrefix.size() + kPublisherDigits + 1 + kNumberDigits || !id.starts_with(kPrefix)) return false;
  for (size_t i = kPrefix.size(); i < id.size(); ++i) {
    const bool isSeparator = i == kPrefix.size() + kPublisherDigits;
    if (isSeparator ? id[i] != separator : (id[i] < '0' || id[i] > '9')) return false;
  }
  return true;
}
}  // namespace

bool AdSdk::IsAppId(const std::string& id) { return IsIdOfForm(id, '~'); }
bool AdSdk::IsAdUnitId(const std::string& id) { return IsIdOfForm(id, '/'); }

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
