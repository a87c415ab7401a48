#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace bt {
namespace {

std::shared_ptr<const AudioClip> Constant(float value, size_t frames, int rate = 44100, int channels = 1) {
  auto c = std::make_shared<AudioClip>();
  c->sampleRate = rate;
  c->channels = channels;
  c->samples.assign(frames * static_cast<size_t>(channels), value);
  return c;
}

// Sample k is k / frames: shows where in the clip the mixer reads.
std::shared_ptr<const AudioClip> Ramp(size_t frames, int rate = 44100) {
  auto c = std::make_shared<AudioClip>();
  c->sampleRate = rate;
  for (size_t k = 0; k < frames; ++k) c->samples.push_back(static_cast<float>(k) / static_cast<float>(frames));
  return c;
}

std::vector<float> Render(Mixer& m, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2, 123.0f);  // Render must overwrite, not add
  m.Render(out.data(), frames);
  return out;
}

Mixer::VoiceId Voice(Mixer& m, std::shared_ptr<const AudioClip> clip, float volume = 1, bool play = true) {
  const auto v = m.CreateVoice();
  m.SetClip(v, std::move(clip));
  m.SetVolume(v, volume);
  if (play) m.Play(v);
  return v;
}

TEST(Mixer, VolumeIsStoredAsGivenAndAppliedClamped) {
  // A half-scale clip, so that the final clamp of the mix cannot hide a volume above 1.
  const struct { float set, heard; } rows[] = {{0.5f, 0.25f}, {1.0f, 0.5f}, {1.7f, 0.5f}, {0.0f, 0.0f}, {-1.0f, 0.0f}};
  for (auto r : rows) {
    Mixer m;
    const auto v = Voice(m, Constant(0.5f, 64), r.set);
    EXPECT_EQ(m.GetVolume(v), r.set);
    const auto out = Render(m, 8);
    for (float s : out) ASSERT_EQ(s, r.heard) << "volume " << r.set;
    EXPECT_TRUE(m.IsPlaying(v)) << "a silent voice still plays";
  }
}

TEST(Mixer, PlaysThroughAtTheClipRateTimesPitch) {
  // Each row: clip rate, pitch, output frames until a 100-frame clip has played through at 44.1 kHz.
  const struct { int rate; float pitch; int frames; } rows[] = {
      {44100, 1.0f, 100}, {44100, 2.0f, 50}, {44100, 0.5f, 200}, {22050, 1.0f, 200}, {22050, 2.0f, 100}, {88200, 1.0f, 50},
  };
  for (auto r : rows) {
    Mixer m(44100);
    const auto v = Voice(m, Constant(0.5f, 100, r.rate), 1.0f, false);
    m.SetPitch(v, r.pitch);
    EXPECT_EQ(m.GetPitch(v), r.pitch);
    m.Play(v);
    const auto first = Render(m, r.frames - 1);
    EXPECT_TRUE(m.IsPlaying(v)) << r.rate << " Hz at pitch " << r.pitch;
    for (float s : first) ASSERT_EQ(s, 0.5f);
    const auto rest = Render(m, 10);
    EXPECT_EQ(rest[0], 0.5f) << "the last frame is heard";
    for (size_t i = 2; i < rest.size(); ++i) ASSERT_EQ(rest[i], 0.0f) << r.rate << " Hz at pitch " << r.pitch;
    EXPECT_FALSE(m.IsPlaying(v));
    EXPECT_FLOAT_EQ(m.GetTime(v), 100.0f / static_cast<float>(r.rate));
  }
}

TEST(Mixer, InterpolatesBetweenSamples) {
  Mixer m;
  const auto v = Voice(m, Ramp(8));
  m.SetPitch(v, 0.5f);
  const auto out = Render(m, 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(out[2 * k], k * 0.5f / 8) << k;
    EXPECT_FLOAT_EQ(out[2 * k + 1], k * 0.5f / 8) << "mono goes to both sides";
  }
}

TEST(Mixer, StereoKeepsItsSides) {
  auto clip = std::make_shared<AudioClip>();
  clip->channels = 2;
  clip->samples = {0.25f, -0.5f, 0.25f, -0.5f};
  Mixer m;
  Voice(m, clip);
  const auto out = Render(m, 2);
  EXPECT_EQ(out, (std::vector<float>{0.25f, -0.5f, 0.25f, -0.5f}));
}

TEST(Mixer, LoopWrapsAndNonLoopEnds) {
  Mixer m;
  const auto looped = Voice(m, Ramp(10), 1.0f, false);
  m.SetLoop(looped, true);
  EXPECT_TRUE(m.GetLoop(looped));
  m.Play(looped);
  const auto out = Render(m, 35);
  for (int k = 0; k < 35; ++k) ASSERT_FLOAT_EQ(out[2 * k], (k % 10) / 10.0f) << k;
  EXPECT_TRUE(m.IsPlaying(looped));
  EXPECT_NEAR(m.GetTime(looped), 5 / 44100.0f, 1e-7f);

  m.SetLoop(looped, false);  // lets the current pass finish
  Render(m, 5);
  EXPECT_FALSE(m.IsPlaying(looped));
  m.Play(looped);  // at the end: from the start again
  EXPECT_TRUE(m.IsPlaying(looped));
  EXPECT_EQ(m.GetTime(looped), 0.0f);
  EXPECT_FLOAT_EQ(Render(m, 2)[2], 0.1f);
}

TEST(Mixer, LoopWrapsWithAFractionalStep) {
  Mixer m;
  const auto v = Voice(m, Ramp(4), 1.0f, false);
  m.SetLoop(v, true);
  m.SetPitch(v, 1.5f);
  m.Play(v);
  const auto out = Render(m, 4);
  // Positions 0, 1.5, 3 then 4.5 -> 0.5; between the last sample and the first the loop blends back to 0.
  const float want[] = {0.0f, 0.375f, 0.75f, 0.125f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[2 * k], want[k]) << k;
  Mixer m2;
  const auto w = Voice(m2, Ramp(4), 1.0f, false);
  m2.SetLoop(w, true);
  m2.SetTime(w, 3.5f / 44100);
  m2.Play(w);
  EXPECT_NEAR(Render(m2, 1)[0], 0.375f, 1e-5f) << "halfway from 0.75 back to 0";
}

TEST(Mixer, SetTimeIsClampedAndPlaysFromThere) {
  const auto clip = Ramp(44100);  // one second
  const struct { float set, get; } rows[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {5.0f, 1.0f}, {NAN, 0.0f}};
  for (auto r : rows) {
    Mixer m;
    const auto v = Voice(m, clip, 1.0f, false);
    m.SetTime(v, r.set);
    EXPECT_FLOAT_EQ(m.GetTime(v), r.get) << r.set;
  }
  Mixer m;
  const auto v = Voice(m, clip, 1.0f, false);
  m.SetTime(v, 0.25f);
  m.Play(v);
  EXPECT_NEAR(Render(m, 1)[0], 0.25f, 1e-6f);
  EXPECT_NEAR(m.GetTime(v), 0.25f + 1 / 44100.0f, 1e-6f);
  m.SetTime(v, 1.0f);  // to the very end while playing: ends without reading past the clip
  EXPECT_EQ(Render(m, 4)[0], 0.0f);
  EXPECT_FALSE(m.IsPlaying(v));
}

TEST(Mixer, StopRewinds) {
  Mixer m;
  const auto v = Voice(m, Ramp(100));
  Render(m, 50);
  m.Stop(v);
  EXPECT_FALSE(m.IsPlaying(v));
  EXPECT_EQ(m.GetTime(v), 0.0f);
  for (float s : Render(m, 4)) ASSERT_EQ(s, 0.0f);
  m.Play(v);
  EXPECT_EQ(Render(m, 2)[2], 0.01f);
}

TEST(Mixer, VoicesSumAndTheMixIsClamped) {
  const struct { float a, b, master, want; } rows[] = {
      {0.25f, 0.5f, 1.0f, 0.75f}, {0.75f, 0.75f, 1.0f, 1.0f}, {-0.75f, -0.75f, 1.0f, -1.0f},
      {0.25f, 0.5f, 0.5f, 0.375f}, {0.25f, 0.5f, -2.0f, 0.0f}, {0.75f, 0.75f, 0.5f, 0.75f},
  };
  for (auto r : rows) {
    Mixer m;
    m.SetMasterGain(r.master);
    Voice(m, Constant(r.a, 16));
    Voice(m, Constant(r.b, 16));
    for (float s : Render(m, 4)) ASSERT_FLOAT_EQ(s, r.want) << r.a << " + " << r.b << " at " << r.master;
  }
}

TEST(Mixer, NonPositivePitchIsSilentButKeepsPlaying) {
  for (float pitch : {0.0f, -1.0f, NAN, INFINITY}) {
    Mixer m;
    const auto v = Voice(m, Ramp(100));
    Render(m, 10);
    m.SetPitch(v, pitch);
    for (float s : Render(m, 8)) ASSERT_EQ(s, 0.0f) << pitch;
    EXPECT_TRUE(m.IsPlaying(v));
    EXPECT_FLOAT_EQ(m.GetTime(v), 10 / 44100.0f) << "time holds";
    m.SetPitch(v, 1.0f);
    EXPECT_FLOAT_EQ(Render(m, 1)[0], 0.1f) << "resumes where it was";
  }
}

TEST(Mixer, ClipChangesAndEmptyVoices) {
  Mixer m;
  const auto v = Voice(m, Ramp(100));
  Render(m, 10);
  m.SetClip(v, Constant(0.5f, 10));
  EXPECT_FALSE(m.IsPlaying(v)) << "a new clip waits for Play";
  EXPECT_EQ(m.GetTime(v), 0.0f);

  const auto none = m.CreateVoice();
  m.Play(none);  // no clip
  EXPECT_FALSE(m.IsPlaying(none));
  const auto empty = Voice(m, Constant(1.0f, 0));
  EXPECT_FALSE(m.IsPlaying(empty));
  for (float s : Render(m, 4)) ASSERT_EQ(s, 0.0f);
}

TEST(Mixer, DestroyedIdsAreDeadAndNeverReused) {
  Mixer m;
  const auto a = Voice(m, Constant(0.25f, 16));
  m.DestroyVoice(a);
  const auto b = Voice(m, Constant(0.5f, 16));  // takes a's slot
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);
  m.SetVolume(a, 0.0f);
  m.Stop(a);
  m.DestroyVoice(a);
  EXPECT_FALSE(m.IsPlaying(a));
  EXPECT_TRUE(m.IsPlaying(b));
  EXPECT_EQ(Render(m, 1)[0], 0.5f);
  m.DestroyVoice(0);
  m.SetClip(0, Constant(1.0f, 4));
  EXPECT_FALSE(m.IsPlaying(0));
}

// Runs under ThreadSanitizer: the window's audio thread renders while game code changes voices.
TEST(MixerThread, RenderWhileVoicesChange) {
  Mixer m;
  const auto music = Voice(m, Constant(0.2f, 4096));
  m.SetLoop(music, true);
  std::atomic<bool> done{false};
  std::atomic<int> renders{0};
  std::atomic<bool> outOfRange{false};
  std::thread audio([&] {
    std::vector<float> buf(512);
    while (!done.load()) {
      m.Render(buf.data(), 256);
      for (float s : buf)
        if (!(s >= -1.0f && s <= 1.0f)) outOfRange = true;
      renders.fetch_add(1);
    }
  });
  while (renders.load() == 0) std::this_thread::yield();
  const auto shortClip = Constant(0.5f, 300);
  std::vector<Mixer::VoiceId> live;
  for (int i = 0; i < 3000; ++i) {
    const auto v = Voice(m, i % 3 ? shortClip : Constant(-0.7f, 100 + i % 50, 22050));
    m.SetPitch(v, 0.5f + (i % 7) * 0.25f);
    live.push_back(v);
    m.SetVolume(music, (i % 10) / 10.0f);
    m.SetTime(music, (i % 5) * 0.01f);
    (void)m.IsPlaying(live.front());
    (void)m.GetTime(live.back());
    if (live.size() > 12) {
      m.DestroyVoice(live.front());
      live.erase(live.begin());
    }
  }
  const int before = renders.load();
  while (renders.load() < before + 2) std::this_thread::yield();
  done = true;
  audio.join();
  EXPECT_FALSE(outOfRange.load());
  EXPECT_TRUE(m.IsPlaying(music));
}

}  // namespace
}  // namespace bt
