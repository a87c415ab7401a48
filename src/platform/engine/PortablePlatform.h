#pragma once
#include <filesystem>
#include <string>

#include "platform/engine/Platform.h"

namespace bt {

// No host services: the data folder "bedtime/bedtime" under $XDG_DATA_HOME (or ~/.local/share), links not
// opened, the steady clock.
class PortablePlatform : public Platform {
 public:
  std::filesystem::path UserDataFolder() override;
  bool OpenLink(const std::string& url, std::string* error) override;
  double Seconds() override;
  unsigned long long Entropy() override;
};

}  // namespace bt
