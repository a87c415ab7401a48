#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/LinkOpener.h"
#include "platform/engine/Platform.h"
#include "platform/engine/Prefs.h"
#include "support/LogCapture.h"

namespace bt {
namespace {

// A host that records what the engine asks of it.
struct FakeHost : Platform {
  std::filesystem::path folder = "/fake/data";
  std::vector<std::string> opened;
  bool refuse = false;
  std::filesystem::path UserDataFolder() override { return folder; }
  bool OpenLink(const std::string& url, std::string* error) override {
    if (refuse) {
      if (error) *error = "no browser";
      return false;
    }
    opened.push_back(url);
    return true;
  }
  double Seconds() override { return 42; }
  unsigned long long Entropy() override { return 7; }
  std::vector<bool> screenOn;
  void KeepScreenOn(bool on) override { screenOn.push_back(on); }
};

struct Installed {
  explicit Installed(Platform* p) { Platform::Install(p); }
  ~Installed() { Platform::Install(nullptr); }
};

TEST(Platform, SettingsAndLinksGoThroughTheInstalledHost) {
  test::LogCapture log;
  FakeHost host;
  {
    Installed on(&host);
    EXPECT_EQ(Prefs::DefaultFile(), std::filesystem::path("/fake/data/prefs.txt"));
    LinkOpener opener;
    opener.SetAllowedHosts({"www.vorlek.com"});
    EXPECT_TRUE(opener.Open("https://www.vorlek.com/"));
    ASSERT_EQ(host.opened, std::vector<std::string>{"https://www.vorlek.com/"});
    host.refuse = true;
    opener.Open("https://www.vorlek.com/again");
    std::vector<std::string> failures;
    for (auto& l : log.lines)
      if (l.starts_with("link not opened")) failures.push_back(l);
    EXPECT_EQ(failures, std::vector<std::string>{"link not opened: no browser: https://www.vorlek.com/again"});
    host.folder.clear();
    EXPECT_EQ(Prefs::DefaultFile().filename(), "prefs.txt") << "a host without a folder still gets a settings file";
  }
  EXPECT_NE(&Platform::Get(), &host) << "uninstalled, the portable host answers again";
  std::string error;
  EXPECT_FALSE(Platform::Get().OpenLink("https://www.vorlek.com/", &error));
  EXPECT_FALSE(error.empty());
  const double a = Platform::Get().Seconds();
  EXPECT_GE(Platform::Get().Seconds(), a);
}

// A page's wake lock is off until asked for: the host hears the engine's starting state on the first frame,
// then each change once, while the transcript's hook hears only the changes.
TEST(Platform, TheHostLearnsWhetherTheScreenIsKeptOnFromTheFirstFrame) {
  FakeHost host;
  Installed on(&host);
  EngineOptions options;
  options.headless = true;
  Engine engine(options);
  std::vector<bool> hook;
  engine.SetKeepAwakeHook([&](bool v) { hook.push_back(v); });
  EXPECT_TRUE(host.screenOn.empty()) << "nothing before the first frame";
  engine.Step(0.02f);
  engine.Step(0.02f);
  EXPECT_EQ(host.screenOn, std::vector<bool>{true});
  engine.KeepAwake(true);
  engine.KeepAwake(false);
  engine.KeepAwake(false);
  engine.Step(0.02f);
  engine.KeepAwake(true);
  EXPECT_EQ(host.screenOn, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(hook, (std::vector<bool>{false, true}));

  // Asked to let the screen sleep before the first frame: the host hears that, and only that.
  FakeHost other;
  Installed again(&other);
  Engine second(options);
  second.KeepAwake(false);
  second.Step(0.02f);
  EXPECT_EQ(other.screenOn, std::vector<bool>{false});
}

}  // namespace
}  // namespace bt
