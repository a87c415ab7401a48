#include "platform/engine/PortablePlatform.h"

#include <chrono>
#include <cstdlib>

namespace bt {

std::filesystem::path PortablePlatform::UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The same folder the desktop backend picks on Linux, so that either finds the player's settings.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "bedtime" / "bedtime";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::filesystem::path(home) / ".local" / "share" / "bedtime" / "bedtime";
}

bool PortablePlatform::OpenLink(const std::string&, std::string* error) {
  if (error) *error = "this build cannot open links";
  return false;
}

double PortablePlatform::Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

unsigned long long PortablePlatform::Entropy() {
  return static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace bt
