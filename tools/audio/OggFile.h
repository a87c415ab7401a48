#pragma once
#include <string>
#include <vector>

namespace bt::synth {

// Ogg Vorbis output for the resource store: mono, variable bit rate.
class OggFile {
 public:
  // Quiet lullabies stay clean well below the encoder's default quality; this keeps the store small.
  static constexpr float kQuality = 0.0f;

  // The whole stream in memory. The last page's position trims the encoder's padding, so a decoder gives
  // back exactly samples.size() samples. Deterministic: the same samples give the same bytes.
  // Throws std::runtime_error on an encoder failure.
  static std::string Encode(const std::vector<float>& samples, int sampleRate, float quality = kQuality);
  // Encode, written as WavFile::WriteFile writes. Throws ToolError "path: reason".
  static void Write(const std::string& path, const std::vector<float>& samples, int sampleRate,
                    float quality = kQuality);
};

}  // namespace bt::synth
