#include "core/GameEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/SoundController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Prefs.h"
#include "support/OggFixture.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;
using ScreenRatio = GameEnvironment::ScreenRatio;

class GameEnvironmentTest : public ::testing::Test {
 protected:
  GameEnvironmentTest() { GameEnvironment::ResetForTests(); }
  ~GameEnvironmentTest() override { GameEnvironment::ResetForTests(); }
  GameEnvironment& Env() { return GameEnvironment::Instance(); }
  TestEngine t;
};

std::shared_ptr<const AudioClip> LoopClip() {
  auto c = std::make_shared<AudioClip>();
  c->name = "song";
  c->sampleRate = 1000;
  c->samples.assign(2000, 0.1f);
  return c;
}

// Each row: screen size, expected class (and so whether it counts as a tall screen).
TEST_F(GameEnvironmentTest, ScreenClassFollowsAspectRatio) {
  const struct {
    int w, h;
    ScreenRatio want;
  } rows[] = {
      {1920, 1080, ScreenRatio::Default}, {1080, 1920, ScreenRatio::Default},    {2560, 1600, ScreenRatio::Default},
      {1280, 800, ScreenRatio::Default},  {854, 480, ScreenRatio::Default},      {2160, 1080, ScreenRatio::Default},
      {2280, 1080, ScreenRatio::Default}, {2400, 1080, ScreenRatio::Default},    {1000, 1000, ScreenRatio::Default},
      {2388, 1668, ScreenRatio::Default}, {2048, 1536, ScreenRatio::Pad},        {2732, 2048, ScreenRatio::Pad},
      {1536, 2048, ScreenRatio::Pad},     {960, 640, ScreenRatio::Pad},          {800, 480, ScreenRatio::Pad},
      {1280, 1024, ScreenRatio::Pad},     {2960, 1440, ScreenRatio::GalaxyNote}, {2220, 1080, ScreenRatio::GalaxyNote},
      {2436, 1125, ScreenRatio::IPhoneX}, {2340, 1080, ScreenRatio::IPhoneX},    {3120, 1440, ScreenRatio::IPhoneX},
      {1792, 828, ScreenRatio::IPhoneX},  {2336, 1080, ScreenRatio::IPhoneX},    {1125, 2436, ScreenRatio::IPhoneX},
  };
  // One engine throughout: the class is computed anew after every size change.
  for (auto r : rows) {
    t->SetScreenSize(r.w, r.h);
    EXPECT_EQ(Env().GetScreenRatio(), r.want) << r.w << "x" << r.h;
    // The long phones, and only they, draw their corner buttons and titles smaller.
    const bool tall = r.want == ScreenRatio::IPhoneX || r.want == ScreenRatio::GalaxyNote;
    EXPECT_EQ(Env().IsTallScreen(), tall) << r.w << "x" << r.h;
  }
}

TEST_F(GameEnvironmentTest, FreshInstallDefaults) {
  GameEnvironment& env = Env();
  EXPECT_TRUE(env.GetIsBGM());
  EXPECT_TRUE(env.GetIsSFX());
  EXPECT_TRUE(env.GetIsCount());
  EXPECT_EQ(env.GetSelectBGM(), 0);
  EXPECT_EQ(env.sceneState, GameEnvironment::SceneState::NONE);
  EXPECT_EQ(env.timeScale, 1.0f);
  EXPECT_EQ(env.OpenList, 5);
  EXPECT_EQ(env.PathBGM[0], "Sounds/BGM/Dormelo_1");
  EXPECT_EQ(env.PathBGM[3], "Sounds/BGM/Dormelo_4");
  EXPECT_EQ(env.PathBGM[4], "Sounds/Lobby/Dormelo_5");
  EXPECT_EQ(&GameEnvironment::Instance(), &env);
  // Creating the environment brought up the sound controller with its template, kept across loads.
  SceneObject* sc = t->Find("SoundController");
  ASSERT_NE(sc, nullptr);
  EXPECT_TRUE(sc->GetScene()->Persistent());
  ASSERT_NE(sc->FindChild("AS"), nullptr);
  EXPECT_NE(sc->FindChild("AS")->GetComponent<AudioSource>(), nullptr);
}

TEST_F(GameEnvironmentTest, CreationPushesTheStoredSwitchesIntoTheSounds) {
  t->GetPrefs().SetInt("BGM", 0);
  SoundController* sc = SoundController::Instance();
  // Music already playing before the environment exists (made by hand: the play calls read the switches).
  SceneObject* music = t->Instantiate(sc->asObject.Get(), sc->GameObject());
  music->name = "BGM";
  auto* source = music->GetComponent<AudioSource>();
  source->SetClip(LoopClip());
  source->Play();
  ASSERT_EQ(source->GetVolume(), 1.0f);
  GameEnvironment::Instance();
  EXPECT_EQ(source->GetVolume(), 0.0f);
  EXPECT_TRUE(source->IsPlaying());
}

TEST_F(GameEnvironmentTest, SongIndexIsClampedOnWriteAndOnRead) {
  const struct { int assigned, stored; } writes[] = {{7, 4}, {-3, 0}, {2, 2}, {4, 4}, {0, 0}};
  for (auto w : writes) {
    Env().SetSelectBGM(w.assigned);
    EXPECT_EQ(t->GetPrefs().GetInt("BGMINDEX", -100), w.stored) << w.assigned;
    EXPECT_EQ(Env().GetSelectBGM(), w.stored);
  }
  // Only an edited store can hold these.
  const struct { int stored, read; } reads[] = {{9, 4}, {-2, 0}, {3, 3}};
  for (auto r : reads) {
    t->GetPrefs().SetInt("BGMINDEX", r.stored);
    EXPECT_EQ(Env().GetSelectBGM(), r.read) << r.stored;
  }
}

TEST_F(GameEnvironmentTest, SwitchesAreTrueOnlyForOne) {
  const struct {
    const char* key;
    bool (GameEnvironment::*get)() const;
    void (GameEnvironment::*set)(bool);
  } switches[] = {
      {"BGM", &GameEnvironment::GetIsBGM, &GameEnvironment::SetIsBGM},
      {"SFX", &GameEnvironment::GetIsSFX, &GameEnvironment::SetIsSFX},
      {"COUNT", &GameEnvironment::GetIsCount, &GameEnvironment::SetIsCount},
  };
  GameEnvironment& env = Env();
  for (auto s : switches) {
    for (int stored : {2, -1, 0}) {
      t->GetPrefs().SetInt(s.key, stored);
      EXPECT_FALSE((env.*s.get)()) << s.key << "=" << stored;
    }
    t->GetPrefs().SetInt(s.key, 1);
    EXPECT_TRUE((env.*s.get)()) << s.key;
    (env.*s.set)(false);
    EXPECT_EQ(t->GetPrefs().GetInt(s.key, -100), 0) << s.key;
    (env.*s.set)(true);
    EXPECT_EQ(t->GetPrefs().GetInt(s.key, -100), 1) << s.key;
  }
}

TEST_F(GameEnvironmentTest, MusicSwitchSilencesAndRestoresWithoutStopping) {
  GameEnvironment& env = Env();
  SoundController* sc = SoundController::Instance();
  sc->PlayBGM(LoopClip());
  t.Frames(3);
  AudioSource* music = t->Find("BGM")->GetComponent<AudioSource>();
  ASSERT_TRUE(music->IsPlaying());

  env.SetIsBGM(false);
  EXPECT_EQ(music->GetVolume(), 0.0f);
  EXPECT_TRUE(music->IsPlaying());
  sc->SetBGMVolum(0.5f);  // a fade-in step while muted stays silent
  EXPECT_EQ(music->GetVolume(), 0.0f);
  t.Frames(3);
  EXPECT_TRUE(music->IsPlaying());

  sc->masterVolum = 0.8f;
  env.SetIsBGM(true);
  EXPECT_EQ(music->GetVolume(), 0.8f);
  EXPECT_TRUE(music->IsPlaying());
}

TEST_F(GameEnvironmentTest, DeltaTimeIsScaledFrameTime) {
  GameEnvironment& env = Env();
  t.Frames(1, 50);
  EXPECT_FLOAT_EQ(env.GetDeltaTime(), 0.02f);
  env.timeScale = 0.5f;
  EXPECT_FLOAT_EQ(env.GetDeltaTime(), 0.01f);
  env.timeScale = 0;
  EXPECT_EQ(env.GetDeltaTime(), 0.0f);
}

// The timer and the volume cap: what a stored value reads as; anything outside the range is the default, and
// the four older keys are untouched by them.
TEST_F(GameEnvironmentTest, SleepTimerAndVolumeReadGarbageAsTheDefault) {
  struct Row {
    const char* key;
    int stored;  // kMissing: not stored
    int want;
  };
  constexpr int kMissing = -99999;
  const Row rows[] = {
      {"SLEEPTIMER", kMissing, 30}, {"SLEEPTIMER", 0, 0},   {"SLEEPTIMER", 10, 10},      {"SLEEPTIMER", 45, 45},
      {"SLEEPTIMER", 1, 1},         {"SLEEPTIMER", -5, 30}, {"SLEEPTIMER", 181, 30},     {"SLEEPTIMER", 2147483647, 30},
      {"VOLUME", kMissing, 70},     {"VOLUME", 0, 70},      {"VOLUME", 100, 100},        {"VOLUME", 55, 55},
      {"VOLUME", -1, 70},           {"VOLUME", 101, 70},    {"VOLUME", -2147483647, 70}, {"VOLUME", 24, 70},
      {"VOLUME", 25, 25},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + std::to_string(r.stored));
    TestEngine fresh;
    GameEnvironment::ResetForTests();
    if (r.stored != kMissing) fresh->GetPrefs().SetInt(r.key, r.stored);
    GameEnvironment& env = GameEnvironment::Instance();
    const bool timer = std::string(r.key) == "SLEEPTIMER";
    EXPECT_EQ(timer ? env.GetSleepTimer() : env.GetVolume(), r.want);
    // The cap is in the mix from the start.
    if (!timer) { EXPECT_FLOAT_EQ(fresh->GetMixer().MasterGain(), r.want / 100.0f); }
    EXPECT_TRUE(env.GetIsBGM() && env.GetIsSFX() && env.GetIsCount());
    EXPECT_EQ(env.GetSelectBGM(), 0);
  }
  GameEnvironment::ResetForTests();
}

TEST_F(GameEnvironmentTest, SettingTheVolumeClampsStoresAndCapsTheMix) {
  const struct { int set, stored; } rows[] = {{40, 40}, {150, 100}, {-3, 25}, {0, 25}, {70, 70}};
  for (auto r : rows) {
    SCOPED_TRACE(r.set);
    Env().SetVolume(r.set);
    EXPECT_EQ(t->GetPrefs().GetInt("VOLUME", -1), r.stored);
    EXPECT_FLOAT_EQ(t->GetMixer().MasterGain(), r.stored / 100.0f);
  }
  Env().SetSleepTimer(500);
  EXPECT_EQ(Env().GetSleepTimer(), GameEnvironment::kMaxSleepTimer);
  // Quiet silences the mix whatever the cap; the cap comes back after.
  Env().ApplyVolume(true);
  EXPECT_EQ(t->GetMixer().MasterGain(), 0.0f);
  Env().ApplyVolume();
  EXPECT_FLOAT_EQ(t->GetMixer().MasterGain(), 0.7f);
}

// The parent's volume choice, changed while a song plays, slides the whole mix to its new level over the
// mixer's ramp: no step between neighbouring samples beyond the song's own. Each row: from and to, in percent.
TEST_F(GameEnvironmentTest, AVolumeChangeIsHeardAsARampNotAStep) {
  const struct { int from, to; } rows[] = {{100, 25}, {25, 100}, {70, 50}};
  const auto ogg = test::OggOf(test::LoopingTune(44100));
  std::string error;
  const auto song = AudioClip::OggFromMemory(ogg.data(), ogg.size(), "song", &error, 0.0f);
  ASSERT_TRUE(song) << error;
  for (auto r : rows) {
    SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
    Env().SetVolume(r.from);
    auto* source = t->CreateObject("BGM")->AddComponent<AudioSource>();
    source->SetClip(song);
    source->SetLoop(true);
    source->Play();
    std::vector<float> left;
    t->SetAudioSink([&](const float* stereo, int n) {
      for (int i = 0; i < n; ++i) left.push_back(stereo[2 * i]);
    });
    t.Frames(30);
    float own = 0;
    for (size_t i = 1; i < left.size(); ++i) own = std::max(own, std::fabs(left[i] - left[i - 1]));
    const size_t before = left.size();
    Env().SetVolume(r.to);
    t.Frames(30);
    t->SetAudioSink(nullptr);
    float step = 0;
    for (size_t i = before; i < left.size(); ++i) step = std::max(step, std::fabs(left[i] - left[i - 1]));
    ASSERT_GT(own, 0.0f);
    EXPECT_LE(step, own * std::max(1.0f, r.to / float(r.from)) * 1.02f);
    // And it arrives: the last frame's level against the first's is the ratio asked for.
    auto rms = [&](size_t a, size_t b) {
      double sum = 0;
      for (size_t i = a; i < b; ++i) sum += double(left[i]) * left[i];
      return std::sqrt(sum / double(b - a));
    };
    EXPECT_NEAR(rms(left.size() - 44100 / 4, left.size()) / rms(before - 44100 / 4, before), r.to / double(r.from),
                0.1 * r.to / r.from);
    t->Destroy(source->GameObject());
    t.Frames(2);
  }
}

}  // namespace
}  // namespace bt
