#pragma once
#include <filesystem>
#include <string>

namespace bt {

// What the engine asks of the host it runs on. The desktop build installs its implementation (in the
// backend); a browser or a phone brings its own. Without one installed, Platform::Get() answers with plain
// portable defaults (PortablePlatform), so tools and tests need no host.
class Platform {
 public:
  virtual ~Platform() = default;

  // The folder for the player's own files (settings); it may not exist yet. Empty when the host has none.
  virtual std::filesystem::path UserDataFolder() = 0;
  // Hands an already checked https link to the host's browser; false (and why) when that did not happen.
  virtual bool OpenLink(const std::string& url, std::string* error) = 0;
  // Seconds of a monotonic clock with an arbitrary start; only differences mean anything.
  virtual double Seconds() = 0;
  // A value that differs from run to run, for seeding when no seed was given.
  virtual unsigned long long Entropy() = 0;
  // Whether the screen is kept lit: the desktop's screensaver, a web page's wake lock. Hosts without such a
  // setting ignore it.
  virtual void KeepScreenOn(bool /*on*/) {}

  // The installed platform, else the portable one.
  static Platform& Get();
  // Installs `p` (not owned; it must outlive its use); null goes back to the portable one.
  static void Install(Platform* p);
};

}  // namespace bt
