// bt_synth: renders a score (see Score.h) to 44.1 kHz mono for the resource store: Ogg Vorbis when the
// output ends in .ogg, else 16-bit WAV.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "OggFile.h"
#include "Score.h"
#include "Synth.h"
#include "WavFile.h"

namespace {

// Silence has no finite logarithm, so it is reported as -120.
double Db(double value) { return value > 0 ? 20 * std::log10(value) : -120; }

}  // namespace

// Returns 2 for wrong usage, 1 when loading, rendering or writing throws, and 0 on success. The
// message goes to stderr unchanged, since the exception text already names the file.
int main(int argc, char** argv) {
  bool verbose = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "-v") == 0) {
    verbose = true;
    first = 2;
  }
  // With -v the paths start at index 2, so argc must be 4; without it, 3.
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: bt_synth [-v] SCORE OUT.ogg|OUT.wav\n");
    return 2;
  }
  const std::string scorePath = argv[first];
  const std::string outPath = argv[first + 1];
  try {
    const bt::synth::Score score = bt::synth::Score::Load(scorePath);
    const std::vector<float> samples = bt::synth::Synth::Render(score);
    // The match is case-sensitive and needs a name before the extension; anything else is written
    // as WAV.
    const bool ogg = outPath.size() > 4 && outPath.compare(outPath.size() - 4, 4, ".ogg") == 0;
    if (ogg) bt::synth::OggFile::Write(outPath, samples, bt::synth::Synth::kSampleRate);
    else bt::synth::WavFile::Write(outPath, samples, bt::synth::Synth::kSampleRate);
    if (verbose) {
      double peak = 0, sum = 0;
      // Measures the rounded 16-bit values, also when the output is Ogg, so the figures describe
      // the samples before Vorbis encoding.
      for (short s : bt::synth::WavFile::ToPcm16(samples)) {
        peak = std::fmax(peak, std::fabs(s / 32768.0));
        sum += (s / 32768.0) * (s / 32768.0);
      }
      std::printf("%s: %.2f s, peak %.1f dBFS, rms %.1f dBFS%s\n", outPath.c_str(),
                  samples.size() / double(bt::synth::Synth::kSampleRate), Db(peak),
                  Db(std::sqrt(sum / std::max<size_t>(samples.size(), 1))), score.loop ? ", loops" : "");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
