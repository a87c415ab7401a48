#pragma once
#include "platform/engine/Prefs.h"

namespace bt {

// The preferences in the browser's localStorage, each under its own key. A browser that refuses storage
// (private mode, switched off) reads as unreadable and refuses writes; the game then runs on its defaults.
class WebStorage : public PrefsStorage {
 public:
  std::string Name() const override { return "localStorage"; }
  bool Keys(std::vector<std::string>& out) override;
  std::optional<std::string> Get(const std::string& key) override;
  bool Set(const std::string& key, const std::string& value) override;
};

}  // namespace bt
