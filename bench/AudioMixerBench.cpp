// Cost of one audio callback's worth of mixing: a song plus one-shots, as in the bedtime room.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/engine/Resources.h"

namespace {

std::shared_ptr<const bt::AudioClip> Tone(int rate, int channels, float seconds) {
  auto c = std::make_shared<bt::AudioClip>();
  c->sampleRate = rate;
  c->channels = channels;
  const size_t n = static_cast<size_t>(seconds * rate) * static_cast<size_t>(channels);
  c->samples.resize(n);
  for (size_t i = 0; i < n; ++i) c->samples[i] = 0.2f * std::sin(static_cast<float>(i) * 0.01f);
  return c;
}

// range(0) voices: the first is a looping stereo song, the rest looping mono effects at other rates and pitches.
void BM_MixerRender(benchmark::State& state) {
  bt::Mixer mixer(44100);
  const auto song = Tone(44100, 2, 10);
  const auto effect = Tone(22050, 1, 1);
  for (int i = 0; i < state.range(0); ++i) {
    const auto v = mixer.CreateVoice();
    mixer.SetClip(v, i == 0 ? song : effect);
    mixer.SetLoop(v, true);
    mixer.SetPitch(v, i == 0 ? 1.0f : 0.9f + 0.05f * static_cast<float>(i % 5));
    mixer.SetVolume(v, 0.3f);
    mixer.Play(v);
  }
  constexpr int kFrames = 1024;
  std::vector<float> out(kFrames * 2);
  for (auto _ : state) {
    mixer.Render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  // Share of the real-time budget one buffer costs (1024 frames last 23.2 ms at 44.1 kHz).
  state.counters["budget_%"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / 44100.0 / 100.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerRender)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

// One frame's worth (1/60 s) of the bedtime room's song from the built store, with the game's gentle mix:
// range(0) 1 streams it (decoding as it plays), 0 plays the same song decoded whole beforehand, so the
// difference is the decoding's share of a frame.
void BM_SongPerFrame(benchmark::State& state) {
  const auto file = bt::Resources::DefaultRoot() / "Sounds/BGM/Dormelo_1.ogg";
  std::string error;
  auto song = bt::AudioClip::LoadOgg(file, &error);
  if (!song) {
    state.SkipWithError(("no song: " + error).c_str());
    return;
  }
  if (state.range(0) == 0) {
    auto whole = std::make_shared<bt::AudioClip>(*song);
    std::vector<float> out(whole->Frames() * 2);
    bt::Mixer decoder(song->sampleRate);  // the plain mixer renders the song as it is
    const auto v = decoder.CreateVoice();
    decoder.SetClip(v, song);
    decoder.Play(v);
    decoder.Render(out.data(), static_cast<int>(whole->Frames()));
    whole->encoded.reset();
    whole->samples.resize(whole->Frames());
    for (size_t i = 0; i < whole->samples.size(); ++i) whole->samples[i] = out[2 * i];
    song = whole;
  }
  bt::Mixer mixer(44100);
  mixer.SetGentle(true);
  const auto v = mixer.CreateVoice();
  mixer.SetClip(v, song);
  mixer.SetLoop(v, true);
  mixer.Play(v);
  constexpr int kFrames = 735;
  std::vector<float> out(kFrames * 2);
  for (auto _ : state) {
    mixer.Render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SongPerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
