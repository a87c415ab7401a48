/*
 * Tests Config, which merges JSON files into one tree and reads it by dotted keys, with a fallback
 * for whatever is absent or of the wrong kind. The tests write small files into a folder of their
 * own, load them over one another, then override keys through Set or environment variables and
 * read the result. LogCapture shows what was reported while it was in scope, so where it is
 * declared decides which steps are counted. The last test reads the game's real configuration and
 * checks its values against each other.
 */
#include "platform/engine/Config.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/engine/LinkOpener.h"
#include "platform/engine/Log.h"

namespace bt {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using test::LogCapture;

// Tests use their own Config so that the game's global one is never disturbed.
class ConfigTest : public ::testing::Test {
 protected:
  // Process id and test name together make the folder unique, so tests running in parallel do not
  // overwrite each other's files.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("bt-config-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Returns the path so that the call can sit inside LoadFile. The temporary stream closes at the
  // end of its statement, so the file is complete by then, and binary mode keeps the bytes as
  // given.
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  fs::path dir;
  Config cfg;
};

// The titles mix kinds on purpose: two strings, a number, a null and an object, to show how each
// reads as text.
const char* kBase = R"({
  "links": {"allowedHosts": ["play.google.com", "www.vorlek.com"], "homepage": "https://www.vorlek.com"},
  "promo": {"titles": ["", "com.vorlek.spotka", 7, null, {"x": 1}]},
  "ads": {"appId": "base-app", "bannerId": "base-banner", "fillRate": 0.5, "muted": true}
})";

TEST_F(ConfigTest, ReadsDottedKeysAndMergesLaterFiles) {
  LogCapture log;
  ASSERT_TRUE(cfg.LoadFile(Write("base.json", kBase)));
  EXPECT_EQ(cfg.GetString("ads.appId"), "base-app");
  EXPECT_EQ(cfg.GetString("links.homepage"), "https://www.vorlek.com");
  // A numeric part of a key is an index into a list, counted from 0.
  EXPECT_EQ(cfg.GetString("promo.titles.1"), "com.vorlek.spotka");
  EXPECT_EQ(cfg.GetString("ads.fillRate"), "0.5");
  EXPECT_EQ(cfg.GetString("ads.muted"), "true");
  EXPECT_DOUBLE_EQ(cfg.GetNumber("ads.fillRate", 1.0), 0.5);
  EXPECT_EQ(cfg.GetStringList("links.allowedHosts"), (Strings{"play.google.com", "www.vorlek.com"}));
  // An entry that has no text form becomes an empty string and is not skipped, so positions hold:
  // five entries in, five out.
  EXPECT_EQ(cfg.GetStringList("promo.titles"), (Strings{"", "com.vorlek.spotka", "7", "", ""}));

  // Missing keys, wrong kinds and malformed keys all give the fallback.
  for (const char* key : {"ads.none", "ads", "links.allowedHosts", "promo.titles.9", "promo.titles.-1", "ads.appId.x",
                          "ads..appId", "", ".", "promo.titles.3"}) {
    // Among these, "ads" is an object, "promo.titles.9" lies past the five entries, "ads.appId.x"
    // tries to go below a string, and "promo.titles.3" is null.
    EXPECT_EQ(cfg.GetString(key, "fb"), "fb") << key;
  }
  EXPECT_TRUE(cfg.GetStringList("ads.appId").empty());
  EXPECT_DOUBLE_EQ(cfg.GetNumber("ads.appId", 2.5), 2.5);

  // Objects are merged key by key: appId is replaced, loadDelaySeconds is added, and bannerId
  // survives.
  ASSERT_TRUE(cfg.LoadFile(Write("over.json", R"({"ads": {"appId": "over-app", "loadDelaySeconds": 3}})")));
  EXPECT_EQ(cfg.GetString("ads.appId"), "over-app");
  EXPECT_EQ(cfg.GetString("ads.bannerId"), "base-banner") << "siblings of an overridden key stay";
  EXPECT_DOUBLE_EQ(cfg.GetNumber("ads.loadDelaySeconds", 0), 3.0);
  // The capture began before the first load, so this also shows that failed lookups are silent.
  EXPECT_TRUE(log.lines.empty());

  cfg.Clear();
  EXPECT_EQ(cfg.GetString("ads.bannerId", "none"), "none");
}

// Each row: file content (or none), what the log line must say. Nothing of a bad file is merged.
TEST_F(ConfigTest, BadFileIsReportedOnceAndChangesNothing) {
  ASSERT_TRUE(cfg.LoadFile(Write("base.json", kBase)));
  const struct {
    const char* name;
    const char* content;
    const char* reason;
  } rows[] = {
      {"missing.json", nullptr, "cannot be read"},
      {"cut.json", R"({"ads": {"appId": "cut-app", "banner)", "bad JSON"},
      {"trailing.json", R"({"ads": {"appId": "x"}} junk)", "bad JSON"},
      {"empty.json", "", "bad JSON"},
      {"list.json", R"(["ads"])", "not a JSON object"},
      {"binary.json", "\x89PNG\r\n", "bad JSON"},
  };
  for (const auto& r : rows) {
    // A null content means the file is not created, which gives the unreadable case.
    const fs::path file = r.content ? Write(r.name, r.content) : dir / r.name;
    // Declared inside the loop so that each row counts its own lines.
    LogCapture log;
    EXPECT_FALSE(cfg.LoadFile(file)) << r.name;
    ASSERT_EQ(log.lines.size(), 1u) << r.name;
    EXPECT_NE(log.lines[0].find(file.string()), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(r.reason), std::string::npos) << log.lines[0];
    // The cut file holds a readable "cut-app" before it breaks off. Still seeing "base-app" shows
    // that a file is parsed whole before anything is merged.
    EXPECT_EQ(cfg.GetString("ads.appId"), "base-app") << r.name;
  }
}

TEST_F(ConfigTest, SetBuildsNestedKeys) {
  ASSERT_TRUE(cfg.LoadFile(Write("base.json", kBase)));
  cfg.Set("ads.appId", "set-app");
  // The objects "new" and "new.deep" do not exist yet and are made on the way.
  cfg.Set("new.deep.key", "v");
  cfg.Set("promo.titles.0", "com.vorlek.first");
  cfg.Set("links.homepage.lang", "en");  // a nested key replaces the string in its way
  EXPECT_EQ(cfg.GetString("ads.appId"), "set-app");
  EXPECT_EQ(cfg.GetString("new.deep.key"), "v");
  EXPECT_EQ(cfg.GetString("promo.titles.0"), "com.vorlek.first");
  EXPECT_EQ(cfg.GetString("links.homepage.lang"), "en");
  EXPECT_EQ(cfg.GetString("ads.bannerId"), "base-banner");

  LogCapture log;
  // Index 99 is past the five entries. The call is refused with a log line; the list is not padded
  // to reach it.
  cfg.Set("promo.titles.99", "x");
  // An empty part makes the key malformed, so this is refused too and appId keeps its value.
  cfg.Set("ads..appId", "x");
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(cfg.GetStringList("promo.titles").size(), 5u);
  EXPECT_EQ(cfg.GetString("ads.appId"), "set-app");
}

TEST_F(ConfigTest, EnvironmentOverridesFileAndKeys) {
  ASSERT_TRUE(cfg.LoadFile(Write("base.json", kBase)));
  const fs::path over = Write("over.json", R"({"ads": {"appId": "file-app", "bannerId": "file-banner"}})");
  // The value is a std::string because over.string() returns a temporary, to which a plain pointer
  // would dangle.
  const struct {
    const char* name;
    std::string value;
  } env[] = {
      {"BEDTIME_CONFIG", over.string()},
      {"BEDTIME_CFG_ads__appId", "env-app"},
      {"BEDTIME_CFG_ads__loadDelaySeconds", "0.25"},
      {"BEDTIME_CFG_links__allowedHosts", R"(["localhost.test"])"},
      {"BEDTIME_CFG_game__packageId", "[not json"},
  };
  // After the prefix, two underscores stand for the dot: ads__appId sets "ads.appId".
  for (const auto& e : env) ::setenv(e.name, e.value.c_str(), 1);
  LogCapture log;
  cfg.ApplyEnvironment();
  // The environment belongs to the whole process, so it is cleared before the first check can end
  // the test.
  for (const auto& e : env) ::unsetenv(e.name);

  EXPECT_EQ(cfg.GetString("ads.appId"), "env-app") << "a single key wins over the file";
  EXPECT_EQ(cfg.GetString("ads.bannerId"), "file-banner");
  EXPECT_DOUBLE_EQ(cfg.GetNumber("ads.loadDelaySeconds", 1), 0.25);
  EXPECT_EQ(cfg.GetStringList("links.allowedHosts"), Strings{"localhost.test"});
  // A value need not be JSON, as env-app shows, but one that opens a list and does not parse is
  // refused. The key stays unset and the log names the variable.
  EXPECT_EQ(cfg.GetString("game.packageId", "unset"), "unset");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("BEDTIME_CFG_game__packageId"), std::string::npos) << log.lines[0];
}

// The configuration the game ships: every key present, links that the opener accepts, ids in the SDK's form.
TEST_F(ConfigTest, ShippedGameConfigIsComplete) {
  LogCapture log;
  ASSERT_TRUE(cfg.LoadFile(fs::path(BEDTIME_SOURCE_DIR) / "assets/config/game.json"));
  EXPECT_TRUE(log.lines.empty());

  const Strings hosts = cfg.GetStringList("links.allowedHosts");
  const std::string storeBase = cfg.GetString("links.storeBase");
  const std::string package = cfg.GetString("game.packageId");
  ASSERT_FALSE(package.empty());
  // The package id is appended directly, so the base has to end with "id=" for the link to be
  // complete.
  EXPECT_TRUE(storeBase.ends_with("/store/apps/details?id=")) << storeBase;
  // Check returns nothing for a link it accepts and a value for one it refuses.
  EXPECT_EQ(LinkOpener::Check(storeBase + package, hosts), std::nullopt) << storeBase + package;
  EXPECT_EQ(LinkOpener::Check(cfg.GetString("links.homepage"), hosts), std::nullopt);

  const Strings titles = cfg.GetStringList("promo.titles");
  ASSERT_EQ(titles.size(), 16u);
  EXPECT_EQ(cfg.GetStringList("promo.names").size(), 16u);
  // At least two parts joined by dots, each starting with a lower-case letter: "a.b1" passes, "a"
  // and "A.b" do not.
  const std::regex packageForm(R"([a-z][a-z0-9_]*(\.[a-z][a-z0-9_]*)+)");
  int configured = 0;
  for (const std::string& t : titles) {
    // An empty title keeps its place in the list of 16 without naming a package.
    if (t.empty()) continue;
    ++configured;
    EXPECT_TRUE(std::regex_match(t, packageForm)) << t;
    EXPECT_EQ(LinkOpener::Check(storeBase + t, hosts), std::nullopt) << t;
  }
  EXPECT_GT(configured, 0);
  // Together with the check above, 1 to 15 titles are filled, so both kinds of entry occur in the
  // shipped file.
  EXPECT_LT(configured, 16);

  // App and unit ids differ in the separator, '~' against '/', so one put in the other's place
  // fails to match.
  const std::regex appForm(R"(ca-app-pub-\d{16}~\d{10})");
  const std::regex unitForm(R"(ca-app-pub-\d{16}/\d{10})");
  const std::string appId = cfg.GetString("ads.appId");
  EXPECT_TRUE(std::regex_match(appId, appForm)) << appId;
  // The part before '~' is shared by the app id and its units, which ties the three units below to
  // the same account.
  const std::string publisher = appId.substr(0, appId.find('~'));
  for (const char* key : {"ads.bannerId", "ads.interstitialId", "ads.rewardedId"}) {
    const std::string unit = cfg.GetString(key);
    EXPECT_TRUE(std::regex_match(unit, unitForm)) << key << " " << unit;
    EXPECT_TRUE(unit.starts_with(publisher + "/")) << key << " belongs to another account";
  }
  // The fallback of -1 is outside the accepted range, so a missing key fails here too.
  EXPECT_GE(cfg.GetNumber("ads.loadDelaySeconds", -1), 0.0);
  const double fill = cfg.GetNumber("ads.fillRate", -1);
  EXPECT_GE(fill, 0.0);
  EXPECT_LE(fill, 1.0);
}

}  // namespace
}  // namespace bt
