/*
 * Holds the process-wide platform pointer; release on install pairs with acquire on read, so
 * readers see a fully built object.
 */
#include "platform/engine/Platform.h"

#include <atomic>

#include "platform/engine/PortablePlatform.h"

namespace bt {
namespace {
std::atomic<Platform*> gInstalled{nullptr};
}  // namespace

Platform& Platform::Get() {
  static PortablePlatform portable;
  Platform* p = gInstalled.load(std::memory_order_acquire);
  return p ? *p : portable;
}

void Platform::Install(Platform* p) { gInstalled.store(p, std::memory_order_release); }

}  // namespace bt
