// Every resource the game's code asks for by path is in the built store and loads.
#ifdef BEDTIME_ANIMAL_TESTS
#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "platform/audio/AudioClip.h"
#include "platform/draw/Sprite.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/engine/Template.h"
#include "platform/video/FilmClip.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

TEST(BuiltStore, HoldsEveryPathTheCodeLoads) {
  test::TestEngine t;
  Resources& res = t->GetResources();
  for (const std::string& song : GameEnvironment::Instance().PathBGM) {
    auto clip = res.Load<AudioClip>(song);
    ASSERT_TRUE(clip) << song;
    EXPECT_GE(clip->Length(), 60.0f) << song;  // a sleep song lasts at least a minute before it loops
  }
  for (const char* atlas : {"Atlas/numbers", "Atlas/alphabat", "Atlas/BG", "Atlas/UI", "Atlas/SleepMark"})
    EXPECT_TRUE(res.Load<SpriteAtlas>(atlas)) << atlas;
  for (const char* tmpl : {"UI/Canvas_Setting", "UI/Vaildation", "UI/Canvas_vorlekAds_android", "Animal/SleepMark"})
    EXPECT_TRUE(res.Load<Template>(tmpl)) << tmpl;
  for (const char* scene : {"Splash", "Home", "Main", "Play"})
    EXPECT_TRUE(res.Load<Template>(std::string("Scenes/") + scene)) << scene;
  EXPECT_TRUE(res.Load<FilmClip>("Film/Intro"));
  EXPECT_TRUE(t.log.empty()) << t.log.front();
}

}  // namespace
}  // namespace bt
#endif
