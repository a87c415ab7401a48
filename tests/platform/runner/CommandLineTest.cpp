/*
 * Parses argument lists and checks both outcomes: a filled CommandLine, or an empty result with
 * the reason in err. The good cases compare the parsed fields, and the table of bad ones pairs
 * arguments with a piece of the expected message.
 */
#include <gtest/gtest.h>

#include "platform/runner/CommandLine.h"

namespace bt {
namespace {

TEST(CommandLine, ReadsEveryOption) {
  std::string err;
  auto c =
      CommandLine::Parse({"--script", "s.txt", "--fps", "30", "--seed", "9", "--screen", "2048x1536", "--prefs",
                          "p.txt", "--scene", "Main", "--screenshots", "out", "--audio-out", "a.wav", "--res", "r"},
                         err);
  ASSERT_TRUE(c) << err;
  EXPECT_TRUE(c->headless);  // a script implies the fixed clock
  EXPECT_EQ(c->fps, 30);
  EXPECT_EQ(c->seed, 9u);
  EXPECT_EQ(c->screenW, 2048);
  EXPECT_EQ(c->screenH, 1536);
  EXPECT_EQ(c->scene, "Main");
  // Without a script the run is not headless, and a window size can be combined with full screen.
  auto w = CommandLine::Parse({"--window", "800x600", "--fullscreen"}, err);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->headless);
  EXPECT_EQ(w->windowW, 800);
}

TEST(CommandLine, BadFlagsAndValuesGiveOneLine) {
  // A number must take up the whole value, so "60x" is refused like the out-of-range 0. Both
  // screen sides must be above zero, and a run length may be given in seconds or in frames, not
  // both.
  const struct {
    std::vector<std::string> args;
    const char* want;
  } rows[] = {
      {{"--bogus"}, "unknown option: --bogus"},
      {{"--fps"}, "--fps needs a value"},
      {{"--fps", "0"}, "--fps: expected 1 to 1000"},
      {{"--fps", "60x"}, "--fps: expected 1 to 1000"},
      {{"--seconds", "-1"}, "--seconds: not a number of seconds"},
      {{"--frames", "ten"}, "--frames: not a frame count"},
      {{"--screen", "1920"}, "--screen: expected WxH"},
      {{"--screen", "0x100"}, "--screen: expected WxH"},
      {{"--seed", "-4"}, "--seed: not a whole number"},
      {{"--seconds", "1", "--frames", "2"}, "give one of them"},
      // An empty name would be taken as a place to write or read; every path refuses it alike.
      {{"--screenshots", ""}, "--screenshots: empty folder name"},
      {{"--prefs", ""}, "--prefs: empty file name"},
      {{"--audio-out", ""}, "--audio-out: empty file name"},
      {{"--res", ""}, "--res: empty folder name"},
      {{"--scene", ""}, "--scene: empty name"},
  };
  for (auto& r : rows) {
    std::string err;
    EXPECT_FALSE(CommandLine::Parse(r.args, err));
    EXPECT_NE(err.find(r.want), std::string::npos) << err;
    // The message must stay on a single line.
    EXPECT_EQ(err.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace bt
