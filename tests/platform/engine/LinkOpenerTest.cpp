#include "platform/engine/LinkOpener.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/Config.h"
#include "platform/engine/Log.h"

namespace bt {
namespace {

using test::LogCapture;

struct Opened {
  std::vector<std::string> urls;
  LinkOpener::Handler Handler() {
    return [this](const std::string& u) { urls.push_back(u); };
  }
};

const std::vector<std::string> kHosts = {"play.google.com", "www.vorlek.com"};

TEST(LinkOpener, AcceptsHttpsLinksToAllowedHosts) {
  const std::string longPath = "https://www.vorlek.com/" + std::string(2048 - 23, 'a');
  ASSERT_EQ(longPath.size(), 2048u);
  const std::string accepted[] = {
      "https://play.google.com/store/apps/details?id=com.vorlek.spotka",
      "https://www.vorlek.com",
      "https://www.vorlek.com/",
      "HTTPS://PLAY.Google.COM/store",
      "https://play.google.com:443/store/apps/details?id=x#top",
      "https://www.vorlek.com?lang=en",
      "https://www.vorlek.com#about",
      "https://play.google.com/store/search?q=a%20b",
      longPath,
  };
  LinkOpener opener;
  opener.SetAllowedHosts(kHosts);
  for (const std::string& url : accepted) {
    LogCapture log;
    Opened opened;
    opener.SetHandler(opened.Handler());
    EXPECT_TRUE(opener.Open(url)) << url;
    EXPECT_EQ(opened.urls, std::vector<std::string>{url});
    EXPECT_EQ(log.lines, std::vector<std::string>{"link opened: " + url});
  }
}

// Each row: link, reason in the log line. The handler must never see these.
TEST(LinkOpener, RefusesEverythingElseWithOneLogLine) {
  using namespace std::string_literals;
  const struct {
    std::string url;
    std::string reason;
  } rows[] = {
      {"http://play.google.com/store", "not https"},
      {"file:///etc/passwd", "not https"},
      {"javascript:alert(1)", "not https"},
      {"data:text/html,<b>hi</b>", "not https"},
      {"ftp://play.google.com/", "not https"},
      {"//play.google.com/store", "not https"},
      {"https:play.google.com", "not https"},
      {"intent://play.google.com#Intent;end", "not https"},
      {"https://evil.com/", "host not allowed"},
      {"https://play.google.com.evil.com/", "host not allowed"},
      {"https://evilplay.google.com/", "host not allowed"},
      {"https://google.com/", "host not allowed"},
      {"https://play.google.com./", "host not allowed"},
      {"https://evil.com#@play.google.com", "host not allowed"},
      {"https://evil.com?@play.google.com", "host not allowed"},
      {"https://evil.com/@play.google.com", "host not allowed"},
      {"https://play.google.com@evil.com/", "userinfo"},
      {"https://user:pass@play.google.com/", "userinfo"},
      {"https://@play.google.com/", "userinfo"},
      {"https://evil.com\\@play.google.com/", "bad character"},
      {"https://evil.com\\.play.google.com/", "bad character"},
      {"https://play.g\xD0\xBE\xD0\xBEgle.com/", "bad character"},
      {"https://play%2egoogle.com/", "bad host"},
      {"https://[::1]/", "bad host"},
      {"https://", "missing host"},
      {"https:///store", "missing host"},
      {"https://:443/", "missing host"},
      {"https://?id=x", "missing host"},
      {"https://play.google.com:80/", "port"},
      {"https://play.google.com:/", "port"},
      {"https://play.google.com:4430/", "port"},
      {"https://play.google.com:443:443/", "port"},
      {"https://play.google.com/a b", "control character or space"},
      {" https://play.google.com/", "control character or space"},
      {"https://play.google.com/\n", "control character or space"},
      {"https://play.google.com/\r\nlink opened: https://evil.com", "control character or space"},
      {"https://www.vorlek.com/?\n[    9.000] link opened: https://evil.example", "control character or space"},
      {"https://www.vorlek.com/\"] link opened: https://evil.example", "control character or space"},
      {"https://play.google.com\t/", "control character or space"},
      {"https://play.google.com/\x7f", "control character or space"},
      {"https://play.google.com/\0evil"s, "control character or space"},
      {"https://www.vorlek.com/" + std::string(2048 - 22, 'a'), "too long"},
  };
  LinkOpener opener;
  opener.SetAllowedHosts(kHosts);
  for (const auto& r : rows) {
    LogCapture log;
    Opened opened;
    opener.SetHandler(opened.Handler());
    EXPECT_FALSE(opener.Open(r.url)) << r.url;
    EXPECT_TRUE(opened.urls.empty()) << r.url;
    ASSERT_EQ(log.lines.size(), 1u) << r.url;
    EXPECT_TRUE(log.lines[0].starts_with("link refused: " + r.reason + ": ")) << log.lines[0];
    EXPECT_EQ(log.lines[0].find_first_of("\r\n"s + '\0'), std::string::npos) << "log line forged by " << r.url;
    // The link is one quoted word: nothing in it reads as a line of its own or closes the quote early.
    const std::string quoted = log.lines[0].substr(log.lines[0].find(": \"", 13) + 2);
    EXPECT_TRUE(quoted.starts_with('"') && (quoted.ends_with('"') || quoted.ends_with("\"..."))) << log.lines[0];
    EXPECT_EQ(quoted.find_first_of(" []", 0), std::string::npos) << log.lines[0];
    EXPECT_EQ(quoted.find('"', 1), quoted.rfind('"')) << log.lines[0];
  }
}

TEST(LinkOpener, EmptyLinkOpensNothingQuietly) {
  LinkOpener opener;
  opener.SetAllowedHosts(kHosts);
  Opened opened;
  opener.SetHandler(opened.Handler());
  LogCapture log;
  EXPECT_FALSE(opener.Open(""));
  EXPECT_TRUE(opened.urls.empty());
  EXPECT_TRUE(log.lines.empty());
}

TEST(LinkOpener, NoHostsOrNoHandlerOpensNothing) {
  LinkOpener opener;
  Opened opened;
  opener.SetHandler(opened.Handler());
  opener.SetAllowedHosts({});
  LogCapture log;
  EXPECT_FALSE(opener.Open("https://play.google.com/"));
  EXPECT_TRUE(opened.urls.empty());

  opener.SetAllowedHosts(kHosts);
  opener.SetHandler(nullptr);
  EXPECT_FALSE(opener.Open("https://play.google.com/"));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_TRUE(log.lines[1].starts_with("link not opened: ")) << log.lines[1];
}

// Without an explicit list the opener follows the configuration, read at the time of each link.
TEST(LinkOpener, UsesConfiguredHostsUntilSetExplicitly) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bt-link-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return dir / name;
  };
  // Restore whatever the global configuration held, so other tests in this process see it unchanged.
  const std::vector<std::string> before = Config::Instance().GetStringList("links.allowedHosts");
  std::string restore = "null";
  if (!before.empty()) {
    restore = "[";
    for (std::size_t i = 0; i < before.size(); ++i) restore += (i ? ",\"" : "\"") + before[i] + "\"";
    restore += "]";
  }

  // Entries that are not names are no hosts: a number would otherwise print as the host "1".
  ASSERT_TRUE(Config::Instance().LoadFile(
      write("hosts.json", R"({"links":{"allowedHosts":["Fallback.Example", 1, {"1": 1}, null]}})")));
  LinkOpener opener;
  Opened opened;
  opener.SetHandler(opened.Handler());
  LogCapture log;
  EXPECT_TRUE(opener.Open("https://fallback.example/x"));
  EXPECT_FALSE(opener.Open("https://play.google.com/"));
  EXPECT_FALSE(opener.Open("https://1/"));
  EXPECT_TRUE(log.lines.back().starts_with("link refused: host not allowed: ")) << log.lines.back();
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "links.allowedHosts: 3 entries are not host names; ignored"),
            3);
  opener.SetAllowedHosts(kHosts);
  EXPECT_FALSE(opener.Open("https://fallback.example/x"));
  EXPECT_EQ(opened.urls, std::vector<std::string>{"https://fallback.example/x"});

  EXPECT_TRUE(Config::Instance().LoadFile(write("restore.json", R"({"links":{"allowedHosts":)" + restore + "}}")));
  EXPECT_EQ(Config::Instance().GetStringList("links.allowedHosts"), before);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bt
