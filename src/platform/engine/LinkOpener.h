#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bt {

// The one way the game opens an outbound link. Only https links to the configured hosts get through; they are
// handed to the platform directly, never through a shell.
class LinkOpener {
 public:
  using Handler = std::function<void(const std::string& url)>;

  static LinkOpener& Instance();
  // Tests make their own; the game uses Instance().
  LinkOpener();

  // Exact, case-insensitive host match. Until this is called the hosts come from the configuration key
  // "links.allowedHosts".
  void SetAllowedHosts(std::vector<std::string> hosts);
  // The platform hand-off; the default is Platform::Get().OpenLink. The headless runner puts its transcript here.
  void SetHandler(Handler h);
  // True if the link was handed to the platform. An empty link is the game's "nothing to open" and is dropped
  // without a log line; any other refusal writes "link refused: <reason>: <url>".
  bool Open(std::string_view url);

  // Empty when the link may be opened, else the reason it may not.
  static std::optional<std::string> Check(std::string_view url, const std::vector<std::string>& allowedHosts);

 private:
  std::mutex mutex_;
  std::optional<std::vector<std::string>> hosts_;
  Handler handler_;
};

}  // namespace bt
