#pragma once
#include "platform/engine/Platform.h"

namespace bt {

// The desktop host through SDL: SDL's preference folder, SDL_OpenURL, the performance counter, the screensaver.
class SdlPlatform : public Platform {
 public:
  std::filesystem::path UserDataFolder() override;
  bool OpenLink(const std::string& url, std::string* error) override;
  double Seconds() override;
  unsigned long long Entropy() override;
  void KeepScreenOn(bool on) override;
};

}  // namespace bt
