// Cost of one audio callback's worth of mixing: a song plus one-shots, as in the bedtime room.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/audio/Mixer.h"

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

}  // namespace

BENCHMARK_MAIN();
