/*
 * Plays a short script against a test engine and checks the exit code, the transcript, the pointer
 * input a component received, and the engine time used. The third step is meant to time out, which
 * proves that a failed step ends the run.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/engine/Behaviour.h"
#include "platform/runner/CommandLine.h"
#include "platform/runner/HeadlessRunner.h"
#include "platform/runner/Script.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

TEST(HeadlessRunner, PlaysAScriptAndWritesTheTranscript) {
  test::TestEngine t;
  CommandLine cl;
  cl.fps = 60;
  std::ostringstream out;
  std::vector<Vec2> downs;
  // Records where each press lands, as game code polling the input in Update would see it.
  class Pointer : public Behaviour {
   public:
    std::vector<Vec2>* downs;
    void Update() override {
      if (Engine::Get().GetInput().PointerDown()) downs->push_back(Engine::Get().GetInput().PointerPosition());
    }
  };
  t->CreateObject("p")->AddComponent<Pointer>()->downs = &downs;
  std::string err;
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
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0], Vec2(100, 1080 - 80));  // script pixels are from the top left
  // 0.5 s of waiting, two frames for the tap and the 0.2 s timeout make about 0.733 s; running the
  // last step would add 9.
  EXPECT_NEAR(t->Time(), 0.5 + 2 / 60.0 + 0.2, 0.02);
}

}  // namespace
}  // namespace bt
