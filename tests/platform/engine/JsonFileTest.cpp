#include "platform/engine/JsonFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/engine/Config.h"
#include "platform/engine/SceneLoader.h"
#include "support/LogCapture.h"

namespace bt {
using test::LogCapture;
namespace {

std::string Nested(int levels, const std::string& open, const std::string& inner, const std::string& close) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

// Each row: text, the reason ParseJson must give ("" when it parses). Nothing throws, whatever the text.
TEST(JsonFile, EveryBadTextIsOneReasonNamingTheFile) {
  const struct {
    std::string text;
    std::string reason;
  } rows[] = {
      {R"({"a": 1e308, "b": -1e308, "c": 5e-324})", ""},
      {R"({"a": 1e309})", "number out of range at byte"},
      {R"([-1e309])", "number out of range at byte"},
      {R"({"a": [0, 1, 2e400]})", "number out of range at byte"},
      {"1" + std::string(400, '0'), "number out of range at byte"},
      {R"({"a": 1e309)", "number out of range at byte"},
      {R"({"a": )", "bad JSON at byte"},
      {R"({"a": 1} junk)", "bad JSON at byte"},
      {"", "bad JSON at byte"},
      {"\xff\xfe{}", "bad JSON at byte"},
      {Nested(kMaxJsonDepth, "[", "", "]"), ""},
      {Nested(kMaxJsonDepth + 1, "[", "", "]"), "nested deeper than 512 levels"},
      {Nested(kMaxJsonDepth / 2, R"({"a": [)", "1", "]}"), ""},
      {Nested(1000000, R"({"a": )", "1", "}"), "nested deeper than 512 levels"},
      {Nested(1000000, "[", "", ""), "nested deeper than 512 levels"},
  };
  for (const auto& r : rows) {
    nlohmann::json out = "untouched";
    std::string error;
    const bool ok = ParseJson(r.text, "room.json", out, &error);
    const std::string shown = r.text.substr(0, 60);
    EXPECT_EQ(ok, r.reason.empty()) << shown << " gave: " << error;
    if (r.reason.empty()) continue;
    EXPECT_TRUE(error.starts_with("room.json: " + r.reason)) << shown << " gave: " << error;
    EXPECT_EQ(out, "untouched") << "a refused text leaves the result as it was";
  }
}

TEST(JsonFile, FloatsAreCheckedAsTheFloatsTheyBecome) {
  const struct {
    nlohmann::json value;
    bool ok;
  } rows[] = {
      {1.5, true},
      {-1e9, true},
      {0, true},
      {1e-45, true},
      {3.5e38, false},
      {1e308, false},
      {-3.5e38, false},
      {2e9, false},
      {"1", false},
      {nullptr, false},
      {std::numeric_limits<double>::quiet_NaN(), false},
      {std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& r : rows) {
    float out = 7;
    EXPECT_EQ(JsonFloat(r.value, out), r.ok) << r.value.dump();
    if (!r.ok) { EXPECT_EQ(out, 7) << r.value.dump(); }
  }
}

// The nesting limit holds before anything is merged or copied: the config and a scene's deep message binding.
TEST(JsonFile, DeepFilesAreRefusedBeforeTheyAreCopied) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("bt-json-deep-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << Nested(100000, R"({"a": )", "1", "}");
  Config config;
  {
    test::LogCapture log;
    EXPECT_FALSE(config.LoadFile(file));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], file.string() + ": nested deeper than 512 levels");
  }
  fs::remove(file);

  std::string error;
  const std::string scene = R"({"objects": [{"name": "A", "components": [{"type": "Button", "target": )" +
                            Nested(20000, R"({"ref": )", R"("A")", "}") + "}]}]}";
  EXPECT_EQ(Template::FromText(scene, "deep.json", &error), nullptr);
  EXPECT_EQ(error, "deep.json: nested deeper than 512 levels");
}

// What a 32-bit process can hold is the limit: a text's size is counted before it is read, a tree's before it
// is built, and a read that fails part way is an error rather than a shorter text.
TEST(JsonFile, TextsAreReadWholeWithinALimitEveryProcessorHolds) {
  namespace fs = std::filesystem;
  const fs::path big = fs::temp_directory_path() / ("bt-text-600mb-" + std::to_string(::getpid()) + ".json");
  std::ofstream(big) << "{";
  fs::resize_file(big, 600u << 20);  // sparse: nothing of it is ever written or read
  const std::string tooLarge = big.string() + ": too large (629145600 bytes; the limit is 16777216)";
  const struct {
    fs::path file;
    std::size_t limit;
    std::string error;
  } rows[] = {
      {big, kMaxTextFileBytes, tooLarge},
      // A pipe or device has no size to count: it is read to one chunk past the limit.
      {"/dev/zero", 100000, "/dev/zero: too large (over 100000 bytes; the limit is 100000)"},
      // Opens, then fails to read.
      {"/proc/self/mem", kMaxTextFileBytes, "/proc/self/mem: cannot be read (read error)"},
      {"/dev/null", kMaxTextFileBytes, ""},
  };
  for (const auto& r : rows) {
    std::string text = "untouched", error;
    EXPECT_EQ(ReadTextFile(r.file, text, &error, r.limit), r.error.empty()) << r.file;
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(text, r.error.empty() ? "" : "untouched") << r.file;
  }
  Config config;
  {
    LogCapture log;
    EXPECT_FALSE(config.LoadFile(big));
    EXPECT_EQ(log.lines, std::vector<std::string>{tooLarge});
  }
  fs::remove(big);

  // Two million zeros are 4 MB of text and over 64 MB as a tree: refused before the tree grows past that.
  std::string zeros = "[0";
  for (int i = 0; i < (1 << 21); ++i) zeros += ",0";
  zeros += "]";
  nlohmann::json out;
  std::string error;
  EXPECT_FALSE(ParseJson(zeros, "zeros.json", out, &error));
  EXPECT_EQ(error, "zeros.json: too large to hold (its values would take over 64 MB)");
}

}  // namespace
}  // namespace bt
