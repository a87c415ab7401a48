#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/audio/Mixer.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/Template.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

// Headless, the engine renders the mix with the fixed clock: a fade is heard frame by frame, and a minute of
// frames is a minute of sound, to the sample.
TEST(HeadlessMix, FollowsTheFixedClockAndCarriesAFade) {
  test::TestEngine t;
  auto clip = std::make_shared<AudioClip>();
  clip->samples.assign(44100, 0.2f);  // under the gentle mix's ceiling, which a hand-made clip meets as an effect
  auto* source = t->CreateObject("BGM")->AddComponent<AudioSource>();
  source->SetClip(clip);
  source->SetLoop(true);
  source->SetVolume(0);
  source->Play();

  long long frames = 0;
  float framePeak = 0;
  t->SetAudioSink([&](const float* stereo, int n) {
    frames += n;
    framePeak = 0;
    for (int i = 0; i < n * 2; ++i) framePeak = std::max(framePeak, std::fabs(stereo[i]));
  });
  std::vector<float> peaks;
  for (int i = 1; i <= 60; ++i) {
    source->SetVolume(i / 60.0f);  // one second of fade-in at 60 frames per second
    t.Frames(1);
    peaks.push_back(framePeak);
  }
  for (size_t i = 1; i < peaks.size(); ++i) EXPECT_GT(peaks[i], peaks[i - 1]) << i;
  EXPECT_NEAR(peaks.front(), 0.2f / 60, 1e-3);
  EXPECT_NEAR(peaks.back(), 0.2f, 1e-3);

  t.Frames(60 * 59);
  EXPECT_EQ(frames, 44100LL * 60);
  t->SetAudioSink(nullptr);
}

// However a pitch is given (a data file, the setter before or while playing, the field itself before playing),
// the mixer is handed it within the range it can follow; far beyond it a looping streamed song decoded its whole
// buffer every frame. NaN is silent, as zero is.
TEST(HeadlessMix, PitchStaysWithinItsRangeHoweverItIsGiven) {
  const struct {
    float given;
    float kept;
  } rows[] = {{1e9f, AudioSource::kMaxPitch},
              {3.5f, AudioSource::kMaxPitch},
              {2.5f, 2.5f},
              {1, 1},
              {0.25f, 0.25f},
              {0, 0},
              {-1e9f, -AudioSource::kMaxPitch},
              {std::nanf(""), 0}};
  for (auto r : rows) {
    SCOPED_TRACE(r.given);
    test::TestEngine t;
    const Mixer& mixer = t->GetMixer();
    auto heard = [&](const AudioSource* s) { return mixer.GetPitch(s->GetVoice()); };
    if (!std::isnan(r.given)) {  // JSON has no NaN
      std::string err;
      auto file =
          Template::FromText(R"({"objects": [{"name": "Song", "components": [{"type": "AudioSource", "pitch": )" +
                                 Json(r.given).dump() + "}]}]}",
                             "song.json", &err);
      ASSERT_TRUE(file) << err;
      SceneLoader::BuildScene(*file);
      auto* fromFile = t->Find("Song")->GetComponent<AudioSource>();
      EXPECT_EQ(fromFile->GetPitch(), r.kept) << "from a data file";
      fromFile->Play();
      EXPECT_EQ(heard(fromFile), r.kept) << "from a data file";
    }
    auto* before = t->CreateObject("before")->AddComponent<AudioSource>();
    before->SetPitch(r.given);
    EXPECT_EQ(before->GetPitch(), r.kept) << "through the setter";
    before->Play();
    EXPECT_EQ(heard(before), r.kept) << "through the setter before playing";
    auto* playing = t->CreateObject("playing")->AddComponent<AudioSource>();
    playing->Play();
    playing->SetPitch(r.given);
    EXPECT_EQ(playing->GetPitch(), r.kept) << "through the setter while playing";
    EXPECT_EQ(heard(playing), r.kept) << "through the setter while playing";
    auto* field = t->CreateObject("field")->AddComponent<AudioSource>();
    field->pitch = r.given;
    field->Play();
    EXPECT_EQ(field->GetPitch(), r.kept) << "from the field, once it plays";
    EXPECT_EQ(heard(field), r.kept) << "from the field, once it plays";
  }
}

}  // namespace
}  // namespace bt
