/*
 * Covers the way from arguments and script text to a finished run. CommandLine and Script are
 * tested on their own, with tables of bad input matched against pieces of the error message, and
 * then HeadlessRunner plays a parsed script on a test engine. Both parsers return an empty result
 * on failure and put the reason in the string passed to them.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/engine/SceneLoader.h"
#include "platform/runner/CommandLine.h"
#include "platform/runner/HeadlessRunner.h"
#include "platform/runner/Script.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

TEST(CommandLine, ReadsEveryOption) {
  std::string err;
  auto c = CommandLine::Parse({"--script", "s.txt", "--fps", "30", "--seed", "9", "--screen", "2048x1536", "--prefs", "p.txt",
                               "--scene", "Main", "--screenshots", "out", "--audio-out", "a.wav", "--res", "r"},
                              err);
  ASSERT_TRUE(c) << err;
  EXPECT_TRUE(c->headless);  // a script implies the fixed clock
  EXPECT_EQ(c->fps, 30);
  EXPECT_EQ(c->seed, 9u);
  EXPECT_EQ(c->screenW, 2048);
  EXPECT_EQ(c->screenH, 1536);
  EXPECT_EQ(c->scene, "Main");
  // No script is given here, so the run keeps its window and is not headless.
  auto w = CommandLine::Parse({"--window", "800x600", "--fullscreen"}, err);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->headless);
  EXPECT_EQ(w->windowW, 800);
}

TEST(CommandLine, BadFlagsAndValuesGiveOneLine) {
  // Covers unknown flags, a flag with its value left off, numbers out of range or with trailing
  // characters, a size with a zero side, and two options that exclude each other.
  const struct { std::vector<std::string> args; const char* want; } rows[] = {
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
  };
  for (auto& r : rows) {
    std::string err;
    EXPECT_FALSE(CommandLine::Parse(r.args, err));
    // Only a part of the message is compared, so its surrounding text may change without breaking
    // the table.
    EXPECT_NE(err.find(r.want), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos);
  }
}

TEST(Script, BadLinesNameTheirLineAndReason) {
  const struct { const char* text; const char* want; } rows[] = {
      {"wait\n", "s.txt:1: wait needs a number of seconds"},
      {"# comment\n\nwait x\n", "s.txt:3: wait needs"},
      {"tap 10\n", "s.txt:1: tap needs X Y"},
      {"tap -5 10\n", "s.txt:1: tap needs X Y"},
      {"drag 1 2 3 4\n", "drag needs X1 Y1 X2 Y2 SECONDS"},
      {"screen 10by10\n", "screen needs WxH"},
      {"until Main\n", "expected: until scene NAME"},
      {"until scene Main timeout\n", "expected: until scene NAME"},
      {"screenshot ../evil\n", "screenshot needs a NAME"},
      {"release now\n", "release takes nothing"},
      {"dance\n", "unknown command 'dance'"},
  };
  for (auto& r : rows) {
    std::string err;
    EXPECT_FALSE(Script::Parse(r.text, "s.txt", err)) << r.text;
    EXPECT_NE(err.find(r.want), std::string::npos) << err;
  }
  std::string err;
  auto ok = Script::Parse("wait 1 # let it settle\ntap 1 2\ndrag 0 0 400 0 0.5\nuntil scene Main timeout 3\nscreenshot lobby\nquit\n", "s.txt", err);
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(ok->steps.size(), 6u);
  // The step's text loses the trailing comment and the space before it; this text is what the
  // transcript prints.
  EXPECT_EQ(ok->steps[0].text, "wait 1");
}

TEST(HeadlessRunner, PlaysAScriptAndWritesTheTranscript) {
  test::TestEngine t;
  CommandLine cl;
  cl.fps = 60;
  std::ostringstream out;
  std::vector<Vec2> downs;
  // Polls the input once per update and notes the position of each press, so the test sees the tap
  // as a game component would.
  class Pointer : public Behaviour {
   public:
    std::vector<Vec2>* downs;
    void Update() override {
      if (Engine::Get().GetInput().PointerDown()) downs->push_back(Engine::Get().GetInput().PointerPosition());
    }
  };
  t->CreateObject("p")->AddComponent<Pointer>()->downs = &downs;
  std::string err;
  // The scene never loads, so the third step fails after 0.2 s, and the 9 s wait shows whether the
  // run really stops there.
  auto script = Script::Parse("wait 0.5\ntap 100 80\nuntil scene Never timeout 0.2\nwait 9\n", "s.txt", err);
  ASSERT_TRUE(script);
  int rc;
  {
    HeadlessRunner runner(*t, cl, out);
    rc = runner.Run(&*script);
  }
  EXPECT_EQ(rc, 1);  // the until step timed out, and the run stopped there
  const std::string text = out.str();
  EXPECT_NE(text.find("step 1: wait 0.5"), std::string::npos) << text;
  EXPECT_NE(text.find("step 2: tap 100 80"), std::string::npos);
  EXPECT_NE(text.find("error: line 3: scene Never not loaded"), std::string::npos);
  EXPECT_EQ(text.find("step 4"), std::string::npos);
  // One tap must give exactly one press, although the pointer is polled every frame.
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0], Vec2(100, 1080 - 80));  // script pixels are from the top left
  // 0.5 s plus two frames of 1/60 s for the tap plus the 0.2 s timeout is about 0.733 s.
  EXPECT_NEAR(t->Time(), 0.5 + 2 / 60.0 + 0.2, 0.02);
}

}  // namespace
}  // namespace bt
