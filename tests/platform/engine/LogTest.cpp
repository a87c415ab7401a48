#include "platform/engine/Log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/draw/DrawFixture.h"
#include "platform/engine/Template.h"
#include "platform/runner/CommandLine.h"
#include "platform/runner/HeadlessRunner.h"
#include "platform/runner/Script.h"
#include "support/LogCapture.h"

namespace bt::test {
namespace {

TEST(Log, QuotesOutsideInputAsAShortExcerptWithItsLength) {
  const std::string e = "\xc3\xa9";  // one character in two bytes
  const struct {
    std::string text;
    std::string quoted;
  } rows[] = {
      {"", "''"},
      {"Moon", "'Moon'"},
      {std::string(64, 'a'), "'" + std::string(64, 'a') + "'"},
      {std::string(65, 'a'), "'" + std::string(64, 'a') + "...' (65 bytes)"},
      {std::string(1 << 20, 'a'), "'" + std::string(64, 'a') + "...' (1048576 bytes)"},
      // Never half a character: the cut backs up to the character's start.
      {std::string(63, 'a') + e + "zz", "'" + std::string(63, 'a') + "...' (67 bytes)"},
      {"two\nlines\t\x7f",
       "'two?lines?"
       "?'"},
  };
  for (const auto& r : rows) EXPECT_EQ(Log::Quote(r.text), r.quoted) << r.text.substr(0, 80);
  EXPECT_EQ(Log::Excerpt("Sounds/" + std::string(100, 'x')), "Sounds/" + std::string(100, 'x'));
  EXPECT_EQ(Log::Excerpt("Sounds/" + std::string(300, 'x')), "Sounds/" + std::string(249, 'x') + "... (307 bytes)");
}

// A hostile name, script line or line of any kind makes one short line, whoever writes it.
TEST(Log, LinesOfHostileSizeStayShort) {
  const std::string huge(1 << 20, 'N');
  const std::string suffix = "... (1048576 bytes)";
  DrawScene s;
  std::string error;
  auto tmpl = Template::FromText(R"({"root": {"name": "r", "children": [
      {"name": "noSprite", "components": [{"type": "SpriteRenderer", "sprite": "Atlas/test#)" +
                                     huge + R"("}]},
      {"name": "noType", "components": [{"type": ")" +
                                     huge + R"("}]}]}})",
                                 "hostile.json", &error);
  ASSERT_NE(tmpl, nullptr) << error;
  s.t.log.clear();
  ASSERT_NE(s.t->Instantiate(tmpl.get()), nullptr);
  std::string shown;
  for (const auto& l : s.t.log) shown += l.substr(0, 300) + "\n";
  ASSERT_TRUE(s.t.Logged("no sprite '" + std::string(64, 'N') + "...' (1048576 bytes) in atlas 'Atlas/test'")) << shown;
  ASSERT_TRUE(s.t.Logged("unknown component type '" + std::string(64, 'N'))) << shown;
  for (const auto& l : s.t.log) EXPECT_LT(l.size(), 400u) << l.substr(0, 200);

  EXPECT_FALSE(Script::Parse(huge + "\n", "s.txt", error));
  EXPECT_EQ(error, "s.txt:1: unknown command '" + std::string(64, 'N') + "...' (1048576 bytes)");

  // A script line that is well formed but names a hostile object: the transcript echoes and refuses it short.
  auto script = Script::Parse("tap-object " + huge + "\n", "s.txt", error);
  ASSERT_TRUE(script) << error;
  std::ostringstream out;
  {
    HeadlessRunner runner(*s.t, CommandLine{}, out);
    EXPECT_EQ(runner.Run(&*script), 1);
  }
  std::istringstream lines(out.str());
  int n = 0;
  for (std::string l; std::getline(lines, l); ++n) EXPECT_LT(l.size(), 400u) << l.substr(0, 200);
  EXPECT_GE(n, 2);
  EXPECT_NE(out.str().find("no object '" + std::string(64, 'N') + "...' (1048576 bytes) on screen"), std::string::npos);

  LogCapture log;
  Log::Write(huge);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], std::string(Log::kLineBytes, 'N') + suffix);
}

}  // namespace
}  // namespace bt::test
