#pragma once
#include "platform/engine/Platform.h"

namespace bt {

// The browser as host: no data folder (the preferences live in localStorage, see WebStorage), links in a new
// tab, the page's monotonic clock, the screen kept lit through the browser's wake lock.
class WebPlatform : public Platform {
 public:
  std::filesystem::path UserDataFolder() override { return {}; }
  bool OpenLink(const std::string& url, std::string* error) override;
  double Seconds() override;
  unsigned long long Entropy() override;
  // The Screen Wake Lock where the browser has it (web/loader.js asks again whenever the page is shown).
  void KeepScreenOn(bool on) override;
};

}  // namespace bt
