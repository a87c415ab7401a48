#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>

#include "support/OggFixture.h"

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
  const struct {
    int rate;
    float pitch;
    int frames;
  } rows[] = {
      {44100, 1.0f, 100}, {44100, 2.0f, 50},  {44100, 0.5f, 200},
      {22050, 1.0f, 200}, {22050, 2.0f, 100}, {88200, 1.0f, 50},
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
  EXPECT_EQ(Render(m, 445)[2 * 444], 0.0f) << "silent once the old place has faded out";
  EXPECT_FALSE(m.IsPlaying(v));
}

TEST(Mixer, StopRewinds) {
  Mixer m;
  const auto v = Voice(m, Ramp(100));
  Render(m, 50);
  m.Stop(v);
  EXPECT_FALSE(m.IsPlaying(v));
  EXPECT_EQ(m.GetTime(v), 0.0f);
  Render(m, 441);  // what was playing fades out over the ramp
  for (float s : Render(m, 4)) ASSERT_EQ(s, 0.0f);
  m.Play(v);
  EXPECT_EQ(Render(m, 2)[2], 0.01f);
}

TEST(Mixer, VoicesSumAndTheMixIsClamped) {
  const struct {
    float a, b, master, want;
  } rows[] = {
      {0.25f, 0.5f, 1.0f, 0.75f},  {0.75f, 0.75f, 1.0f, 1.0f}, {-0.75f, -0.75f, 1.0f, -1.0f},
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
  Render(m, 441);  // the replaced clip fades out over the ramp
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

// Renders on a thread of its own, as SDL's audio callback does, and notes any sample beyond the limit.
class AudioThread {
 public:
  AudioThread(Mixer& m, int frames, float limit)
      : thread_([this, &m, frames, limit] {
          std::vector<float> buf(static_cast<size_t>(frames) * 2);
          while (!done_.load()) {
            m.Render(buf.data(), frames);
            for (float s : buf)
              if (!(std::fabs(s) <= limit)) outOfRange_ = true;
            renders_.fetch_add(1);
          }
        }) {
    while (renders_.load() == 0) std::this_thread::yield();
  }
  // After two more buffers, so that the last changes have been heard.
  bool FinishInRange() {
    const int before = renders_.load();
    while (renders_.load() < before + 2) std::this_thread::yield();
    done_ = true;
    thread_.join();
    return !outOfRange_.load();
  }

 private:
  std::atomic<bool> done_{false}, outOfRange_{false};
  std::atomic<int> renders_{0};
  std::thread thread_;
};

// Runs under ThreadSanitizer: the window's audio thread renders while game code changes voices.
TEST(MixerThread, RenderWhileVoicesChange) {
  Mixer m;
  const auto music = Voice(m, Constant(0.2f, 4096));
  m.SetLoop(music, true);
  AudioThread audio(m, 256, 1.0f);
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
  EXPECT_TRUE(audio.FinishInRange());
  EXPECT_TRUE(m.IsPlaying(music));
}

// A song from the encoder, streamed (threshold 0), and the same bytes decoded whole for reference.
struct Song {
  std::shared_ptr<const AudioClip> streamed, whole;
  explicit Song(size_t frames, float level = 1.0f) {
    auto tune = test::LoopingTune(frames);
    for (float& v : tune) v *= level;
    const auto ogg = test::OggOf(tune);
    std::string error;
    streamed = AudioClip::OggFromMemory(ogg.data(), ogg.size(), "song", &error, 0.0f);
    whole = AudioClip::OggFromMemory(ogg.data(), ogg.size(), "song", &error, 1e9f);
  }
};

float LargestJump(const std::vector<float>& stereo) {
  float jump = 0;
  for (size_t i = 2; i < stereo.size(); i += 2) jump = std::max(jump, std::fabs(stereo[i] - stereo[i - 2]));
  return jump;
}

// Across the loop point the streamed song goes on with its own first sample: no gap, nothing extra, on
// every pass, and wherever a buffer happens to end.
TEST(MixerStream, LoopsSampleExactly) {
  const Song song(30011);  // an odd length, not a multiple of any buffer or packet
  ASSERT_TRUE(song.streamed && song.whole);
  ASSERT_TRUE(song.streamed->Streamed());
  const auto& ref = song.whole->samples;
  for (int buffer : {1024, 333}) {
    Mixer m;
    const auto v = Voice(m, song.streamed, 1.0f, false);
    m.SetLoop(v, true);
    m.Play(v);
    std::vector<float> out;
    for (size_t done = 0; done < 3 * ref.size() + 500; done += static_cast<size_t>(buffer)) {
      const auto part = Render(m, buffer);
      out.insert(out.end(), part.begin(), part.end());
    }
    for (size_t k = 0; k < out.size() / 2; ++k)
      ASSERT_NEAR(out[2 * k], ref[k % ref.size()], 1e-6f)
          << "frame " << k << " (pass " << k / ref.size() << "), buffer " << buffer;
    EXPECT_NEAR(m.GetTime(v), static_cast<float>((out.size() / 2) % ref.size()) / 44100, 1e-6f);
  }
}

// Moved in time, stopped and started again, or played once: the stream reads from the right place.
TEST(MixerStream, SetTimeStopAndTheEndOfAOnceThrough) {
  const Song song(200000);
  const auto& ref = song.whole->samples;
  Mixer m;
  const auto v = Voice(m, song.streamed, 1.0f, false);
  for (size_t at : {size_t{12345}, size_t{150001}, size_t{1}}) {
    m.SetTime(v, static_cast<float>(at) / 44100.0f);
    m.Play(v);
    Render(m, 441);
    auto out = Render(m, 2000);
    for (size_t k = 0; k < 2000; ++k) ASSERT_NEAR(out[2 * k], ref[at + 441 + k], 1e-4f) << at << " + " << k;
  }
  m.Stop(v);
  m.Play(v);
  Render(m, 441);  // the stopped pass fades out under the new one
  const auto out = Render(m, 1000);
  for (size_t k = 0; k < 1000; ++k) ASSERT_NEAR(out[2 * k], ref[441 + k], 1e-4f) << k;
  Render(m, 200000);
  EXPECT_FALSE(m.IsPlaying(v)) << "not looping: it ends";
  EXPECT_NEAR(m.GetTime(v), 200000 / 44100.0f, 1e-6f);
}

// Each row: a change made while a steady tone plays. The output gets there through the ramp: no jump
// between neighbouring samples above an even 10 ms slide, and it has arrived once the ramp is over.
TEST(Mixer, EveryVolumeChangeIsRamped) {
  const int ramp = static_cast<int>(Mixer::kRampSeconds * 44100);
  const struct {
    const char* what;
    float after;
    void (*change)(Mixer&, Mixer::VoiceId);
  } rows[] = {
      {"volume to 0", 0.0f, [](Mixer& m, Mixer::VoiceId v) { m.SetVolume(v, 0.0f); }},
      {"volume up", 0.2f, [](Mixer& m, Mixer::VoiceId v) { m.SetVolume(v, 1.0f); }},
      {"stop", 0.0f, [](Mixer& m, Mixer::VoiceId v) { m.Stop(v); }},
      {"destroy", 0.0f, [](Mixer& m, Mixer::VoiceId v) { m.DestroyVoice(v); }},
      {"another clip", 0.0f, [](Mixer& m, Mixer::VoiceId v) { m.SetClip(v, Constant(0.0f, 44100)); }},
      {"moved in time", 0.1f, [](Mixer& m, Mixer::VoiceId v) { m.SetTime(v, 0.5f); }},
      {"master down", 0.036f, [](Mixer& m, Mixer::VoiceId) { m.SetMasterGain(0.36f); }},
      {"master to 0", 0.0f, [](Mixer& m, Mixer::VoiceId) { m.SetMasterGain(0.0f); }},
  };
  for (bool gentle : {false, true}) {
    for (const auto& r : rows) {
      Mixer m;
      m.SetGentle(gentle);
      const auto v = Voice(m, Constant(0.2f, 44100), 0.5f);
      auto before = Render(m, 100);
      ASSERT_FLOAT_EQ(before[198], 0.1f) << r.what;
      r.change(m, v);
      auto out = Render(m, ramp + 50);
      out.insert(out.begin(), before.end() - 2, before.end());
      EXPECT_LE(LargestJump(out), 0.1f / static_cast<float>(ramp) * 1.01f) << r.what << (gentle ? " (gentle)" : "");
      EXPECT_NEAR(out[out.size() - 2], r.after, 1e-6f) << r.what;
    }
  }
}

// A fade made of a volume step each frame lasts as long as asked: the ramp only smooths each step.
TEST(Mixer, FadesKeepTheirLength) {
  Mixer m;
  const auto v = Voice(m, Constant(0.5f, 44100 * 2));
  std::vector<float> level;
  for (int frame = 0; frame <= 60; ++frame) {
    m.SetVolume(v, 1.0f - frame / 60.0f);
    const auto out = Render(m, 735);  // one frame at 60 per second
    level.push_back(out.back());
  }
  EXPECT_NEAR(level[30], 0.5f * 0.5f, 0.5f / 60) << "halfway through the second";
  EXPECT_NEAR(level[59], 0.5f / 60, 1e-6f);
  EXPECT_EQ(level[60], 0.0f);
}

// Twenty taps of a loud click at once, over quiet music and over none: the output stays under the ceiling,
// the taps stay within 6 dB of the music over any 100 ms, and the music itself is not touched.
TEST(MixerGentle, TwentySimultaneousTapsOverMusic) {
  const Song song(44100 * 2, 0.5f);
  auto click = std::make_shared<AudioClip>();
  for (int k = 0; k < 8000; ++k) click->samples.push_back(0.9f * std::exp(-k / 1500.0f) * (k % 40 < 20 ? 1.0f : -1.0f));
  for (bool withMusic : {true, false}) {
    Mixer mix, alone;
    for (Mixer* m : {&mix, &alone}) {
      m->SetGentle(true);
      if (withMusic) m->SetLoop(Voice(*m, song.streamed), true);
    }
    std::vector<float> out = Render(mix, 22050), ref = Render(alone, 22050);
    for (int i = 0; i < 20; ++i) Voice(mix, click);
    const auto burst = Render(mix, 22050), music = Render(alone, 22050);
    EXPECT_EQ(out, ref) << "before the taps the mix is the music alone";
    out.insert(out.end(), burst.begin(), burst.end());
    ref.insert(ref.end(), music.begin(), music.end());
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, Mixer::kCeiling + 1e-6f) << (withMusic ? "with music" : "alone");
    EXPECT_GT(peak, Mixer::kCeiling * 0.5f) << "the taps are still heard";
    if (!withMusic) continue;
    const size_t win = 4410;
    for (size_t w = 0; w + win <= out.size() / 2; w += win / 4) {
      double fx = 0, mus = 0;
      for (size_t k = w; k < w + win; ++k) {
        const double e = out[2 * k] - ref[2 * k];
        fx += e * e;
        mus += ref[2 * k] * ref[2 * k];
      }
      EXPECT_LE(10 * std::log10(fx / mus + 1e-12), Mixer::kEffectsOverMusicDb) << "window at frame " << w;
    }
  }
}

// A song that starts under a sounding effect holds the effect down within a few milliseconds, not in one
// sample, and no further than a quiet song's level allows: the effect's steps stay as small as a slide over
// the ease, and the hold still arrives. Each row: the level the song comes in at.
TEST(MixerGentle, ASongStartingUnderAnEffectTurnsItDownWithoutAStep) {
  const Song song(44100 * 2, 0.5f);
  for (float songVolume : {0.0f, 0.02f, 0.2f}) {
    SCOPED_TRACE(songVolume);
    Mixer m;
    m.SetGentle(true);
    Voice(m, Constant(0.2f, 44100));
    const auto music = Voice(m, song.streamed, 0.0f);
    m.SetLoop(music, true);
    auto out = Render(m, 2048);
    ASSERT_NEAR(out.back(), 0.2f, 1e-6f) << "a silent song holds nothing";
    m.SetVolume(music, std::max(songVolume, 1e-4f));
    const auto after = Render(m, 4410);
    // The effect is a constant: any step beyond the song's own comes from its gain.
    Mixer alone;
    alone.SetGentle(true);
    const auto v = Voice(alone, song.streamed, 0.0f);
    alone.SetLoop(v, true);
    Render(alone, 2048);
    alone.SetVolume(v, std::max(songVolume, 1e-4f));
    const auto songOnly = Render(alone, 4410);
    std::vector<float> effect(after.size());
    for (size_t i = 0; i < after.size(); ++i) effect[i] = after[i] - songOnly[i];
    effect.insert(effect.begin(), out.end() - 2, out.end());
    const float ease = Mixer::kEaseDownSeconds * 44100;
    EXPECT_LE(LargestJump(effect), 0.2f / ease * 1.05f);
    // Held to within the allowed distance of a quiet song: turned down, not off.
    const float quiet = std::pow(10.0f, (Mixer::kQuietMusicDb + Mixer::kEffectsOverMusicDb) / 20.0f);
    EXPECT_GT(std::fabs(effect.back()), 0.5f * quiet);
    EXPECT_LT(std::fabs(effect.back()), 1.5f * quiet);
  }
}

// Advance moves voices on exactly as Render does, so that a run nobody hears behaves as one that is heard.
TEST(Mixer, AdvanceMatchesRender) {
  const Song song(20000);
  for (int chunk : {735, 736, 4096}) {
    Mixer heard, unheard;
    std::vector<std::pair<Mixer::VoiceId, Mixer::VoiceId>> v;
    auto both = [&](std::shared_ptr<const AudioClip> c, bool loop, float pitch) {
      const auto a = Voice(heard, c), b = Voice(unheard, c);
      heard.SetLoop(a, loop), unheard.SetLoop(b, loop);
      heard.SetPitch(a, pitch), unheard.SetPitch(b, pitch);
      v.emplace_back(a, b);
    };
    both(Ramp(3000), false, 1.0f);
    both(Ramp(1000), true, 1.5f);
    both(song.streamed, true, 1.0f);
    both(song.streamed, false, 0.75f);
    for (int step = 0; step < 60; ++step) {
      Render(heard, chunk);
      unheard.Advance(chunk);
      for (auto [a, b] : v) {
        ASSERT_EQ(heard.IsPlaying(a), unheard.IsPlaying(b)) << step;
        ASSERT_NEAR(heard.GetTime(a), unheard.GetTime(b), 1e-5f) << step;
      }
    }
  }
  Mixer m;  // heard again after a silent stretch: the stream picks up where the song is
  const auto s = Voice(m, song.streamed);
  m.SetLoop(s, true);
  m.Advance(25000);
  const auto out = Render(m, 100);
  for (size_t k = 0; k < 100; ++k) ASSERT_NEAR(out[2 * k], song.whole->samples[5000 + k], 1e-4f) << k;
}

// Runs under ThreadSanitizer: a streamed song decoded on the audio thread while the game moves, restarts
// and replaces it and effects come and go.
TEST(MixerThread, StreamedSongWhileTheGameChangesIt) {
  const Song song(30000, 0.5f);  // music under the ceiling, as the game's songs are
  Mixer m;
  m.SetGentle(true);
  const auto music = Voice(m, song.streamed);
  m.SetLoop(music, true);
  AudioThread audio(m, 512, Mixer::kCeiling + 1e-6f);
  for (int i = 0; i < 300; ++i) {
    m.SetVolume(music, (i % 10) / 10.0f);
    if (i % 7 == 0) m.SetTime(music, (i % 5) * 0.1f);
    if (i % 11 == 0) {
      m.Stop(music);
      m.Play(music);
    }
    if (i % 13 == 0) {
      m.SetClip(music, i % 2 ? song.whole : song.streamed);
      m.Play(music);
    }
    const auto fx = Voice(m, Constant(0.5f, 200));
    if (i % 2) m.DestroyVoice(fx);
    m.Advance(i % 3);
  }
  EXPECT_TRUE(audio.FinishInRange());
  EXPECT_TRUE(m.IsPlaying(music));
}

}  // namespace
}  // namespace bt
